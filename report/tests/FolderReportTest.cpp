// The folder report as text: golden outputs on small trees, the name column,
// markers, attributes, filters and the exit codes of the headless report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

#include "folders/tests/FolderTestSupport.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "report/core/FolderReport.h"
#include "report/core/VXReport.h"
#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::TempDir;

// 31 December 1998 12:30:30 UTC.
constexpr int64_t kT = 915107430;

// Runs the program with C.UTF-8 regional settings in UTC; gives what it
// wrote (both streams) followed by "rc=" and its exit status. A run that
// does not end within half a minute is stopped (status 124).
std::string RunQuorva(const std::string& args, const std::string& configDir = {}) {
  const std::string config = configDir.empty() ? "" : "QUORVA_CONFIG_DIR='" + configDir + "' ";
  // A stack of 1 GiB, as a sanitizer build's walk of a very deep tree needs.
  const std::string cmd = "ulimit -s 1048576 2>/dev/null; " + config +
                          "TZ=UTC LC_ALL=C.UTF-8 timeout 30 '" + test::InBuildTree("quorva") + "' " +
                          args + " 2>&1; echo rc=$?";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string got;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  pclose(p);
  return got;
}

// Gives each test two fresh base folders, a fixed time zone and regional settings, and helpers to
// fill the folders and run the report in this process.
class FolderReport : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ, so that file times come out in UTC.
    tzset();
    platform::SetRegionalSettings(platform::RegionalSettings{});  // M/d/yy h:mm:ss AMPM
  }
  // The regional settings belong to the whole process and would otherwise reach later tests.
  void TearDown() override { platform::ResetRegionalSettings(); }

  FolderReportRequest Request() {
    FolderReportRequest rq;
    rq.left = l.path();
    rq.right = r.path();
    // A fixed moment of the report: 16:05:06 on 3 February 2001 appears in the heading as "2/3/01
    // 4:05:06 PM".
    platform::CalendarToFileTime({2001, 2, 3, 16, 5, 6, 0}, rq.now);
    return rq;
  }
  std::string Run(const FolderReportRequest& rq, int& rc) {
    std::ostringstream out, err;
    rc = RunFolderReport(rq, out, err);
    // Messages follow the report in one string, so comparing it whole also shows that nothing
    // unexpected was written to either stream.
    return out.str() + err.str();
  }
  void File(TempDir& d, const std::string& name, const std::string& bytes, int64_t t) {
    d.Write(name, bytes);
    // Must come after the write, which sets the modification time to the present.
    test::SetMTime(d / name, t);
  }

  TempDir l, r;
  test::TScriptedPrompt prompt;
};

TEST_F(FolderReport, GoldenTreeWithEveryMarker) {
  File(l, "Alpha.txt", "0123456789", kT);
  File(r, "Alpha.txt", "0123456789", kT);
  File(l, "BETA.TXT", "b", kT + 3600);
  File(r, "BETA.TXT", "b", kT);
  File(l, "gamma", "12", kT);
  File(r, "gamma", "123", kT);
  File(r, "docs/readme", "hello", kT + 11 * 3600 + 29 * 60 + 7);
  l.MakeDir("docs");
  File(l, "lonly.dat", "", kT);
  FolderReportRequest rq = Request();
  rq.filters = {"*.*", "-*.bak"};
  int rc = -1;
  const std::string got = Run(rq, rc);
  const std::string blank47(47, ' ');
  const std::string expected = "Directory Comparison of " + l.path() + " and " + r.path() +
                               "\n"
                               "2/3/01 4:05:06 PM\n"
                               "Filters:  *.*  -*.bak\n"
                               "\n"
                               "docs              <DIR>                           docs              "
                               "<DIR>                        \n" +
                               blank47 +
                               "<<   readme          5       12/31/98 23:59:37 pm \n"
                               "Alpha.txt         10      12/31/98 12:30:30 pm =  Alpha.txt         10  "
                               "    12/31/98 12:30:30 pm \n"
                               "BETA.TXT          1       12/31/98 13:30:30 pm >> BETA.TXT          1   "
                               "    12/31/98 12:30:30 pm \n"
                               "gamma             2       12/31/98 12:30:30 pm <> gamma             3   "
                               "    12/31/98 12:30:30 pm \n"
                               "lonly.dat         0       12/31/98 12:30:30 pm >> \n";
  EXPECT_EQ(got, expected);
  EXPECT_EQ(rc, 1);
}

