#include "report/core/DifferencesReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "form/core/FormStream.h"
#include "platform/CharWidth.h"
#include "platform/PathAt.h"
#include "report/core/ReportText.h"
#include "report/core/VXReport.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "text/core/SameBytes.h"
#include "text/core/TextEncoding.h"

namespace qv {

namespace {

const char kSeparator[] = "-----------------------------------------------------";

// The line's text with its control characters shown as the folder report
// shows them (a NUL byte of the file, a lone CR or LF inside the line), so
// they cannot break the report into false lines; tabs stay.
void AppendText(std::string& out, const char* text) {
  if (!text) return;
  const size_t from = out.size();
  out += text;
  MakePrintable(out, from, true);
}

// A UTF-8 sequence is one letter.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Each tab becomes blanks up to the next stop, stops every `tabWidth` display
// columns (a wide character takes two, a combining mark none).
std::string ExpandTabs(const char* text, int tabWidth) {
  std::string out;
  if (!text) return out;
  const int stop = tabWidth <= 0 ? 1 : tabWidth;
  int col = 0;
  for (const char* p = text; *p;) {
    if (*p == '\t') {
      const int n = stop - col % stop;
      out.append(static_cast<size_t>(n), ' ');
      col += n;
      ++p;
    } else {
      int len;
      col += platform::Utf8Columns(p, len);
      out.append(p, static_cast<size_t>(len));
      p += len;
    }
  }
  return out;
}

// The report's lines go to `report`, to `printer`, or, given `text`, straight
// onto the end of that text each with its "\n", which spares a long report a
// string per line.
class ReportBuilder {
 public:
  ReportBuilder(TTextComparison& cmp, const DifferencesReportOptions& opt, TDifferencesReport& report,
                TVXReport* printer = nullptr, std::string* text = nullptr)
      : cmp_(cmp),
        opt_(opt),
        out_(report),
        vx_(printer),
        text_(text),
        ignoreMinor_(cmp.Rules.IgnoreMinorDiff()) {}

  void Run() {
    TLineKind current = lkMatch;
    int32_t first = 0;
    const int32_t rows = cmp_.RowCount();
    // The row at `at` of kind `k`: a row of the block's own kind goes on
    // with it (BlockKind keeps it).
    auto meet = [&](uint8_t k, int32_t at) {
      if (k == current) return;
      const TLineKind kind = BlockKind(static_cast<TLineKind>(k), current);
      if (kind == current) return;
      Block(first, at - 1, current);
      current = kind;
      first = at;
    };
    for (int32_t i = 0; i < rows;) {
      int32_t n = 0;
      TLineRow straight;
      const TLineRow* span = cmp_.RowSpan(i, n, straight);
      // The rows of a straight stretch all go as its first goes.
      if (!span) meet(straight.Kind, i);
      else
        for (int32_t k = 0; k < n; ++k) meet(span[k].Kind, i + k);
      i += n;
    }
    Block(first, rows - 1, current);
  }

 private:
  TLineKind BlockKind(TLineKind kind, TLineKind current) const {
    if (kind == lkSimilar && ignoreMinor_) return lkMatch;
    if ((kind == lkLeftOnly || kind == lkRightOnly) && current == lkDifferent) return lkDifferent;
    return kind;
  }

  void Block(int32_t first, int32_t last, TLineKind k) {
    const bool showAll = opt_.display == TReportDisplay::ShowAll;
    const bool majorOnly = opt_.display == TReportDisplay::JustMajorChanges;
    if (k == lkMatch && !(showAll && opt_.sideBySide)) return;
    if (k == lkSimilar && majorOnly) return;
    if (k != lkMatch) ++out_.DifferenceBlocks;
    if (!vx_) Plain(kSeparator);
    else Rule(2);
    if (opt_.sideBySide) {
      for (int32_t r = first; r <= last; ++r) SideBySide(r, r == first);
      return;
    }
    if (k != lkRightOnly) Side(first, last, lkRightOnly, 'L');
    if (k != lkLeftOnly) {
      if (k != lkRightOnly) {
        if (!vx_) Plain("");
        else Rule(5);
      }
      Side(first, last, lkLeftOnly, 'R');
    }
  }

