// The printer destination: the folder report, the differences report and
// the quick compare summary printed through the print path to a PDF file
// and read back with pdftotext.
#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fileops/tests/DialogTestSupport.h"
#include "fileops/tests/FileOpsFixture.h"
#include "mainwin/gui/ReportForm.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "report/core/DifferencesReport.h"
#include "report/core/FolderReport.h"
#include "report/gui/PrintReport.h"
#include "report/gui/ReportDlg.h"
#include "shell/testsupport/FullFileSystem.h"

namespace qv::test {
namespace {

using namespace qv::gui;

// The text of a PDF file, pages ended by form feeds; empty when it cannot be read.
std::string PdfText(const std::string& path) {
  std::string out;
  // The path stands between single quotes in the shell command, so it must hold none itself. The
  // tool's messages are dropped: a missing PDF or a missing tool shows up as empty text, which the
  // callers' searches and page counts then turn into failures.
  FILE* p = popen(("pdftotext -layout '" + path + "' - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // The bytes are appended by count because fread ends nothing with a NUL. The loop stops at the
  // first read that gives 0, at the end as well as on an error.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs of blanks as one: pdftotext spaces columns by their positions.
std::string Squeezed(const std::string& text) {
  std::string out;
  // A blank is dropped when the last letter kept is a blank too, so "a   b" becomes "a b". Line
  // ends and form feeds are kept, so a line that starts with blanks still starts with one, and the
  // pages can still be counted.
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// Since pdftotext ends a page with a form feed, the count of form feeds is the count of pages.
// Empty text, from a PDF that could not be read, gives 0.
int Pages(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\f';
  return n;
}

// Answers the print dialog: printing to `pdf`, pages from..to (0: all
// offered); counts the dialogs and notes the range offered.
struct TPrintAnswer {
  std::string pdf;
  int from = 0, to = 0;
  bool ok = true;
  // -1 marks a range that was not offered yet; the hook overwrites both bounds when it runs.
  int asked = 0, offeredMin = -1, offeredMax = -1;
  TPrintAnswer() {
    // The hook keeps a pointer to this object and reads the fields when the dialog would open. A
    // test can therefore change pdf, from, to or ok between two prints without setting the hook
    // again.
    PrintDialogHook = [this](QWidget*, QPrinter& printer, int minPage, int maxPage, int& f, int& t) {
      ++asked;
      offeredMin = minPage;
      offeredMax = maxPage;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      // A 0 takes the bound that was offered: with 1..3 offered, from = 0 and to = 2 would print
      // pages 1 and 2.
      f = from ? from : minPage;
      t = to ? to : maxPage;
      return ok;
    };
  }
  // The hook is shared by the whole program and points into this object, so it must be gone before
  // the object is. Two answers alive at once would overwrite each other's hook.
  ~TPrintAnswer() { PrintDialogHook = nullptr; }
};

class PrintFolderReportTest : public FileOpsTest {
 protected:
  // The tree is not loaded here: a test first adds its own files and then calls Load(), which a
  // file added later would miss.
  void SetUp() override {
    File(L("a.txt"), "a");
    File(R("a.txt"), "a");
    File(L("only-left"), "l");
    // Both b.txt files hold 3 letters, so their sizes give no hint; the explicit time makes the
    // right one the newer, which the row's marker must show.
    File(R("b.txt"), "new", 1'600'000'100);
    File(L("b.txt"), "old");
  }
};

TEST_F(PrintFolderReportTest, PrinterGetsHeadingsRowsAndClosingLine) {
  for (int i = 0; i < 150; ++i) File(L("many" + std::to_string(1000 + i)), "m");
  Load();
  TPrintAnswer answer;
  answer.pdf = dir_.path() + "/out.pdf";
  bool printerEnabled = false;
  // What to do with the dialog is registered first, because ExecuteFolderReport returns only once
  // the dialog has been answered. The button's state is noted inside, while the dialog still
  // exists.
  WhenOpens<TReportDlg>([&](TReportDlg* d) {
    printerEnabled = d->PrinterBtn->isEnabled();
    d->PrinterBtn->click();
  });
  EXPECT_TRUE(ExecuteFolderReport(nullptr, tree, {"*.txt", "*.c"}));
  EXPECT_TRUE(printerEnabled);
  EXPECT_EQ(answer.asked, 1);
  // 154 rows: 61 units of heading leave room for 62 rows of 15 on each
  // 1000-unit page, so three pages, the last with 30 rows and the closing line.
  EXPECT_EQ(answer.offeredMin, 1);
  EXPECT_EQ(answer.offeredMax, 3);
  // The headings are searched for with single blanks, whatever distance the layout put between
  // their columns.
  const std::string text = Squeezed(PdfText(answer.pdf));
  ASSERT_EQ(Pages(text), 3) << text;
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(text.find("DIRECTORY COMPARISON Page " + std::to_string(page)), std::string::npos);
  EXPECT_NE(text.find("Filters: *.txt *.c"), std::string::npos);
  // Both base folders head their halves. A long temporary path (as the
  // unprivileged run's is) is cut at its column's edge, where it falls by
  // the letters' widths: its start shows, once on each side.
  const std::string start = L().substr(0, 12);
  // One search text has to serve for both folders, so the two paths must agree in their first 12
  // letters. The second search starts behind the first hit, so one heading cannot count twice.
  ASSERT_EQ(start, R().substr(0, 12));
  const size_t first = text.find(start);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(start, first + start.size()), std::string::npos) << text;
  EXPECT_NE(text.find("Quorva Compare"), std::string::npos);
  // The first and the last occurrence being the same place means there is exactly one closing
  // line; the next check puts it behind the last page's heading.
  EXPECT_EQ(text.find("Quorva Compare"), text.rfind("Quorva Compare"));
  EXPECT_GT(text.find("Quorva Compare"), text.find("Page 3"));
  // Each row: name, size, date; the marker; the other side.
  auto row = [&](const std::string& name) {
    // The line end before the name and the blank after it tie the match to a whole name in the
    // left column, so "a.txt" on the right side is not taken for a row. A name not found gives an
    // empty row, on which the searches for a marker fail.
    const size_t a = text.find("\n" + name + " ");
    return a == std::string::npos ? std::string() : text.substr(a + 1, text.find('\n', a + 1) - a - 1);
  };
  // Searching backwards from position 0 can only match at the start, so this checks what the row
  // begins with.
  EXPECT_EQ(row("a.txt").rfind("a.txt 1 ", 0), 0u) << row("a.txt");
  EXPECT_NE(row("a.txt").find(" = a.txt 1 "), std::string::npos) << row("a.txt");
  EXPECT_NE(row("b.txt").find(" << b.txt 3 "), std::string::npos) << row("b.txt");  // the right is newer
  EXPECT_NE(row("only-left").find(" >>"), std::string::npos) << row("only-left");
  EXPECT_EQ(row("only-left").find(" >> "), std::string::npos) << row("only-left");  // nothing after it
  // The last of the 150 added names, 1000 + 149, with its size of one byte.
  EXPECT_NE(text.find("many1149 1 "), std::string::npos);
}

TEST_F(PrintFolderReportTest, PageRangeAndCancel) {
  for (int i = 0; i < 150; ++i) File(L("many" + std::to_string(1000 + i)), "m");
  Load();
  TPrintAnswer answer;
  answer.pdf = dir_.path() + "/two.pdf";
  // Page 2 of three is the middle one: it has a heading but not the closing line, which stands on
  // page 3. A single form feed shows that the other two pages were left out.
  answer.from = answer.to = 2;
  EXPECT_TRUE(PrintFolderReportTo(nullptr, tree, {}));
  const std::string text = PdfText(answer.pdf);
  EXPECT_EQ(Pages(text), 1);
  EXPECT_NE(text.find("Page 2"), std::string::npos);
  EXPECT_EQ(text.find("Quorva Compare"), std::string::npos);

  // A range that ends before it starts, and a cancelled dialog, print nothing.
  for (auto [from, to, ok] : {std::tuple{3, 2, true}, std::tuple{0, 0, false}}) {
    // In the first round the dialog is accepted with 3..2, in the second the zeros stand for the
    // whole range but the hook returns false. Both must give false and leave no file behind.
    answer.pdf = dir_.path() + "/none.pdf";
    answer.from = from;
    answer.to = to;
    answer.ok = ok;
    EXPECT_FALSE(PrintFolderReportTo(nullptr, tree, {}));
    EXPECT_FALSE(platform::FileExists(answer.pdf));
  }
  // Cancelling the destination dialog asks for no printer.
  const int asked = answer.asked;
  WhenOpens<TReportDlg>([](TReportDlg* d) { d->CancelBtn->click(); });
  EXPECT_FALSE(ExecuteFolderReport(nullptr, tree, {}));
  EXPECT_EQ(answer.asked, asked);
}

// "Print to file" replaces the file as any save does: an old file keeps its
// bits and nothing is left beside it; a file that cannot be written is
// named in an error and nothing is printed.
TEST_F(PrintFolderReportTest, PrintToFileReplacesTheFileSafely) {
  Load();
  TPrintAnswer answer;
  const std::string out = dir_.path() + "/out";
  ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
  answer.pdf = out + "/printed.pdf";
  WriteFileBytes(answer.pdf, "old");
  ASSERT_EQ(::chmod(answer.pdf.c_str(), 0640), 0);
  EXPECT_TRUE(PrintFolderReportTo(nullptr, tree, {}));
  EXPECT_NE(PdfText(answer.pdf).find("DIRECTORY COMPARISON"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(answer.pdf.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(NamesIn(out), std::vector<std::string>{"printed.pdf"});

  answer.pdf = dir_.path() + "/missing/printed.pdf";
  EXPECT_FALSE(PrintFolderReportTo(nullptr, tree, {}));
  const std::vector<std::string> texts = prompt.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("Cannot write " + answer.pdf + ": No such file or directory"),
            std::string::npos)
      << texts.back();
}

TEST_F(PrintFolderReportTest, PdfOfTheReportAndItsFailures) {
  Load();
  TVXReport report;
  // The report is built once and then written three times, so a failed write must not depend on,
  // or spoil, what the report holds.
  PrintFolderReport(report, tree, {}, 0, "Arial;10");
  const std::string out = dir_.path() + "/r.pdf";
  // An empty string means success; a failure comes back as text with the path and the system's
  // reason.
  EXPECT_EQ(WriteReportPdf(report, out), "");
  EXPECT_NE(PdfText(out).find("DIRECTORY COMPARISON"), std::string::npos);
  EXPECT_EQ(WriteReportPdf(report, dir_.path() + "/missing/r.pdf"),
            "Cannot write " + dir_.path() + "/missing/r.pdf: No such file or directory");

  TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  // The disk is filled after the report was built, so the failure comes from writing the PDF.
  fs.Fill();
  const std::string error = WriteReportPdf(report, fs / "r.pdf");
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // The filling has to go before the names are listed, or it could be taken for something the
  // failed write left.
  fs.Unfill();
  EXPECT_EQ(fs.Names(), "");  // no partial file, no temporary one
}

// A word of a PDF's first page as pdftotext places it, in report units
// (1/100 inch) from the page's top left corner.
struct TPlacedWord {
  std::string text;
  double left, top, right, bottom;
};

std::vector<TPlacedWord> PdfWords(const std::string& path) {
  std::string xml;
  FILE* p = popen(("pdftotext -f 1 -l 1 -bbox '" + path + "' - 2>/dev/null").c_str(), "r");
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) xml.append(buf, n);
  if (p) pclose(p);
  std::vector<TPlacedWord> words;
  const double unit = 100.0 / 72;  // points to report units
  // Each word as pdftotext -bbox writes it:
  // <word xMin="1" yMin="2" xMax="3" yMax="4">text</word>
  auto number = [&](size_t from, const char* key, double& v) {
    const size_t at = xml.find(key, from);
    if (at == std::string::npos) return false;
    v = std::stod(xml.substr(at + std::strlen(key))) * unit;
    return true;
  };
  for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    const size_t open = xml.find('>', at), close = xml.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    TPlacedWord w;
    if (!number(at, "xMin=\"", w.left) || !number(at, "yMin=\"", w.top) ||
        !number(at, "xMax=\"", w.right) || !number(at, "yMax=\"", w.bottom))
      break;
    w.text = xml.substr(open + 1, close - open - 1);
    words.push_back(w);
  }
  return words;
}

// The first page of a PDF drawn at 300 dpi in grey: what a printer shows.
struct TPageImage {
  static constexpr int kPerUnit = 3;  // pixels a report unit
  int width = 0, height = 0;
  std::string pixels;

  explicit TPageImage(const std::string& pdf) {
    const std::string out = pdf + ".page";
    if (std::system(
            ("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + out + "'").c_str()) != 0)
      return;
    const std::string pgm = test::ReadFileBytes(out + ".pgm");
    ::unlink((out + ".pgm").c_str());
    int maxval = 0, used = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &used) != 3 || maxval != 255)
      return;
    pixels = pgm.substr(static_cast<size_t>(used) + 1);
    if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) width = height = 0;
  }
  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           static_cast<unsigned char>(
               pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]) <
               128;
  }
  // The runs of pixel columns from report x `left` to `right` with ink
  // between report y `top` and `bottom`: one for each letter apart.
  std::vector<std::pair<int, int>> InkRuns(double left, double right, double top, double bottom) const {
    std::vector<std::pair<int, int>> runs;
    const int y0 = static_cast<int>(top * kPerUnit), y1 = static_cast<int>(bottom * kPerUnit);
    for (int x = static_cast<int>(left * kPerUnit); x <= static_cast<int>(right * kPerUnit); ++x) {
      bool ink = false;
      for (int y = y0; y <= y1 && !ink; ++y) ink = Ink(x, y);
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
      else runs.emplace_back(x, x);
    }
    return runs;
  }
};

// A column's text (its words in order) must lie inside the column (from
// `left` to `right`, report units) where pdftotext places it, and be drawn
// there whole: its ink (`letters` runs apart, when given) from its first
// word's start to its last word's end, not cut at the column's edge.
void ExpectDrawnWhole(const std::vector<TPlacedWord>& words, const TPageImage& page,
                      const std::vector<std::string>& text, double left, double right, int letters = 0) {
  const std::string name = text.front();
  size_t at = 0;
  while (at + text.size() <= words.size() &&
         !std::equal(text.begin(), text.end(), words.begin() + static_cast<std::ptrdiff_t>(at),
                     [](const std::string& t, const TPlacedWord& w) { return t == w.text; }))
    ++at;
  ASSERT_LE(at + text.size(), words.size()) << name;
  const TPlacedWord &first = words[at], &last = words[at + text.size() - 1];
  EXPECT_GE(first.left, left - 0.5) << name;
  EXPECT_LE(last.right, right + 0.5) << name;
  ASSERT_GT(page.width, 0) << "pdftoppm";
  // Up to the rules 4 units beside a column, so that ink cut at its edges shows too.
  const auto runs = page.InkRuns(left - 3, right + 3, first.top + 1, first.bottom - 1);
  ASSERT_FALSE(runs.empty()) << name;
  const double inkLeft = double(runs.front().first) / TPageImage::kPerUnit,
               inkRight = double(runs.back().second) / TPageImage::kPerUnit;
  EXPECT_NEAR(inkLeft, first.left, 2.0) << name;
  EXPECT_NEAR(inkRight, last.right, 2.0) << name;
  EXPECT_GE(inkLeft, left - 0.5) << name;
  EXPECT_LE(inkRight, right + 0.5) << name;
  if (letters) {
    EXPECT_EQ(static_cast<int>(runs.size()), letters) << name;
  }
}

// Sizes and dates are never cut: a 10-digit size, and a locale's date that
// is longer than the usual one (United States: four-digit year, two-digit
// hour, "am"), each drawn whole inside its column.
TEST_F(PrintFolderReportTest, LongSizesAndLocaleDatesDrawnWhole) {
  setenv("TZ", "UTC", 1);
  tzset();
  platform::RegionalSettings us;
  us.shortDate = "MM/dd/yyyy";
  us.longTime = "hh:mm:ss AMPM";
  platform::SetRegionalSettings(us);
  File(L("big"), "");
  ASSERT_EQ(::truncate(L("big").c_str(), 1234567890), 0);
  const timespec may6[2] = {{1683356889, 0}, {1683356889, 0}};  // 6 May 2023 07:08:09
  ASSERT_EQ(::utimensat(AT_FDCWD, L("big").c_str(), may6, 0), 0);
  Load();
  TVXReport report;
  PrintFolderReport(report, tree, {}, 0, "Arial;10");
  const std::string out = dir_.path() + "/sizes.pdf";
  ASSERT_EQ(WriteReportPdf(report, out), "");
  platform::ResetRegionalSettings();
  const std::vector<TPlacedWord> words = PdfWords(out);
  const TPageImage page(out);
  // Portrait, margins of 75: the left name column 145 wide, then size (70)
  // and date (120), each text kept 4 units from the column's edges.
  const double size = 75 + 145 + 4, date = size + 70;
  ExpectDrawnWhole(words, page, {"1234567890"}, size, size + 70 - 8, 10);
  ExpectDrawnWhole(words, page, {"05/06/2023", "07:08:09", "am"}, date, date + 120 - 8);
}

// Line numbers are never cut: a 7-digit one in the number column of either
// layout.
TEST(PrintDifferences, SevenDigitLineNumbersDrawnWhole) {
  std::string left;
  left.reserve(2'500'000);
  for (int i = 0; i < 1'234'566; ++i) left += "x\n";
  std::string right = left;
  left += "old\n";
  right += "new\n";
  TMemoryStream l(left), r(right);
  TTextComparison cmp;
  cmp.SetLeftStream(&l);
  cmp.SetRightStream(&r);
  ASSERT_EQ(cmp.Compare(), 0);
  struct Case {
    int style;
    const char* number;
    double left;  // of the number's text; 42 units of room
    int letters;
  } cases[] = {
      {0, "L1234567", 75 + 4, 8},  // portrait, "L" and the number
      {1, "1234567", 50 + 4, 7},   // side by side: landscape, margins of 50
  };
  TempDir dir;
  for (const Case& c : cases) {
    DifferencesReportOptions opt;
    opt.SetReportStyle(c.style);
    opt.dateTime = "12/31/98 12:30:30";
    TVXReport report;
    report.Measure = &MeasureReportText;
    PrintDifferencesReport(report, cmp, "left.txt", "right.txt", opt, 3);
    const std::string out = dir / "numbers.pdf";
    ASSERT_EQ(WriteReportPdf(report, out), "");
    ExpectDrawnWhole(PdfWords(out), TPageImage(out), {c.number}, c.left, c.left + 42, c.letters);
  }
}

// The page turns landscape when the widest line, measured in the body font,
// would not fit a portrait page; a line that fits is drawn whole there.
TEST(PrintDifferences, OrientationByTheMeasuredWidthOfTheWidestLine) {
  struct Case {
    const char* bodyFont;
    std::string line;
    bool landscape;
  } cases[] = {
      // Courier's letters are 7.8 units wide at 10 points: 82 fill the 642
      // units of a portrait line, 83 to 90 did not (they were cut).
      {"Courier;10", std::string(82, 'w'), false},
      {"Courier;10", std::string(83, 'w'), true},
      {"Courier;10", std::string(90, 'w'), true},
      // Narrow letters of a proportional face fit far more.
      {"Arial;10", std::string(120, 'i'), false},
      {"Arial;10", std::string(60, 'W'), true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    TMemoryStream l("a\n" + c.line + "\n"), r("a\nz\n");
    TTextComparison cmp;
    cmp.SetLeftStream(&l);
    cmp.SetRightStream(&r);
    ASSERT_EQ(cmp.Compare(), 0);
    DifferencesReportOptions opt;
    opt.bodyFont = c.bodyFont;
    opt.dateTime = "12/31/98 12:30:30";
    TVXReport report;
    report.Measure = &MeasureReportText;
    PrintDifferencesReport(report, cmp, "left.txt", "right.txt", opt, static_cast<int>(c.line.size()));
    EXPECT_EQ(report.Orientation == TPageOrientation::Landscape, c.landscape)
        << c.bodyFont << " " << c.line.size();
    const std::string out = dir / "wide.pdf";
    ASSERT_EQ(WriteReportPdf(report, out), "");
    // After the margin, the number column of 50 and 4 units of the column's own.
    const double left = report.LeftMargin + 50 + 4, right = report.PageWidth - report.RightMargin - 4;
    ExpectDrawnWhole(PdfWords(out), TPageImage(out), {c.line}, left, right);
  }
}

// Draws as printing did when the whole PDF was built in memory: every text
// clipped to its column by Qt, the pen set for each line and put back.
class TClippedTarget : public IReportPaintTarget {
 public:
  TClippedTarget(QPainter& p, QPagedPaintDevice& d) : p_(p), d_(d) {}
  void BeginPage() override {
    if (!first_) d_.newPage();
    first_ = false;
  }
  void EndPage() override {}
  void SetFont(const TReportFont& font, int pixelHeight, bool bold) override {
    QFont f(QString::fromStdString(PrintableFontName(font.Name)));
    f.setPixelSize(std::max(1, pixelHeight));
    f.setBold(bold);
    f.setItalic(font.Italic);
    if (font.Pitch == 2) f.setStyleHint(QFont::Monospace);
    p_.setFont(f);
    const uint32_t c = font.Color & 0x80000000u ? 0 : font.Color;
    p_.setPen(QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                     static_cast<int>((c >> 16) & 0xFF)));
  }
  int TextWidth(const std::string& text) override {
    return p_.fontMetrics().horizontalAdvance(ReportText(text));
  }
  void DrawText(int left, int top, int right, int bottom, TColumnAlign align,
                const std::string& text) override {
    if (right <= left) return;
    const int h = align == TColumnAlign::Center  ? Qt::AlignHCenter
                  : align == TColumnAlign::Right ? Qt::AlignRight
                                                 : Qt::AlignLeft;
    p_.drawText(QRect(left, top, right - left, bottom - top + 1),
                h | Qt::AlignBottom | Qt::TextSingleLine, ReportText(text));
  }
  void DrawLine(int x1, int y1, int x2, int y2, int penWidth) override {
    const QPen keep = p_.pen();
    QPen pen(Qt::black);
    pen.setWidth(penWidth);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(x1, y1, x2, y2);
    p_.setPen(keep);
  }
  void DrawLogo(int, int, int, int) override {}

 private:
  QPainter& p_;
  QPagedPaintDevice& d_;
  bool first_ = true;
};

void WriteClippedPdf(TVXReport& report, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(1200);
    const double w = std::min(report.PageWidth, report.PageHeight) / 100.0,
                 h = std::max(report.PageWidth, report.PageHeight) / 100.0;
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Inch),
                                  report.Orientation == TPageOrientation::Landscape
                                      ? QPageLayout::Landscape
                                      : QPageLayout::Portrait,
                                  QMarginsF(0, 0, 0, 0)));
    QPainter painter(&pdf);
    TClippedTarget target(painter, pdf);
    TDeviceMetrics m;
    m.DpiX = pdf.logicalDpiX();
    m.DpiY = pdf.logicalDpiY();
    report.RenderRange(target, m, 1, report.PageCount);
  }
  WriteFileBytes(path, bytes.toStdString());
}

