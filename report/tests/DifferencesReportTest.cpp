/*
 * Checks the differences report as text, as printed records and as an exit code. The golden cases
 * compare two in-memory streams and match the whole output, while the RunDifferencesReport tests
 * write real files and go through RunReport, which returns the code with the text. That code is 0
 * when there is nothing to report, 1 for differences and 2 for trouble such as an unreadable file.
 * A fixed date keeps the heading the same on each run, and in many tests a scripted prompt records
 * the messages so that they can be checked. Smaller tests cover the options, the date, the control
 * character scan and the printed page's width.
 */
#include "report/core/DifferencesReport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <locale.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "report/core/ReportText.h"
#include "report/core/VXReport.h"
#include "shell/core/IniFile.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "viewer/core/ViewerSettings.h"

namespace qv {
namespace {

using namespace std::string_literals;

// Stands in for the current time wherever a test compares the heading.
const char kWhen[] = "12/31/98 12:30:30";
const std::string kHead = "Comparison of a.txt and b.txt\n"s + kWhen + "\n\n";
// Comes before each block that is listed, so counting it in an expected body counts the blocks.
const std::string kSep = "-----------------------------------------------------\n";

struct ReportCase {
  const char* name;
  std::string left, right;
  int style;  // ReportStyle
  TReportDisplay display;
  std::string body;  // after the three heading lines
  int blocks;
  // The cases vary only the lowest bit: with 0xE, "b" against "B" is a difference, with 0xF the
  // two match.
  uint32_t minorMask = 0xE;
};
// GoogleTest finds this by its name and signature, and shows the case's name on a failure instead
// of the struct's raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, Lines) {
  const ReportCase& c = GetParam();
  // Declared before the comparison, which is given their addresses, so that they outlive it.
  TMemoryStream l(c.left), r(c.right);
  TTextComparison cmp;
  cmp.Rules.SetInitialMatch(1);
  cmp.Rules.MinorMask = c.minorMask;
  cmp.SetLeftStream(&l);
  cmp.SetRightStream(&r);
  // Zero means that the comparison ran, not that the sides are equal: cases with differences pass
  // here too.
  ASSERT_EQ(cmp.Compare(), 0);
  DifferencesReportOptions opt;
  opt.SetReportStyle(c.style);
  opt.display = c.display;
  opt.dateTime = kWhen;
  const TDifferencesReport report = BuildDifferencesReport(cmp, "a.txt", "b.txt", opt);
  std::ostringstream out;
  WriteReportLines(out, report.Lines, "\n");
  EXPECT_EQ(out.str(), kHead + c.body);
  EXPECT_EQ(report.DifferenceBlocks, c.blocks);
}

using D = TReportDisplay;
// Bits of the report style, which can be combined: 1 puts the sides next to each other, 2 drops
// the line numbers.
constexpr int kSideBySide = 1, kNoNumbers = 2;

// One after the other, the first line of a side's part carries L or R with its line number, and
// the lines after it start with a bare tab. Side by side, the mark stands only on a block's first
// row: "=" matching, "<>" changed, "+-" left only, "-+" right only. In SideBySideMarkers, b pairs
// with B2 as "<>", x follows in the same block beside empty left cells, c matches and is not
// listed, and d starts a second block with "+-", which makes 2 blocks.
INSTANTIATE_TEST_SUITE_P(
    Golden, ReportTest,
    ::testing::Values(
        ReportCase{"IdenticalOneAfterTheOther", "a\nb\n", "a\nb\n", 0, D::ShowAll, "", 0},
        ReportCase{"IdenticalSideBySideShowAll", "a\nb\n", "a\nb\n", kSideBySide, D::ShowAll,
                   kSep + "1\ta\t=\t1\ta\n2\tb\t\t2\tb\n", 0},
        ReportCase{"IdenticalSideBySideJustChanges", "a\nb\n", "a\nb\n", kSideBySide, D::JustChanges, "",
                   0},
        ReportCase{"LeftOnlyBlock", "a\nx\ny\nb\n", "a\nb\n", 0, D::JustChanges, kSep + "L2\tx\n\ty\n",
                   1},
        ReportCase{"RightOnlyBlock", "a\nb\n", "a\nx\nb\n", 0, D::JustChanges, kSep + "R2\tx\n", 1},
        ReportCase{"ChangeThenInsertedIsOneBlock", "a\nb\nc\n", "a\nB2\nx\ny\nc\n", 0, D::JustChanges,
                   kSep + "L2\tb\n\nR2\tB2\n\tx\n\ty\n", 1},
        ReportCase{"SideBySideMarkers", "a\nb\nc\nd\n", "a\nB2\nx\nc\n", kSideBySide, D::JustChanges,
                   kSep + "2\tb\t<>\t2\tB2\n\t\t\t3\tx\n" + kSep + "4\td\t+-\t\t\n", 2},
        ReportCase{"SideBySideNoNumbers", "a\nb\nc\n", "a\nB2\nc\nz\n", kSideBySide | kNoNumbers,
                   D::JustChanges, kSep + "b\t<>\tB2\n" + kSep + "\t-+\tz\n", 2},
        ReportCase{"OneAfterTheOtherNoNumbersKeepsLetters", "a\nb\nc\n", "a\nB2\nc\n", kNoNumbers,
                   D::JustChanges, kSep + "L2\tb\n\nR2\tB2\n", 1},
        ReportCase{"SimilarBlockListed", "a\nb\nc\n", "a\nB\nc\n", kSideBySide, D::JustChanges,
                   kSep + "2\tb\t<>\t2\tB\n", 1},
        ReportCase{"SimilarBlockLeftOutForMajor", "a\nb\nc\nd\n", "a\nB\nc\nD2\n", 0,
                   D::JustMajorChanges, kSep + "L4\td\n\nR4\tD2\n", 1},
        ReportCase{"IgnoredMinorIsMatching", "a\nb\nc\n", "a\nB\nc\n", kSideBySide, D::ShowAll,
                   kSep + "1\ta\t=\t1\ta\n2\tb\t\t2\tB\n3\tc\t\t3\tc\n", 0, 0xF},
        // The first row differs: the empty matching block before it still gets its separator.
        ReportCase{"EmptyFirstBlockSideBySideShowAll", "x\na\n", "y\na\n", kSideBySide, D::ShowAll,
                   kSep + kSep + "1\tx\t<>\t1\ty\n" + kSep + "2\ta\t=\t2\ta\n", 1},
        ReportCase{"BothEmptySideBySideShowAll", "", "", kSideBySide, D::ShowAll, kSep, 0},
        ReportCase{"TabsAndBytesKeptNulShown", "k\n\tv\0w\xff\n"s, "k\n\tV\0w\xfe\n"s, 0, D::JustChanges,
                   kSep + "L2\t\tv?w\xff\n\nR2\t\tV?w\xfe\n"s, 1},
        // Control characters inside a line cannot split the report's line.
        // A lone LF in a CR LF file and a lone CR in an LF file are text.
        ReportCase{"ControlCharactersShown", "x\r\na\nb\x1b\r\n"s, "x\na\rb\x7f\n"s, 0, D::JustChanges,
                   kSep + "L2\ta?b?\n\nR2\ta?b?\n"s, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// Runs through all four styles, and each must come back from ReportStyle unchanged. The second bit
// works in reverse: set, it turns line numbers off.
TEST(ReportOptions, ReportStyleBits) {
  for (int style = 0; style < 4; ++style) {
    DifferencesReportOptions opt;
    opt.SetReportStyle(style);
    EXPECT_EQ(opt.sideBySide, (style & 1) != 0);
    EXPECT_EQ(opt.lineNumbers, (style & 2) == 0);
    EXPECT_EQ(opt.ReportStyle(), style);
  }
}

TEST(ReportOptions, FromTheConfigurationFile) {
  test::ScopedConfigDir config;
  // Read before anything is written, so these are the defaults.
  DifferencesReportOptions def = ReportOptionsFromConfig();
  EXPECT_FALSE(def.sideBySide);
  EXPECT_TRUE(def.lineNumbers);
  EXPECT_EQ(def.maxRows, 2000000);
  // 3 is both bits: side by side on, line numbers off.
  ConfigIni().WriteInteger("Viewer Window", "ReportStyle", 3);
  // Zero must be kept as it is and not replaced by the default, since it lifts the row limit.
  ConfigIni().WriteInteger("Viewer Window", "MaxRows", 0);
  DifferencesReportOptions opt = ReportOptionsFromConfig();
  EXPECT_TRUE(opt.sideBySide);
  EXPECT_FALSE(opt.lineNumbers);
  EXPECT_EQ(opt.maxRows, 0);
}

TEST(ReportDate, NotEmpty) { EXPECT_FALSE(ReportDateTime().empty()); }

// The C-like locales the heading names without loading write what loading
// them writes.
TEST(ReportDate, CLikeLocalesWriteAsLoaded) {
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards the pointer is
  // only tested for null.
  const std::string savedValue = saved ? saved : "";
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8"}) {
    SCOPED_TRACE(name);
    locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    if (!loc) continue;  // not installed here
    // LC_ALL overrides the other locale variables, so the name under test decides whatever the
    // environment holds.
    setenv("LC_ALL", name, 1);
    std::string got, want;
    for (int tries = 0; tries < 3; ++tries) {  // the same second for both
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      char buf[128] = "";
      strftime_l(buf, sizeof buf, "%x %X", &tm, loc);
      want = buf;
      got = ReportDateTime();
      // If the second ticks over between the two readings, the texts differ by one second and
      // another try settles it. A real mismatch fails all three tries and reaches the check below.
      if (got == want) break;
    }
    freelocale(loc);
    EXPECT_EQ(got, want);
  }
  // The environment belongs to the whole process, so later tests need the old value back, or no
  // value if there was none.
  if (saved) setenv("LC_ALL", savedValue.c_str(), 1);
  else unsetenv("LC_ALL");
}

// Control characters become "?" wherever they fall among the eight-byte
// steps of the scan; tabs stay when asked, and bytes past 127 stay.
TEST(ReportText, MakePrintableAtEveryOffset) {
  // A plain byte by byte version to compare with. The cast matters: as a signed char, a byte past
  // 127 is negative and would count as a control character.
  auto slow = [](std::string s, size_t from, bool keepTabs) {
    for (size_t i = from; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if ((c < 32 && !(keepTabs && c == '\t')) || c == 127) s[i] = '?';
    }
    return s;
  };
  // Holds 42 bytes, five steps of eight and a tail of two, so the bad byte also falls in the
  // leftover part. The space and "~" are the lowest and highest ASCII characters that must stay.
  const std::string plain = "abcdefghij\xC3\xA9klmnopqrstuvwxyz0123456789 ~\x80\xFF";
  // Tab is the one character here whose result depends on keepTabs.
  for (char bad : {'\0', '\t', '\n', '\r', '\x1F', '\x7F', '\x1B'}) {
    for (size_t at = 0; at < plain.size(); ++at) {
      std::string s = plain;
      s[at] = bad;
      // Starts at the beginning, inside the first step and past it; a bad byte before the start
      // must be left alone.
      for (size_t from : {size_t(0), size_t(3), size_t(9)}) {
        for (bool keepTabs : {false, true}) {
          std::string got = s;
          MakePrintable(got, from, keepTabs);
          ASSERT_EQ(got, slow(s, from, keepTabs)) << int(bad) << " at " << at << " from " << from;
        }
      }
    }
  }
}

struct RunResult {
  int rc;
  std::string out;
};

RunResult RunReport(const std::string& f1, const std::string& f2, DifferencesReportOptions opt = {},
                    const TRulesObject& rules = TRulesObject()) {
  // Replaces whatever date the caller's options hold, so that the expected headings can use kWhen.
  opt.dateTime = kWhen;
  std::ostringstream out;
  int rc = RunDifferencesReport(f1, f2, rules, opt, out);
  return {rc, out.str()};
}

// Files deeper than the system's path limit are read like any other.
TEST(RunDifferencesReport, FilesPastThePathLimit) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  const std::string deep = test::MakeDeepFolders(dir.path(), 300, std::string(20, 'd'));
  const std::string a = deep + "/a.txt", b = deep + "/b.txt";
  test::WriteFileBytes(a, "one\ntwo\n");
  test::WriteFileBytes(b, "one\nTWO\n");
  RunResult r = RunReport(a, b);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("L2\ttwo\n\nR2\tTWO\n"), std::string::npos);
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST(RunDifferencesReport, ExitCodesAndOutput) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  // The first two files differ only in their line ends and in the missing end of the last line.
  // Neither counts as a difference, so the code is 0 and the heading stands alone.
  const std::string a = dir.Write("a.txt", "one\r\ntwo\r\nthree\r\n");
  const std::string same = dir.Write("same.txt", "one\ntwo\nthree");
  const std::string b = dir.Write("b.txt", "one\nTWO!\nthree\n");

  RunResult r = RunReport(a, same);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "Comparison of " + a + " and " + same + "\n" + kWhen + "\n\n");