// A folder a folder mask leaves out is not reported and does not make the
// comparison differ.
TEST_F(FolderReport, FoldersLeftOutAreNotReportedNorCompared) {
  File(l, "a", "1", kT);
  File(r, "a", "1", kT);
  File(l, "node_modules/x/y.js", "1", kT);
  File(r, "node_modules/x/y.js", "22", kT);
  File(l, "obj/z.o", "1", kT);
  FolderReportRequest rq = Request();
  rq.filters = {"*.*", "-node_modules/", "-OBJ/"};
  int rc = -1;
  const std::string got = Run(rq, rc);
  EXPECT_EQ(got.find("node_modules", got.find("node_modules") + 1), std::string::npos) << got;
  EXPECT_EQ(got.find("y.js"), std::string::npos) << got;
  EXPECT_EQ(got.find("obj "), std::string::npos) << got;
  EXPECT_NE(got.find("Filters:  *.*  -node_modules/  -OBJ/\n"), std::string::npos) << got;
  EXPECT_EQ(rc, 0);
}

TEST_F(FolderReport, NameColumnGrowsToThirtyAndCutsLongerNames) {
  const std::string longName = "a-very-long-file-name-indeed-0123456789.txt";  // 43 letters
  File(l, longName, "x", kT);
  File(r, longName, "x", kT);
  File(l, "sub/twenty-letters-ok", "x", kT);
  File(r, "sub/twenty-letters-ok", "x", kT);
  int rc = -1;
  std::string got = Run(Request(), rc);
  std::istringstream in(got);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  // Four heading lines, then sub, the file in it and the long name.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4],
            "sub                           <DIR>                           "
            "sub                           <DIR>                        ");
  EXPECT_EQ(lines[5].substr(0, 30), "  twenty-letters-ok           ");
  // The first 29 letters run up to the last hyphen, so the cut at 30 keeps just the first digit.
  EXPECT_EQ(lines[6].substr(0, 30), "a-very-long-file-name-indeed-0");
  // Two sides of 30 + 29 and three characters for the marker between them: 121.
  EXPECT_EQ(lines[6].size(), 2u * (30 + 29) + 3);
  EXPECT_EQ(rc, 0);
}

// Sizes and dates are never cut nor run together: past 8 digits the size
// column grows for every row and keeps one blank before the date, and a
// locale's longer date (the United States' four-digit year) widens its
// column as well, so the marker and the right side stay in line.
TEST_F(FolderReport, LongSizesAndDatesKeepTheirColumnsApart) {
  File(l, "big8", "", kT);
  File(r, "big8", "", kT);
  File(l, "big10", "", kT);
  for (const auto& [path, size] : {std::pair{l / "big8", 12345678}, std::pair{r / "big8", 12345678},
                                   std::pair{l / "big10", 1234567890}}) {
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    test::SetMTime(path, kT);
  }
  l.MakeDir("sub");
  r.MakeDir("sub");
  platform::RegionalSettings us;
  us.shortDate = "MM/dd/yyyy";
  us.longTime = "hh:mm:ss AMPM";
  struct Case {
    platform::RegionalSettings settings;
    std::string date;  // with its one blank
  } cases[] = {{platform::RegionalSettings{}, "12/31/98 12:30:30 pm "}, {us, "12/31/1998 12:30:30 pm "}};
  for (const Case& c : cases) {
    platform::SetRegionalSettings(c.settings);
    int rc = -1;
    const std::string got = Run(Request(), rc);
    const std::string dir = "<DIR>" + std::string(11 + c.date.size() - 5, ' ');
    EXPECT_EQ(got.substr(got.find("\n\n") + 2),
              "sub               " + dir + "   sub               " + dir + "\n" +
                  "big10             1234567890 " + c.date + ">> \n" + "big8              12345678   " +
                  c.date + "=  big8              12345678   " + c.date + "\n")
        << c.date;
    EXPECT_EQ(rc, 1);
  }
}