// Every page's pixels at 300 dpi, one after the other; empty when they
// cannot be made.
std::string PagePixels(const std::string& pdf) {
  const std::string out = pdf + ".pages";
  if (std::system(("pdftoppm -r 300 -gray '" + pdf + "' '" + out + "'").c_str()) != 0) return {};
  std::string all;
  for (int page = 1;; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "-%d.pgm", page);
    std::string file = out + name;
    if (!platform::FileExists(file)) {
      std::snprintf(name, sizeof name, "-%02d.pgm", page);
      file = out + name;
    }
    if (!platform::FileExists(file)) break;
    all += ReadFileBytes(file);
    ::unlink(file.c_str());
  }
  return all;
}

// The PDF written as its pages are drawn, with texts left unclipped where
// their ink is inside their columns, has the pages, texts and pixels of
// one drawn the plain way in memory: descenders and accents at the line's
// edges, lines cut at their column, changed letters in bold, long numbers
// in a smaller face, rules between blocks.
TEST(PrintDifferences, StreamedPdfHasThePagesOfOneDrawnWholeInMemory) {
  std::string left, right;
  for (int i = 1; i <= 150; ++i) {
    const std::string n = std::to_string(i);
    left += "line " + n +
            (i % 7 ? " plain" : " gjpqy_|()[]{} \xc3\x85ngstr\xc3\xb6m \xc3\x89t\xc3\xa9") + "\n";
    if (i % 5 == 0) right += "changed line " + n + " with its own words\n";
    else if (i % 11 == 0) right += "line " + n + " plaiN\n";
    else if (i % 13 == 0) right += "line " + n + " " + std::string(140, i % 2 ? 'W' : 'i') + "\n";
    else
      right += "line " + n +
               (i % 7 ? " plain" : " gjpqy_|()[]{} \xc3\x85ngstr\xc3\xb6m \xc3\x89t\xc3\xa9") + "\n";
  }
  TempDir dir;
  for (int style : {0, 1, 2}) {
    SCOPED_TRACE(style);
    TMemoryStream l(left), r(right);
    TTextComparison cmp;
    cmp.Rules.SetInitialMatch(1);
    cmp.SetLeftStream(&l);
    cmp.SetRightStream(&r);
    ASSERT_EQ(cmp.Compare(), 0);
    DifferencesReportOptions opt;
    opt.SetReportStyle(style);
    opt.display = TReportDisplay::ShowAll;
    opt.dateTime = "12/31/98 12:30:30";
    TVXReport report;
    report.Measure = &MeasureReportText;
    PrintDifferencesReport(report, cmp, "left gjpq.txt", "right \xc3\x85.txt", opt, 150);
    ASSERT_GT(report.PageCount, 2);
    const std::string streamed = dir / "streamed.pdf", whole = dir / "whole.pdf";
    ASSERT_EQ(WriteReportPdf(report, streamed), "");
    WriteClippedPdf(report, whole);
    const std::string text = PdfText(streamed);
    EXPECT_EQ(Pages(text), report.PageCount);
    EXPECT_EQ(text, PdfText(whole));
    const std::string pixels = PagePixels(streamed);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(pixels == PagePixels(whole)) << "the pages look different";
  }
}