  r = RunReport(a, b);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out,
            "Comparison of " + a + " and " + b + "\n" + kWhen + "\n\n" + kSep + "L2\ttwo\n\nR2\tTWO!\n");

  DifferencesReportOptions side;
  side.sideBySide = true;
  // The display is asked for by name because the default, as the run above shows, lists only the
  // changed block.
  side.display = TReportDisplay::ShowAll;
  r = RunReport(a, b, side);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Comparison of " + a + " and " + b + "\n" + kWhen + "\n\n" + kSep +
                       "1\tone\t=\t1\tone\n" + kSep + "2\ttwo\t<>\t2\tTWO!\n" + kSep +
                       "3\tthree\t=\t3\tthree\n");
  EXPECT_TRUE(prompt.Asked().empty());
}

// A side with a byte-order mark is reported as its text: UTF-16 against the
// same text in UTF-8 matches, and a line that differs is written in UTF-8.
TEST(RunDifferencesReport, MarkedSidesAreReportedAsTheirText) {
  using namespace std::string_literals;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  // Big-endian UTF-16 after its mark FE FF: the bytes 4E 2D are U+4E2D, the character the UTF-8
  // file holds. The s suffix is needed because the text contains zero bytes, where a plain literal
  // would end.
  const std::string u16 = dir.Write("u16.txt",
                                    "\xFE\xFF"
                                    "\0o\0n\0e\0\n"
                                    "\x4E\x2D\0\n"s);
  const std::string u8 = dir.Write("u8.txt", "one\n\u4e2d\n");
  const std::string other = dir.Write("other.txt", "one\n\u6587\n");
  RunResult r = RunReport(u16, u8);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "Comparison of " + u16 + " and " + u8 + "\n" + kWhen + "\n\n");
  // The UTF-16 file is now on the right, so its line must come out converted in the R row.
  r = RunReport(other, u16);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("L2\t\u6587\n\nR2\t\u4e2d\n"), std::string::npos) << r.out;
  EXPECT_TRUE(prompt.Asked().empty());
}