TEST_F(FolderReport, HiddenAndSystemLettersAndRightOnlyRows) {
  File(l, ".conf", "x", kT);
  File(r, ".conf", "x", kT);
  File(r, "ZZ", "1", kT);
  FolderReportRequest rq = Request();
  rq.showHidden = true;
  int rc = -1;
  std::string got = Run(rq, rc);
  EXPECT_NE(got.find("\n.conf  (h)        1       12/31/98 12:30:30 pm =  .conf  (h)        1 "),
            std::string::npos)
      << got;
  EXPECT_NE(
      got.find("\n" + std::string(47, ' ') + "<< ZZ                1       12/31/98 12:30:30 pm \n"),
      std::string::npos)
      << got;
}

TEST_F(FolderReport, LineBreaksInNamesDoNotSplitReportLines) {
  File(l, "two\nlines", "x", kT);
  int rc = -1;
  std::string got = Run(Request(), rc);
  EXPECT_NE(got.find("\ntwo?lines "), std::string::npos) << got;
  // The second half of the name must not begin a line of its own.
  EXPECT_EQ(got.find("\nlines"), std::string::npos) << got;
}

// Names as the file system keeps them: no case is made up, and two names
// that differ only in case stay two names.
TEST_F(FolderReport, NamesAreShownAsStored) {
  File(l, "README.TXT", "r", kT);
  File(r, "README.TXT", "r", kT);
  l.MakeDir("Dir");
  l.MakeDir("DIR");
  int rc = -1;
  std::string got = Run(Request(), rc);
  EXPECT_NE(got.find("\nDIR   "), std::string::npos) << got;
  EXPECT_NE(got.find("\nDir   "), std::string::npos) << got;
  EXPECT_NE(got.find("\nREADME.TXT   "), std::string::npos) << got;
  EXPECT_NE(got.find("=  README.TXT   "), std::string::npos) << got;
  EXPECT_EQ(rc, 1);
}

// Hidden entries the report does not list still count: the exit code is that
// of the whole comparison, and standard error says how many hidden pairs
// differ.
TEST_F(FolderReport, HiddenEntriesCountWhetherListedOrNot) {
  File(l, "same", "1", kT);
  File(r, "same", "1", kT);
  File(l, ".gitignore", "a", kT);
  File(r, ".gitignore", "b", kT + 60);
  File(l, ".git/HEAD", "x", kT);  // a hidden folder on the left only
  File(l, ".git/refs/main", "x", kT);
  File(l, ".same", "1", kT);
  File(r, ".same", "1", kT);
  struct Case {
    bool showHidden;
    const char* stderrLine;  // empty: none
  } cases[] = {
      {false, "quorva: 5 hidden pairs differ (not listed; --hidden lists them)\n"},
      {true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.showHidden);
    FolderReportRequest rq = Request();
    rq.showHidden = c.showHidden;
    std::ostringstream out, err;
    EXPECT_EQ(RunFolderReport(rq, out, err), 1);
    EXPECT_EQ(err.str(), c.stderrLine);
    const std::string text = out.str();
    for (const char* name : {".gitignore", ".git ", "HEAD", "main", ".same"})
      EXPECT_EQ(text.find(name) != std::string::npos, c.showHidden) << name << "\n" << text;
    EXPECT_NE(text.find("\nsame "), std::string::npos) << text;
  }
  // Only a hidden pair that matches: nothing to tell.
  TempDir a, b;
  File(a, ".x", "1", kT);
  File(b, ".x", "1", kT);
  FolderReportRequest rq = Request();
  rq.left = a.path();
  rq.right = b.path();
  std::ostringstream out, err;
  EXPECT_EQ(RunFolderReport(rq, out, err), 0);
  EXPECT_EQ(err.str(), "");
}