struct TDiffCase {
  const char* name;
  std::string left, right;
  int style;
  TReportDisplay display;
  int maxWidth;
  std::vector<std::string> shown;  // in this order
  std::vector<std::string> absent;
  bool landscape;
};
void PrintTo(const TDiffCase& c, std::ostream* os) { *os << c.name; }

class PrintDifferencesTest : public ::testing::TestWithParam<TDiffCase> {};

TEST_P(PrintDifferencesTest, Printed) {
  const TDiffCase& c = GetParam();
  TempDir dir;
  // Declared before cmp, the streams are destroyed after it, so the comparison does not outlive
  // what it reads from.
  TMemoryStream l(c.left), r(c.right);
  TTextComparison cmp;
  cmp.Rules.SetInitialMatch(1);
  cmp.SetLeftStream(&l);
  cmp.SetRightStream(&r);
  ASSERT_EQ(cmp.Compare(), 0);
  DifferencesReportOptions opt;
  opt.SetReportStyle(c.style);
  opt.display = c.display;
  // A fixed moment, so that the heading can be searched for as plain text.
  opt.dateTime = "12/31/98 12:30:30";
  TPrintAnswer answer;
  answer.pdf = dir / "d.pdf";
  EXPECT_TRUE(PrintDifferencesReportTo(nullptr, cmp, "left.txt", "right.txt", opt, c.maxWidth));
  // The blanks are not squeezed here: the case with tabs counts them.
  const std::string text = PdfText(answer.pdf);
  size_t at = 0;
  // The search goes on behind each hit, so the order is checked, and a text listed twice, such as
  // "1 a" for both sides, must be there twice. After a miss the position stays, so the later texts
  // are still reported on.
  for (const std::string& s : c.shown) {
    const size_t found = text.find(s, at);
    EXPECT_NE(found, std::string::npos) << c.name << ": " << s << "\n" << text;
    if (found != std::string::npos) at = found + s.size();
  }
  for (const std::string& s : c.absent)
    EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << s;
  // pdftotext's pages: Letter upright is 612 wide.
  FILE* p = popen(("pdfinfo '" + answer.pdf + "'").c_str(), "r");
  std::string info;
  char buf[1024];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) info.append(buf, n);
  if (p) pclose(p);
  // The size is in points, 72 to the inch: 8.5 x 11 inches are 612 x 792, and a sheet on its side
  // has the two swapped.
  EXPECT_NE(info.find(c.landscape ? "792 x 612" : "612 x 792"), std::string::npos) << c.name << info;
}

