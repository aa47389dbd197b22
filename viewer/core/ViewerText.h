// What the viewer works out from line texts without drawing anything: the
// characters of a line, the part that differs between two lines, the display
// columns of a half row, the items of the display list, the text a find and a
// clipboard copy see, and the backup steps of a save.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ReplaceFile.h"
#include "report/core/DifferencesReport.h"
#include "rules/core/RulesObject.h"
#include "shell/core/Prompt.h"
#include "text/core/TextComparison.h"

namespace qv {

// The placeholder shown for control characters and tabs while whitespace is shown.
inline constexpr char32_t kPlaceholder = 1;

// A byte that is not part of a valid UTF-8 sequence is held as kStrayByte plus
// its value. Those codes are lone surrogates, which no valid sequence decodes
// to, so a stray byte never equals a character, even the Latin-1 one of the
// same number.
inline constexpr char32_t kStrayByte = 0xDC00;
inline bool IsStrayByte(char32_t c) { return c >= kStrayByte && c <= kStrayByte + 0xFF; }
// Display columns a stray byte takes: its two hex digits.
inline constexpr int kStrayColumns = 2;
// Display columns of one code of a line other than a tab: a stray byte its
// digits, an East Asian wide character two, a combining mark none (it is
// drawn over the character before it), any other one.
int CodeColumns(char32_t c);

// A line as characters: the code points of its valid UTF-8 sequences and a
// stray code for each other byte. Utf8 tells that there was none.
struct TLineChars {
  std::u32string Codes;
  bool Utf8 = true;
};
TLineChars SplitLineChars(const char* text);

// The character range [First, Last] that the rules compare: from the start
// column to the stop column (unlimited when below the start), less leading
// and trailing blanks and tabs. Empty when First > Last. Columns are display
// columns (CodeColumns, a tab up to its stop every `tabWidth`); a character is
// in the range when it starts in it, with the combining marks that follow it.
struct TCharRange {
  int First = 0;
  int Last = -1;
};
TCharRange SignificantRange(const std::u32string& codes, uint32_t startCol, uint32_t stopCol,
                            int tabWidth = 1);

// The differing middle of both sides (character offsets, inclusive; an empty
// middle has End = Start - 1): each side's significant range less the longest
// common prefix and then the longest common suffix, ASCII case ignored. The
// middle never parts a character from its combining marks.
struct TDifferingMiddle {
  int LeftStart = -1, LeftEnd = -2;
  int RightStart = -1, RightEnd = -2;
};
TDifferingMiddle DifferingMiddle(const std::u32string& left, const std::u32string& right,
                                 uint32_t startCol, uint32_t stopCol, int tabWidth = 1);
// The same middle as byte offsets into the two lines: each side's runs from
// its Start to its Stop, the first byte after it (Stop == Start: empty).
// Without start and stop columns only the bytes around the middle are
// decoded: the common prefix and suffix are found on the bytes first, which
// a line of 200,000 characters makes the bulk of the work.
struct TMiddleBytes {
  int LeftStart = -1, LeftStop = -1;
  int RightStart = -1, RightStop = -1;
};
TMiddleBytes DifferingMiddleOfLines(const char* left, const char* right, uint32_t startCol,
                                    uint32_t stopCol, int tabWidth = 1);

// The parts of a half row, in the order they follow each other.
enum class TSegmentKind : uint8_t {
  BeforeStart = 1,  // before the rules' start column
  Leading,          // from the start column to the differing middle
  Middle,           // the differing middle
  Trailing,         // after the differing middle
  PastStop,         // from the stop column on
};

// One run of display columns of a half row; each character of Text takes
// CodeColumns of it. A stray byte is a run of its own, Stray, with its two hex
// digits as Text, and so is a wide character that scrolling cut; the Column of
// either is -1 when scrolling hid its first column.
struct TTextSegment {
  TSegmentKind Segment = TSegmentKind::BeforeStart;
  int Column = 0;  // first display column, counted after the scrolled-off ones
  std::u32string Text;
  bool Stray = false;
  int Width = 0;  // display columns
};
struct TSideLayout {
  std::vector<TTextSegment> Segments;
  int Columns = 0;  // the whole line's display columns, scrolled or not
};
struct TSideLayoutParams {
  int TabWidth = 4;       // 0 counts as 1
  uint32_t StartCol = 0;  // the rules' columns, 1-based
  uint32_t StopCol = 0;   // unlimited when below StartCol
  bool ShowWhitespace = false;
  int ScrollCol = 0;
  int MiddleStart = -1;  // byte offsets of the differing middle (TMiddleBytes), -1: none
  int MiddleStop = -1;
  // How many columns from ScrollCol on are laid out, 0 for all; the line's
  // Columns are counted to its end all the same.
  int ShowColumns = 0;
};
// The segments of a line (UTF-8 where valid, each other byte stray) that
// fall in the columns shown.
TSideLayout LayoutSideText(const char* text, const TSideLayoutParams& p);

// One item of the display list.
struct TDisplayItem {
  int32_t Row = 0;
  bool SectionStart = false;
};
// The items of the display list. When every row shows, item i is row i and
// only the rows that start a section are held, so two texts of a million
// matching lines take no memory or time per line.
class TDisplayItems {
 public:
  TDisplayItems() = default;
  explicit TDisplayItems(std::vector<TDisplayItem> items) : items_(std::move(items)) {}
  // The rows below `count`, sections starting at the rows `starts` (in order).
  static TDisplayItems AllRows(int32_t count, std::vector<int32_t> starts);