// The printed report's pages, kept by a PDF writer that writes nothing.
std::string gPrintedPage;
std::string KeepFirstPage(TVXReport& report, const std::string&) {
  gPrintedPage = report.PageRecords(1);
  return {};
}

// A tab or line break in a base folder's name shows as "?" in the headings,
// as in the rows: raw, it would break the text heading's line and split the
// printed heading's one base into two columns.
TEST_F(FolderReport, ControlCharactersInBaseFoldersShowAsQuestionMarksInTheHeadings) {
  TempDir top;
  FolderReportRequest rq = Request();
  rq.left = top.MakeDir("tab\there");
  rq.right = top.MakeDir("line\nbreak");
  rq.filters = {"*.\tx"};
  const std::string shownL = top / "tab?here", shownR = top / "line?break";
  int rc = -1;
  const std::string got = Run(rq, rc);
  EXPECT_EQ(got, "Directory Comparison of " + shownL + " and " + shownR +
                     "\n2/3/01 4:05:06 PM\nFilters:  *.?x\n\n");
  EXPECT_EQ(rc, 0);

  TPdfOutput pdf{"unused.pdf", &KeepFirstPage};
  std::ostringstream out, err;
  EXPECT_EQ(RunFolderReport(rq, out, err, &pdf), 0) << err.str();
  EXPECT_NE(gPrintedPage.find(std::string("\x01") + shownL + "\t" + shownR + '\0'), std::string::npos);
  EXPECT_NE(gPrintedPage.find("\tFilters:  *.?x"), std::string::npos);
}

struct ExitCase {
  int filter;
  int rc;
  size_t rows;
};

// The filter picks the rows; the exit code is that of the whole comparison.
TEST_F(FolderReport, DisplayFilterDecidesRowsNotExitCode) {
  File(l, "same", "1", kT);
  File(r, "same", "1", kT);
  File(l, "newer", "1", kT + 10);
  File(r, "newer", "1", kT);
  File(l, "orphan", "1", kT);
  const ExitCase cases[] = {{-1, 1, 3}, {2, 1, 1}, {7, 1, 1}, {5, 1, 1}, {6, 1, 0}};
  for (const auto& c : cases) {
    FolderReportRequest rq = Request();
    rq.displayFilter = DisplayFilterOf(c.filter);
    int rc = -1;
    std::string got = Run(rq, rc);
    size_t lines = static_cast<size_t>(std::count(got.begin(), got.end(), '\n'));
    EXPECT_EQ(lines, 4 + c.rows) << c.filter << "\n" << got;
    EXPECT_EQ(rc, c.rc) << c.filter;
  }
}

TEST_F(FolderReport, MissingBaseFolderIsTrouble) {
  FolderReportRequest rq = Request();
  rq.right = r / "missing";
  int rc = -1;
  std::string got = Run(rq, rc);
  EXPECT_EQ(rc, 2);
  // The message is all there is: no heading is written before the folders are checked.
  EXPECT_EQ(got, "quorva: folder not found: " + (r / "missing") + "\n");
}

TEST_F(FolderReport, EmptyFoldersGiveOnlyTheHeading) {
  FolderReportRequest rq = Request();
  int rc = -1;
  std::string got = Run(rq, rc);
  // Without filters the line ends right after the colon.
  EXPECT_EQ(got, "Directory Comparison of " + l.path() + " and " + r.path() +
                     "\n2/3/01 4:05:06 PM\nFilters:\n\n");
  EXPECT_EQ(rc, 0);
}