using D = TReportDisplay;

INSTANTIATE_TEST_SUITE_P(
    Layouts, PrintDifferencesTest,
    ::testing::Values(TDiffCase{"OneAfterTheOther",
                                "a\nb\nc\n",
                                "a\nB\nx\ny\nc\n",
                                0,
                                D::JustChanges,
                                10,
                                {"12/31/98 12:30:30", "FILE COMPARISON", "Page 1", "left.txt",
                                 "right.txt", "L2", "b", "R2", "B", "x", "y", "Quorva Compare"},
                                {"L1", "=", "R1"},
                                false},
                      TDiffCase{"IdenticalFilesOnlyHeadingAndClosing",
                                "a\nb\n",
                                "a\nb\n",
                                0,
                                D::ShowAll,
                                10,
                                {"FILE COMPARISON", "left.txt", "Quorva Compare"},
                                {"L1", " a"},
                                false},
                      TDiffCase{
                          "SideBySideWithNumbersIsLandscape",
                          "a\nb\n",
                          "a\nc\n",
                          1,
                          D::ShowAll,
                          10,
                          {"FILE COMPARISON", "1 a", "=", "1 a", "2 b", "<>", "2 c", "Quorva Compare"},
                          {},
                          true},
                      TDiffCase{"WideLinesAreLandscape",
                                "a\n" + std::string(95, 'w') + "\n",
                                "a\nz\n",
                                0,
                                D::JustChanges,
                                95,
                                {"L2", "R2", "z"},
                                {},
                                true},
                      // Tabs become blanks to the next stop of 4: "x", 3 blanks, "y".
                      TDiffCase{"TabsExpanded",
                                "a\nx\ty\n",
                                "a\nq\n",
                                0,
                                D::JustChanges,
                                10,
                                {"L2", "x   y", "R2", "q"},
                                {},
                                false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PrintMemo, SummaryPrintsItsLinesUnderAFourLineHeader) {
  TempDir dir;
  TPrintAnswer answer;
  answer.pdf = dir / "memo.pdf";
  TReportForm form;
  TQuickCompareSummary summary;
  summary.Label = "Done";
  summary.Lines = {"Quick Compare",    "Left: /l",   "Right: /r",        "----",
                   "Identical Files:", "  same.txt", "Different Files:", "  diff.txt"};
  // Set before ShowResult, which would otherwise wait. The flag is shared by the program, so it is
  // cleared again below for the tests that follow.
  CancelRequested = true;  // the summary does not wait
  form.show();
  form.ShowResult(summary);
  ASSERT_TRUE(form.PrintBtn->isEnabled());
  EXPECT_EQ(form.PrintBtn->text(), QStringLiteral("Print Report"));
  form.PrintBtn->click();
  CancelRequested = false;
  EXPECT_EQ(answer.asked, 1);
  const std::string text = PdfText(answer.pdf);
  // Each search starts where the last text was found, which checks the order. The assertion ends
  // the test on a miss, because npos would be no place to search from.
  size_t at = 0;
  for (const char* s : {"Quick Compare", "Left: /l", "Right: /r", "Identical Files:", "same.txt",
                        "Different Files:", "diff.txt"}) {
    at = text.find(s, at);
    ASSERT_NE(at, std::string::npos) << s << "\n" << text;
  }
  EXPECT_EQ(Pages(text), 1);

  // Cancelled: nothing printed.
  answer.ok = false;
  // A new name, since the first PDF still exists and would hide a cancelled print that wrote
  // something.
  answer.pdf = dir / "none.pdf";
  form.PrintBtnClick();
  EXPECT_FALSE(platform::FileExists(answer.pdf));
  form.hide();
}

}  // namespace
}  // namespace qv::test