// A tab or line break in a file's name would split the heading's line (or,
// printed, its two columns): it shows as "?", as the rows show it.
TEST(RunDifferencesReport, ControlCharactersInNamesShowAsQuestionMarksInTheHeading) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  const std::string a = dir.Write("tab\there.txt", "one\n"), b = dir.Write("line\nbreak.txt", "two\n");
  const std::string shownA = dir / "tab?here.txt", shownB = dir / "line?break.txt";
  RunResult r = RunReport(a, b);
  EXPECT_EQ(r.rc, 1);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // heading without the rows below it.
  EXPECT_EQ(r.out.rfind("Comparison of " + shownA + " and " + shownB + "\n" + kWhen + "\n\n", 0), 0u)
      << r.out;

  TVXReport printed;
  TMemoryStream left("one\n"), right("two\n");
  TTextComparison cmp;
  cmp.SetLeftStream(&left);
  cmp.SetRightStream(&right);
  ASSERT_EQ(cmp.Compare(), 0);
  DifferencesReportOptions opt;
  opt.dateTime = kWhen;
  PrintDifferencesReport(printed, cmp, a, b, opt, 4);
  // The tab between the names splits the two columns, so one left inside a name would add a third.
  // The s on the last literal keeps its zero byte in the search; without it nothing would be
  // appended.
  EXPECT_NE(printed.PageRecords(1).find("\x01"s + shownA + "\t" + shownB + "\0"s), std::string::npos);
}