// The program itself, as a script would run it: C.UTF-8 regional settings
// (MM/dd/yy and a 24-hour time without a marker) and UTC.
TEST_F(FolderReport, CommandLineReportOfTwoFolders) {
  test::ScopedConfigDir config;
  File(l, "same.txt", "abc", kT);
  File(r, "same.txt", "abc", kT);
  File(l, "Sub/only-left", "12345", kT + 61);
  File(r, "RIGHT.DOC", "", kT);
  std::string got = RunQuorva("--report=folders '" + l.path() + "' '" + r.path() + "'");
  // The second line is the moment of the run.
  size_t a = got.find('\n'), b = got.find('\n', a + 1);
  ASSERT_NE(b, std::string::npos) << got;
  got.erase(a + 1, b - a);
  const std::string expected = "Directory Comparison of " + l.path() + " and " + r.path() +
                               "\n"
                               "Filters:  *.*\n"
                               "\n"
                               "Sub               <DIR>                           \n"
                               "  only-left       5       12/31/98 12:31:31    >> \n" +
                               std::string(47, ' ') +
                               "<< RIGHT.DOC         0       12/31/98 12:30:30    \n"
                               "same.txt          3       12/31/98 12:30:30    =  same.txt          3   "
                               "    12/31/98 12:30:30    \n"
                               "rc=1\n";
  EXPECT_EQ(got, expected);
}

TEST_F(FolderReport, CommandLineReportEndsWhenOneBaseLiesInsideTheOther) {
  test::ScopedConfigDir config;
  File(l, "a.txt", "a", kT);
  File(l, "backup/a.txt", "a", kT);
  // The link reaches backup by a path that does not begin with the left base, so comparing the two
  // path texts alone would not show that one lies inside the other.
  ASSERT_EQ(symlink((l / "backup").c_str(), (r / "link").c_str()), 0);
  for (const auto& [left, right] :
       std::vector<std::pair<std::string, std::string>>{{l.path(), l / "backup"},
                                                        {l / "backup", l.path()},
                                                        {l.path(), r / "link"},
                                                        {l.path(), l.path()}}) {
    SCOPED_TRACE(left + " " + right);
    std::string got = RunQuorva("--report=folders '" + left + "' '" + right + "'");
    // Only the last pair compares a folder with itself and must come out equal.
    const bool same = left == right;
    EXPECT_NE(got.find(same ? "rc=0" : "rc=1"), std::string::npos) << got;
    EXPECT_NE(got.find("backup"), std::string::npos) << got;
  }
}

// A link back up the tree on one side is not opened, but the real folder of
// that name on the other side is: its files are one-sided.
TEST_F(FolderReport, CommandLineReportOpensTheRealFolderBesideALoop) {
  test::ScopedConfigDir config;
  ASSERT_EQ(symlink(".", (l / "loop").c_str()), 0);
  File(r, "loop/l.txt", "l", kT);
  for (const auto& [left, right] :
       std::vector<std::pair<std::string, std::string>>{{l.path(), r.path()}, {r.path(), l.path()}}) {
    std::string got = RunQuorva("--report=folders '" + left + "' '" + right + "'");
    EXPECT_NE(got.find("  l.txt "), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.size() - 5), "rc=1\n") << got;
  }
}