  // A printed separator or divider; at a page's foot the block starts the next page instead.
  void Rule(int layout) {
    if (vx_->RemainingHeight() > 1) vx_->AddRule(layout, 1, -1);
    else vx_->EnsureRoom(2, 1);
  }

  void Text(std::string& line, const char* text) {
    if (vx_) AppendText(line, ExpandTabs(text, cmp_.Rules.TabWidth).c_str());
    else AppendText(line, text);
  }

  void Plain(const char* line) {
    if (!text_) {
      out_.Lines.emplace_back(line);
      return;
    }
    *text_ += line;
    *text_ += '\n';
  }

  // The line being made: the end of the text, or a line of its own.
  std::string& Begin() {
    if (text_) return *text_;
    line_.clear();
    return line_;
  }

  void Emit(int layout) {
    if (text_) *text_ += '\n';
    else if (vx_) vx_->AddLine(layout, line_);
    else out_.Lines.push_back(std::move(line_));
  }

  static void AppendNumber(std::string& line, int32_t n) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    line.append(digits, end);
  }

  // One side's lines of a block (rows of kind `skip` have none), the first
  // row's line number after `letter`.
  void Side(int32_t first, int32_t last, TLineKind skip, char letter) {
    const bool left = letter == 'L';
    for (int32_t r = first; r <= last; ++r) {
      if (cmp_.RowKind(r) == skip) continue;
      std::string& line = Begin();
      if (r == first) {
        line += letter;
        AppendNumber(line, left ? cmp_.LeftLineNumber(r) : cmp_.RightLineNumber(r));
      }
      line += '\t';
      Text(line, left ? cmp_.LeftText(r) : cmp_.RightText(r));
      Emit(2);
    }
  }

  void SideBySide(int32_t r, bool firstRow) {
    const TLineRow& row = cmp_.Row(r);
    std::string& line = Begin();
    if (opt_.lineNumbers && row.LeftLine >= 0) AppendNumber(line, row.LeftLine + 1);
    if (opt_.lineNumbers) line += '\t';
    Text(line, cmp_.LeftText(r));
    line += '\t';
    if (firstRow) line += Marker(static_cast<TLineKind>(row.Kind));
    line += '\t';
    if (opt_.lineNumbers && row.RightLine >= 0) AppendNumber(line, row.RightLine + 1);
    if (opt_.lineNumbers) line += '\t';
    Text(line, cmp_.RightText(r));
    Emit(6);
  }

  const char* Marker(TLineKind kind) const {
    switch (kind) {
      case lkMatch: return "=";
      case lkSimilar: return ignoreMinor_ ? "=" : "<>";
      case lkDifferent: return "<>";
      case lkLeftOnly: return "+-";
      case lkRightOnly: return "-+";
    }
    return "";
  }

  TTextComparison& cmp_;
  const DifferencesReportOptions& opt_;
  TDifferencesReport& out_;
  TVXReport* vx_;
  std::string* text_;
  std::string line_;
  const bool ignoreMinor_;
};

// The locale the environment names for dates and times, as newlocale takes
// "" (LC_ALL, else LC_TIME, else LANG, else C).
const char* TimeLocaleName() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

// C.UTF-8 writes dates and times as C does; C is built in, so naming it
// spares loading the locale's files.
bool WritesTimesAsC(std::string_view name) {
  return name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8";
}

}  // namespace

std::string ReportDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[128] = "";
  // The user's short date and time formats, whatever the program's own locale.
  const char* name = TimeLocaleName();
  locale_t loc = newlocale(LC_TIME_MASK, WritesTimesAsC(name) ? "C" : "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (loc) {
    strftime_l(buf, sizeof buf, "%x %X", &tm, loc);
    freelocale(loc);
  }
  return buf;
}