// Without a measure of the body font the widest line's letters are taken as
// fixed-pitch ones, 0.6 of the font's height wide: 82 of Courier 10 fit a
// portrait page.
TEST(PrintDifferences, OrientationEstimatedWithoutAMeasure) {
  TMemoryStream left("a\n"), right("b\n");
  TTextComparison cmp;
  cmp.SetLeftStream(&left);
  cmp.SetRightStream(&right);
  ASSERT_EQ(cmp.Compare(), 0);
  // At 6 points a letter, 82 letters take 492 points and 83 take 498, and the limit lies between
  // them. Side by side turns the page even for a width of 1.
  for (auto [style, maxWidth, landscape] :
       {std::tuple{0, 82, false}, std::tuple{0, 83, true}, std::tuple{1, 1, true}}) {
    TVXReport printed;
    DifferencesReportOptions opt;
    opt.SetReportStyle(style);
    opt.dateTime = kWhen;
    PrintDifferencesReport(printed, cmp, "a", "b", opt, maxWidth);
    EXPECT_EQ(printed.Orientation == TPageOrientation::Landscape, landscape) << maxWidth;
    // Turning the page also changes its width, not just the orientation flag.
    EXPECT_EQ(printed.PageWidth, landscape ? 1100 : 850);
  }
}