// Paths far longer than the system's limit: 500 folders of 20 letters on
// both sides, with the one difference at the bottom.
TEST_F(FolderReport, CommandLineReportReachesTheBottomOfADeepTree) {
  test::ScopedConfigDir config;
  const std::string name(20, 'n');
  const std::string ldeep = test::MakeDeepFolders(l.path(), 500, name);
  const std::string rdeep = test::MakeDeepFolders(r.path(), 500, name);
  // File() joins the name to the base folder itself, so the base and its slash are cut off the
  // front.
  File(l, ldeep.substr(l.path().size() + 1) + "/bottom.txt", "left", kT);
  File(r, rdeep.substr(r.path().size() + 1) + "/bottom.txt", "right!", kT);
  std::string got = RunQuorva("--report=folders '" + l.path() + "' '" + r.path() + "'");
  // The name column is all indentation that deep; the sizes tell the line.
  const size_t rc = got.rfind("rc=");
  // The inner search finds the line end just before "rc=", the outer one the line end before that;
  // between them lies the last row.
  const size_t last = got.rfind('\n', got.rfind('\n', rc - 1) - 1);
  const std::string bottom = got.substr(last + 1, rc - last - 1);
  EXPECT_NE(bottom.find("4       12/31/98"), std::string::npos) << bottom;
  EXPECT_NE(bottom.find("6       12/31/98"), std::string::npos) << bottom;

  // Contents compared that deep: files of one size that differ.
  File(l, ldeep.substr(l.path().size() + 1) + "/bottom.txt", "left", kT);
  // Now both files have four bytes and the same time, so only reading them can tell them apart.
  File(r, rdeep.substr(r.path().size() + 1) + "/bottom.txt", "righ", kT);
  FolderReportRequest rq = Request();
  rq.criteria.SetCheckContents(true);
  int code = -1;
  std::string text = Run(rq, code);
  EXPECT_EQ(code, 1);
  // Starts the search before the final line end, which would otherwise be found itself and leave
  // an empty line.
  const std::string line = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_NE(line.find("4       12/31/98 12:30:30 pm <> "), std::string::npos) << line;
  // An unreadable file that deep would have raised a message; none may appear.
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
  // This is the first run's exit status. Comparing the last five bytes whole rules out a longer
  // status such as the 124 of a stopped run.
  EXPECT_EQ(got.substr(got.size() - 5), "rc=1\n");
}

// A snapshot of 20,000 nested folders with one file at the bottom: the
// report reaches the bottom and answers for it (bench/deep_tree.sh times
// such trees).
std::string DeepSnapshot(int depth, const std::string& bottomSum) {
  auto name = [](const std::string& n) { return std::string{static_cast<char>(n.size()), '\0'} + n; };
  std::string bytes = "\1" + name("/deep");
  for (int i = 0; i < depth; ++i) bytes += "\1" + name("d");
  bytes += "\2" + name("f.txt") + std::string("\6\0\0\0", 4) + std::string(8, '\0') +
           std::string("\x20\0\0\0", 4) + bottomSum;
  return bytes + std::string(static_cast<size_t>(depth) + 1, '\3');
}

TEST_F(FolderReport, TwentyThousandLevelsReportToTheBottom) {
  constexpr int kDepth = 20000;
  TempDir cfg;
  const std::string a = l.Write("a.snp", DeepSnapshot(kDepth, "sum1"));
  const std::string b = l.Write("b.snp", DeepSnapshot(kDepth, "sum2"));
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f1400\n");  // contents only
  for (const std::string& right : {a, b}) {
    const std::string got = RunQuorva("--report=folders '" + a + "' '" + right + "'", cfg.path());
    ASSERT_EQ(got.substr(got.size() - 5), right == a ? "rc=0\n" : "rc=1\n");
    size_t rows = 0;
    for (size_t at = got.find("<DIR>"); at != std::string::npos; at = got.find("<DIR>", at + 1)) ++rows;
    EXPECT_EQ(rows, 2u * kDepth);
    // These are snapshots as older versions wrote them: the contents are
    // compared by the weak checksum, and the command says so.
    const std::string notice = "quorva: the snapshot " + a + " holds no strong digests";
    ASSERT_NE(got.find(notice), std::string::npos) << got.substr(got.size() - 300);
    // The file's row last, its name indented out of its column, marked as
    // the same or not.
    const size_t end = got.find(notice) - 1;  // the last row's line end
    const size_t start = got.rfind('\n', end - 1) + 1;
    const std::string last = got.substr(start, end - start);
    EXPECT_EQ(last.rfind(std::string(30, ' ') + "6 ", 0), 0u) << last;
    EXPECT_NE(last.find(right == a ? "=" : "<>"), std::string::npos) << last;
  }
}

}  // namespace
}  // namespace qv