namespace {

TDifferencesReport Heading(const std::string& leftName, const std::string& rightName,
                           const DifferencesReportOptions& opt) {
  TDifferencesReport report;
  std::string left = leftName, right = rightName;
  MakePrintable(left);
  MakePrintable(right);
  report.Lines.push_back("Comparison of " + left + " and " + right);
  report.Lines.push_back(opt.dateTime.empty() ? ReportDateTime() : opt.dateTime);
  report.Lines.emplace_back();
  return report;
}

// Two streams of the same bytes align into matching rows alone (see
// TTextComparison::Compare), of which the text report lists none unless it
// shows all side by side: the report is its heading, told without splitting
// a line. False when that cannot be known so (a read error is left for the
// alignment to report with its file's name).
// Whether the report of identical files can be written at once; `differ`
// is set when the bytes were compared and are not the same.
bool SameBytesReport(TStream& left, TStream& right, const DifferencesReportOptions& opt, bool& differ) {
  differ = false;
  if (opt.display == TReportDisplay::ShowAll && opt.sideBySide) return false;
  try {
    const TSameBytes same = CompareStreamBytes(left, right, true);
    differ = !same.Same;
    if (!same.Same) return false;
    // Past the row limit the alignment stops with its warning.
    return opt.maxRows <= 0 ||
           MostLines(same, TStreamCache::kChunkSize) <= static_cast<uint64_t>(opt.maxRows);
  } catch (const EStreamError&) {
    return false;
  }
}

}  // namespace

TDifferencesReport BuildDifferencesReport(TTextComparison& cmp, const std::string& leftName,
                                          const std::string& rightName,
                                          const DifferencesReportOptions& opt) {
  TDifferencesReport report = Heading(leftName, rightName, opt);
  ReportBuilder(cmp, opt, report).Run();
  return report;
}

int WidestRow(TTextComparison& cmp) {
  int widest = 0;
  auto width = [&](const char* text) {
    int n = 0;
    const std::string line = ExpandTabs(text, cmp.Rules.TabWidth);
    for (const char* p = line.c_str(); *p;) {
      int len;
      n += platform::Utf8Columns(p, len);
      p += len;
    }
    return n;
  };
  for (int32_t r = 0; r < cmp.RowCount(); ++r)
    widest = std::max({widest, width(cmp.LeftText(r)), width(cmp.RightText(r))});
  return widest;
}

namespace {

// The room for a line's text in the one-after-the-other layout on a portrait
// page: between the margins of 75, after the 50 of the number column, less
// the 8 a column keeps free.
constexpr int kPortraitTextRoom = 850 - 2 * 75 - 50 - 8;

// The widest printed text of the rows (tabs expanded, control characters as
// "?") in `font`, in report units: the sum of its letters' widths, each
// measured once.
double WidestRowWidth(TTextComparison& cmp, const TReportFont& font, TTextMeasure measure) {
  double ascii[128];
  std::fill(std::begin(ascii), std::end(ascii), -1.0);
  std::unordered_map<std::string, double> others;
  auto letter = [&](const std::string& text, size_t i, size_t n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (n == 1 && c < 128) {
      if (ascii[c] < 0) ascii[c] = measure(font, text.substr(i, 1));
      return ascii[c];
    }
    auto [it, fresh] = others.try_emplace(text.substr(i, n), 0.0);
    if (fresh) it->second = measure(font, it->first);
    return it->second;
  };
  double widest = 0;
  std::string line;
  for (int32_t r = 0; r < cmp.RowCount(); ++r)
    for (const char* text : {cmp.LeftText(r), cmp.RightText(r)}) {
      line.clear();
      AppendText(line, ExpandTabs(text, cmp.Rules.TabWidth).c_str());
      double w = 0;
      for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        while (i + n < line.size() && Continuation(line[i + n])) ++n;
        w += letter(line, i, n);
        i += n;
      }
      widest = std::max(widest, w);
    }
  return widest;
}

}  // namespace