// The widest line the printed layout makes room for counts display columns:
// an ideograph two, a combining mark none, a tab up to its stop after them.
TEST(PrintDifferences, WidestRowCountsDisplayColumns) {
  // With tab stops every 4 columns, "ab" ends at column 2, the tab moves to 4 and x makes 5. Two
  // ideographs already fill 4 columns, so the tab moves on to 8 and x makes 9. Two accented
  // letters take 2 columns, as their marks add none.
  struct {
    const char* text;
    int columns;
  } cases[] = {
      {"ab\tx", 5},     {"\u4e2d\u6587\tx", 9},                     // two ideographs fill the first stop
      {"\u4e2d\tx", 5}, {"e\u0301e\u0301\tx", 5}, {"\xE9\xE9", 2},  // bytes that are not UTF-8: one each
  };
  for (const auto& c : cases) {
    // The right side is a single empty line, so the left text alone sets the result.
    TMemoryStream left(std::string(c.text) + "\n"), right("\n");
    TTextComparison cmp;
    cmp.Rules.SetTabWidth(4);
    cmp.SetLeftStream(&left);
    cmp.SetRightStream(&right);
    ASSERT_EQ(cmp.Compare(), 0);
    EXPECT_EQ(WidestRow(cmp), c.columns) << c.text;
  }
}

TEST(RunDifferencesReport, MinorDifferencesOnly) {
  test::TempDir dir;
  // The first lines differ in letter case and trailing blanks only. That is a difference by
  // default, but the code drops to 0 when the report lists major changes only or when the rules
  // ignore minor ones.
  const std::string a = dir.Write("a.txt", "Alpha\nbeta\n");
  const std::string b = dir.Write("b.txt", "alpha  \nbeta\n");
  EXPECT_EQ(RunReport(a, b).rc, 1);
  DifferencesReportOptions major;
  major.display = TReportDisplay::JustMajorChanges;
  EXPECT_EQ(RunReport(a, b, major).rc, 0);
  TRulesObject ignoring;
  ignoring.SetIgnoreMinorDiff(true);
  EXPECT_EQ(RunReport(a, b, {}, ignoring).rc, 0);
}