  size_t size() const { return all_ ? static_cast<size_t>(count_) : items_.size(); }
  bool empty() const { return size() == 0; }
  // Item i is row i.
  bool AllRowsShown() const { return all_; }
  TDisplayItem operator[](size_t i) const;
  void clear() { *this = TDisplayItems(); }
  // The first item from `from` on that starts a section, and the last up to
  // `from`; -1 for none.
  int NextSectionStart(int from) const;
  int PrevSectionStart(int from) const;

  class const_iterator {
   public:
    const_iterator(const TDisplayItems* items, size_t i) : items_(items), i_(i) {}
    TDisplayItem operator*() const { return (*items_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const TDisplayItems* items_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  bool all_ = false;
  int32_t count_ = 0;
  std::vector<int32_t> starts_;  // of all rows: the rows that start a section
  std::vector<TDisplayItem> items_;
};

// Walks every row; `step` is called after each one, or once after a straight
// stretch of rows held as one (TLineControl), and stops the walk by
// answering false. `sections` receives the number of non-matching stretches.
TDisplayItems BuildDisplayItems(const TTextComparison& cmp, TReportDisplay mode, int& sections,
                                const std::function<bool(int32_t row)>& step = {});

// The stretches of items that do not match, each as its first item, its
// length and its rows' kind, for the overview strip.
struct TKindRun {
  int32_t First = 0;
  int32_t Count = 0;
  uint8_t Kind = 0;
};
std::vector<TKindRun> DifferingRuns(const TTextComparison& cmp, const TDisplayItems& items);

// Whether `line` holds `text`, the whole line however long. Without
// matchCase both are compared in upper case (ASCII letters).
bool LineContainsText(const char* line, const std::string& text, bool matchCase);

// The status text of a comparison cut at its row limit, with the last line
// of each side it reached; empty when it was not cut.
std::string RowLimitNote(const TTextComparison& cmp);

// What "Copy to Clipboard" copies of rows that differ. The values are the
// dialog's button numbers (its Choice1..Choice3).
enum class TClipboardChoice { None = 0, LeftSide = 1, RightSide = 2, BothSides = 3 };

// The clipboard text of the given rows: the left texts, the right texts, or
// both joined by a tab (tabs inside written as blanks); CR LF after each row
// that wrote a text; at most 200000 bytes. None copies nothing.
inline constexpr size_t kClipboardLimit = 200000;
std::string ClipboardRowsText(TTextComparison& cmp, const std::vector<int32_t>& rows,
                              TClipboardChoice choice);

// The backup steps (backup name: BackupName of folders/core/FoldMech.h) before `target` is replaced: an
// old backup is removed (asking when it is read-only or cannot be deleted) and the target's current
// content kept under the backup name. Answers Yes to go on with the save, No
// to leave it, Cancel to stop. The target itself is never moved away, so a
// save that fails afterwards leaves it as it was.
// With `where.checkFolder`, the backup is made only in the folder the file
// was read from (FolderOfFile); in another, nothing is changed and the answer
// is Cancel after the message.
Answer MakeBackup(const std::string& target, const platform::TReplaceOptions& where = {});
// The device and inode of the folder holding `file` (links to it followed),
// as a save's check: false when it cannot be examined.
bool FolderOfFile(const std::string& file, platform::TReplaceOptions& where);
// The message of a save whose folder is no longer the one the file was read
// from.
std::string FolderChangedText(const std::string& file);

// True when the file exists and its owner may not write it.
bool FileIsReadOnly(const std::string& path);
// The last-write time in nanoseconds; false when the file cannot be examined.
bool FileWriteTime(const std::string& path, int64_t& time);

}  // namespace qv