int PrintDifferencesReport(TVXReport& r, TTextComparison& cmp, const std::string& leftName,
                           const std::string& rightName, const DifferencesReportOptions& opt,
                           int maxWidth) {
  r.TildeForTab = false;
  r.Title = "Differences Report";
  auto add = [&](const std::string& text) {
    TStoredFont f;
    f.Name = "Arial";
    f.Size = 10;
    StrToFont(text, f);
    r.AddFont(f.Name, f.Size, true, f.Bold, f.Italic, f.Color);
  };
  r.Fonts.clear();
  add(opt.headerFont);
  r.AddFont("Arial", 6, true, false, false);
  add(opt.bodyFont);
  // Landscape when a line would not fit a portrait page: measured in the
  // body font where it can be, else taken as letters of a fixed-pitch face
  // (0.6 of its height wide, as Courier's are).
  bool wide = opt.sideBySide;
  if (!wide) {
    const TReportFont& body = r.Fonts[2];
    wide = r.Measure ? WidestRowWidth(cmp, body, r.Measure) > kPortraitTextRoom
                     : maxWidth * 0.6 * std::abs(body.Height) > kPortraitTextRoom;
  }
  r.LeftMargin = r.RightMargin = 75;
  if (wide) {
    r.Orientation = TPageOrientation::Landscape;
    r.PageWidth = 1100;
    r.PageHeight = 850;
    r.LeftMargin = r.RightMargin = 50;
  }
  const std::string date = opt.dateTime.empty() ? ReportDateTime() : opt.dateTime;
  std::string left = leftName, right = rightName;
  MakePrintable(left);
  MakePrintable(right);
  r.OnHeading = [date, names = left + "\t" + right](TVXReport& rep) {
    rep.AddLine(4, date + "\tFILE COMPARISON\tPage " + std::to_string(rep.PageNumber));
    rep.AddLine(1, "");
    rep.AddLine(1, names);
    rep.AddRule(2, 1, -1);
  };
  r.BeginReport();
  r.SetLayout(1, "F1L*S30R*");
  r.SetLayout(2, "W8F1|L50|F3L*|");
  r.SetLayout(3, "F2R*");
  r.SetLayout(4, "F1L*C250R*");
  r.SetLayout(5, "W4F3S50L*");
  r.SetLayout(6, opt.lineNumbers ? "F3|R50|L*|C30|R50|L*|" : "F3|L*|C30|L*|");
  // Line numbers (and the heading's date and page) are never cut.
  r.KeepWhole(2, {1});
  r.KeepWhole(4, {1, 3});
  if (opt.lineNumbers) r.KeepWhole(6, {1, 4});
  TDifferencesReport counts;
  ReportBuilder(cmp, opt, counts, &r).Run();
  r.AddRule(2, 1, -1);
  r.AddLine(3, "Quorva Compare");
  return counts.DifferenceBlocks;
}

void WriteReportLines(std::ostream& out, const std::vector<std::string>& lines, const char* eol) {
  for (const std::string& line : lines) out << line << eol;
}

namespace {
std::string TooLongToRead(const DifferencesReportOptions& opt) {
  std::string bound = std::to_string(TMemoryStream::kMaxStreamedBytes >> 20) + " MiB";
  if (opt.maxRows > 0) bound = std::to_string(opt.maxRows) + " lines (the row limit) or " + bound;
  return "Not a regular file, and longer than " + bound + ": save it to a file first";
}
}  // namespace