TEST(RunDifferencesReport, UnreadableFileIsTrouble) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  const std::string a = dir.Write("a.txt", "x\n");
  RunResult r = RunReport(a, dir / "missing.txt");
  EXPECT_EQ(r.rc, 2);
  // Not even the heading is written when a side cannot be loaded.
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  // Only the start is compared, as the reason after the blank line is not part of this check.
  EXPECT_EQ(prompt.Asked()[0].text.rfind("Error loading " + dir / "missing.txt" + "\n\n", 0), 0u);

  r = RunReport(dir.path(), a);  // a folder opens but cannot be read
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(prompt.Asked().size(), 2u);
}

TEST(RunDifferencesReport, ReadsFromAPipe) {
  test::TempDir dir;
  const std::string a = dir.Write("a.txt", "one\ntwo\n");
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe blocks until its other end is opened too, so the writer needs its own thread;
  // in one thread the test would hang.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "one\nTWO!\n"; });
  RunResult r = RunReport(a, fifo);
  // Joined before the checks and before the folder goes away; destroying a thread still joinable
  // would end the program.
  writer.join();
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("R2\tTWO!\n"), std::string::npos) << r.out;
}

TEST(RunDifferencesReport, RowLimitIsTroubleAfterThePartialReport) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string a = dir.Write("a.txt", text);
  const std::string b = dir.Write("b.txt", "new\n" + text);
  DifferencesReportOptions opt;
  // Only the inserted line is listed, yet the limit of 20 is reached: it counts the rows compared,
  // 51 here, not the rows written.
  opt.maxRows = 20;
  RunResult r = RunReport(a, b, opt);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.out.find("R1\tnew\n"), std::string::npos);
  ASSERT_EQ(prompt.Texts(), std::vector<std::string>{"Too many lines!"});
  // Zero means no limit, so the same two files now give the ordinary code for differences.
  opt.maxRows = 0;
  EXPECT_EQ(RunReport(a, b, opt).rc, 1);
}

// Binary form files are compared as their text; a broken one as its bytes,
// with a warning (which the command line counts as trouble).
TEST(RunDifferencesReport, BinaryFormFilesAsText) {
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  // Each name follows its length: 6 for TForm1, 5 for Form1, 3 for Tag. The literal is split after
  // \x05 because the F of Form1 is a hex digit and would be read as part of the escape.
  auto form = [](char tag) {
    return "TPF0\x06TForm1\x05"
           "Form1\x03Tag\x02"s +
           tag + "\x00\x00"s;
  };
  // The extensions differ in letter case on purpose: both files must be recognised as forms.
  const std::string a = dir.Write("a.dfm", form('\x01')), b = dir.Write("b.DFM", form('\x02'));
  RunResult r = RunReport(a, b);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find(kSep + "L2\t  Tag = 1\n\nR2\t  Tag = 2\n"), std::string::npos) << r.out;
  EXPECT_TRUE(prompt.Asked().empty());

  // The first 21 bytes are 4 of signature, then 7, 6 and 4 for the names with their lengths. The
  // data so ends right after "Tag", at offset 21, which is the offset the warning must give.
  const std::string broken = dir.Write("c.dfm", form('\x02').substr(0, 21));
  r = RunReport(a, broken);
  // The broken file is still compared, so the code is 1 for differences and not 2.
  EXPECT_EQ(r.rc, 1);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Warning);
  EXPECT_NE(prompt.Asked()[0].text.find(broken + " cannot be read at offset 21"), std::string::npos)
      << prompt.Asked()[0].text;
}

}  // namespace
}  // namespace qv
