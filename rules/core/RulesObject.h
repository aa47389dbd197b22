// One named set of text comparison rules: how lines end, which differences are
// minor, which comment and literal syntaxes count, which columns take part and
// which lines weigh more when an alignment is seeded. Stored as one line of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TLineWeight {
  std::string Match;  // occurs in the left line, case-sensitively; "" never occurs
  int32_t Weight = 0;
};

class TRulesObject {
 public:
  // MinorMask bits.
  static constexpr uint32_t kIgnoreMinorDiff = 0x1;
  static constexpr uint32_t kIgnoreCase = 0x2;
  static constexpr uint32_t kIgnoreLeadingWS = 0x4;
  static constexpr uint32_t kIgnoreTrailingWS = 0x8;
  static constexpr uint32_t kIgnoreEmbeddedWS = 0x10;
  static constexpr uint32_t kLiteralsInQuotes = 0x100;
  static constexpr uint32_t kLiteralsInDblQuotes = 0x200;
  static constexpr uint32_t kSlashStarComments = 0x800;
  static constexpr uint32_t kParenStarComments = 0x1000;
  static constexpr uint32_t kCurlyBraceComments = 0x2000;
  static constexpr uint32_t kTokenComments = 0x4000;
  static constexpr uint32_t kFortranComments = 0x10000;

  static constexpr int32_t kDefaultTabWidth = 4;
  static constexpr uint32_t kDefaultSyncWord = 0x1F40A00;
  static constexpr uint32_t kDefaultMinorMask = 0xE;
  static constexpr int32_t kDefaultColumnWord = 1;
  // The token's length in characters (a UTF-8 character is one to four
  // bytes). Stored as two hexadecimal digits a byte: up to four bytes fit
  // the 32-bit number older files hold, a longer one takes more digits.
  static constexpr size_t kMaxTokenLength = 4;
  // What the rules editor can store: two digits of tab width, an initial
  // match of 1 to 50; skew tolerance and start column at least 1.
  static constexpr int32_t kMaxTabWidth = 99;
  static constexpr uint32_t kMinInitialMatch = 1;
  static constexpr uint32_t kMaxInitialMatch = 50;

  std::string Name;  // the key it is stored under; LoadFromString leaves it
  int32_t TabWidth = kDefaultTabWidth;
  // Bit 0 SuppressRecursion, bits 8-15 InitialMatch, bits 16-31 SkewTolerance;
  // bits 1-7 are kept as read.
  uint32_t SyncWord = kDefaultSyncWord;
  uint32_t MinorMask = kDefaultMinorMask;
  // Bits 0-15 StartCol, bits 16-31 StopCol.
  int32_t ColumnWord = kDefaultColumnWord;
  uint32_t OptionWord = 0;  // bit 0 FlexibleTerm
  std::string CommentToken;
  std::vector<TLineWeight> Weights;

  void Assign(const TRulesObject& source) { *this = source; }
  // A tab width set by the user: written as given even where it equals
  // what a stored width beyond the editor's range was read as.
  void SetTabWidth(int32_t v) { TabWidth = readTabWidth_ = v; }

  std::string SaveToString() const;
  // Resets every field but Name, then reads `text`. Unreadable entries are
  // skipped; numbers outside what the rules editor stores are clamped to it.
  void LoadFromString(std::string_view text);

  uint32_t InitialMatch() const { return (SyncWord >> 8) & 0xFF; }
  void SetInitialMatch(uint32_t v) { SyncWord = (SyncWord & ~0xFF00u) | ((v & 0xFF) << 8); }
  uint32_t SkewTolerance() const { return SyncWord >> 16; }
  void SetSkewTolerance(uint32_t v) { SyncWord = (SyncWord & 0xFFFFu) | ((v & 0xFFFF) << 16); }
  bool SuppressRecursion() const { return SyncWord & 1u; }
  void SetSuppressRecursion(bool on) { SyncWord = on ? (SyncWord | 1u) : (SyncWord & ~1u); }

  uint32_t StartCol() const { return static_cast<uint32_t>(ColumnWord) & 0xFFFF; }
  void SetStartCol(uint32_t v) {
    ColumnWord = static_cast<int32_t>((static_cast<uint32_t>(ColumnWord) & 0xFFFF0000u) | (v & 0xFFFF));
  }
  uint32_t StopCol() const { return static_cast<uint32_t>(ColumnWord) >> 16; }
  void SetStopCol(uint32_t v) {
    ColumnWord =
        static_cast<int32_t>((static_cast<uint32_t>(ColumnWord) & 0xFFFFu) | ((v & 0xFFFF) << 16));
  }

  bool FlexibleTerm() const { return OptionWord & 1u; }
  void SetFlexibleTerm(bool on) { OptionWord = on ? (OptionWord | 1u) : (OptionWord & ~1u); }

  bool MinorFlag(uint32_t bit) const { return (MinorMask & bit) != 0; }
  void SetMinorFlag(uint32_t bit, bool on) { MinorMask = on ? (MinorMask | bit) : (MinorMask & ~bit); }

#define QV_MINOR_FLAG(Prop)                        \
  bool Prop() const { return MinorFlag(k##Prop); } \
  void Set##Prop(bool on) { SetMinorFlag(k##Prop, on); }
  QV_MINOR_FLAG(IgnoreMinorDiff)
  QV_MINOR_FLAG(IgnoreCase)
  QV_MINOR_FLAG(IgnoreLeadingWS)
  QV_MINOR_FLAG(IgnoreTrailingWS)
  QV_MINOR_FLAG(IgnoreEmbeddedWS)
  QV_MINOR_FLAG(LiteralsInQuotes)
  QV_MINOR_FLAG(LiteralsInDblQuotes)
  QV_MINOR_FLAG(SlashStarComments)
  QV_MINOR_FLAG(ParenStarComments)
  QV_MINOR_FLAG(CurlyBraceComments)
  QV_MINOR_FLAG(TokenComments)
  QV_MINOR_FLAG(FortranComments)
#undef QV_MINOR_FLAG

 private:
  void ClampToEditor();
  // The tab width as the file held it; one above the editor's range is
  // written back while TabWidth is still its limit, so a width of 100 is not
  // stored as 99 by a load and save that changed nothing.
  int32_t readTabWidth_ = kDefaultTabWidth;
};

}  // namespace qv