int RunDifferencesReport(const std::string& file1, const std::string& file2, const TRulesObject& rules,
                         const DifferencesReportOptions& opt, std::ostream& out, const TPdfOutput* pdf) {
  // A side read into memory that passed its bound (an endless pipe or
  // device) is named as such.
  std::string tooLong;
  auto loadError = [&tooLong, &opt](const std::string& name, int err) {
    ShowError("Error loading " + name + "\n\n" +
              (name == tooLong ? TooLongToRead(opt) : std::strerror(err)));
    return 2;
  };
  // A regular file is read where it lies; anything else (a pipe, a
  // process substitution) cannot be read twice, so it is read into memory,
  // up to a bound.
  TFileStream leftFile, rightFile;
  TMemoryStream leftCopy, rightCopy;
  const int64_t maxLines = opt.maxRows > 0 ? opt.maxRows : -1;
  // A binary form file is compared as its text, so it is read into memory too.
  auto open = [maxLines, &tooLong](const std::string& name, TFileStream& file,
                                   TMemoryStream& copy) -> TStream* {
    struct stat st;
    const bool known = platform::StatAnyPath(name, st);
    if (known && S_ISDIR(st.st_mode)) return file.OpenRead(name) ? &file : nullptr;
    if ((known && !S_ISREG(st.st_mode)) || IsFormFileName(name)) {
      if (!copy.LoadFromFile(name, maxLines)) {
        if (errno == EFBIG && known && !S_ISREG(st.st_mode)) tooLong = name;
        return nullptr;
      }
      std::string warning;
      if (!FormBytesToText(name, copy.Data, warning)) DecodeMarkedText(copy.Data);
      if (!warning.empty()) ShowWarning(warning);
      return &copy;
    }
    if (!file.OpenRead(name)) return nullptr;
    // A text with a byte-order mark is compared as its UTF-8, so it is read
    // into memory and converted.
    std::string head(4, '\0');
    const ssize_t got = ::pread(file.Fd(), head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (!StartsWithMark(head)) return &file;
    if (!copy.LoadFromOpenFile(file.Fd(), maxLines)) return nullptr;
    DecodeMarkedText(copy.Data);
    return &copy;
  };
  TStream* left = open(file1, leftFile, leftCopy);
  if (!left) return loadError(file1, errno);
  TStream* right = open(file2, rightFile, rightCopy);
  if (!right) return loadError(file2, errno);
  bool differ = false;
  if (!pdf && SameBytesReport(*left, *right, opt, differ)) {
    WriteReportLines(out, Heading(file1, file2, opt).Lines, "\n");
    out.flush();
    return 0;
  }

  TTextComparison cmp;
  cmp.Rules.Assign(rules);
  cmp.MaxRows = opt.maxRows;
  cmp.SetLeftStream(left);
  cmp.SetRightStream(right);
  if (differ) cmp.BytesKnownToDiffer();
  // Index both sides first, so a read error names its file.
  for (auto [lines, name] :
       {std::pair{&cmp.LeftLines(), &file1}, std::pair{&cmp.RightLines(), &file2}}) {
    try {
      lines->Handle(cmp.LinesWanted() - 1);
    } catch (const EStreamError& e) {
      return loadError(*name, e.Code);
    }
  }
  TDifferencesReport report;
  std::string text;  // the whole report, written at once
  int rc;
  try {
    rc = cmp.Compare();
    if (pdf) {
      TVXReport printed;
      printed.Measure = pdf->measure;
      report.DifferenceBlocks = PrintDifferencesReport(printed, cmp, file1, file2, opt, WidestRow(cmp));
      const std::string error = pdf->write(printed, pdf->path);
      if (!error.empty()) {
        ShowError(error);
        return 2;
      }
    } else {
      // Room for every line of both texts with its number, so a long report
      // is not copied as it grows; untouched room costs no memory.
      uint64_t room = file1.size() + file2.size() + 256 + uint64_t(cmp.RowCount()) * 32;
      for (TStreamCache* cache : {&cmp.LeftCache(), &cmp.RightCache()})
        for (const TChunkFrame& chunk : cache->Chunks()) room += uint64_t(chunk.ByteCount);
      text.reserve(static_cast<size_t>(std::min<uint64_t>(room, uint64_t(256) << 20)));
      for (const std::string& line : Heading(file1, file2, opt).Lines) {
        text += line;
        text += '\n';
      }
      ReportBuilder(cmp, opt, report, nullptr, &text).Run();
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
    return 2;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (rc != 0) return 2;
  return report.DifferenceBlocks ? 1 : 0;
}

}  // namespace qv
