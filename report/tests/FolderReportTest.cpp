// The folder report as text: golden outputs on small trees, the name column,
// markers, attributes, filters and the exit codes of the headless report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <sstream>

#include "folders/tests/FolderTestSupport.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "report/core/FolderReport.h"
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
  const std::string cmd = config + "TZ=UTC LC_ALL=C.UTF-8 timeout 30 '" + test::InBuildTree("quorva") +
                          "' " + args + " 2>&1; echo rc=$?";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string got;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  pclose(p);
  return got;
}

class FolderReport : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::SetRegionalSettings(platform::RegionalSettings{});  // M/d/yy h:mm:ss AMPM
  }
  void TearDown() override { platform::ResetRegionalSettings(); }

  FolderReportRequest Request() {
    FolderReportRequest rq;
    rq.left = l.path();
    rq.right = r.path();
    platform::CalendarToFileTime({2001, 2, 3, 16, 5, 6, 0}, rq.now);
    return rq;
  }
  std::string Run(const FolderReportRequest& rq, int& rc) {
    std::ostringstream out, err;
    rc = RunFolderReport(rq, out, err);
    return out.str() + err.str();
  }
  void File(TempDir& d, const std::string& name, const std::string& bytes, int64_t t) {
    d.Write(name, bytes);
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
                               "Beta.txt          1       12/31/98 13:30:30 pm >> Beta.txt          1   "
                               "    12/31/98 12:30:30 pm \n"
                               "gamma             2       12/31/98 12:30:30 pm <> gamma             3   "
                               "    12/31/98 12:30:30 pm \n"
                               "lonly.dat         0       12/31/98 12:30:30 pm >> \n";
  EXPECT_EQ(got, expected);
  EXPECT_EQ(rc, 1);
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
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4],
            "sub                           <DIR>                           "
            "sub                           <DIR>                        ");
  EXPECT_EQ(lines[5].substr(0, 30), "  twenty-letters-ok           ");
  EXPECT_EQ(lines[6].substr(0, 30), "a-very-long-file-name-indeed-0");
  EXPECT_EQ(lines[6].size(), 2u * (30 + 29) + 3);
  EXPECT_EQ(rc, 0);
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
      got.find("\n" + std::string(47, ' ') + "<< Zz                1       12/31/98 12:30:30 pm \n"),
      std::string::npos)
      << got;
}

TEST_F(FolderReport, LineBreaksInNamesDoNotSplitReportLines) {
  File(l, "two\nlines", "x", kT);
  int rc = -1;
  std::string got = Run(Request(), rc);
  EXPECT_NE(got.find("\ntwo?lines "), std::string::npos) << got;
  EXPECT_EQ(got.find("\nlines"), std::string::npos) << got;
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
    rq.displayFilter = c.filter;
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
  EXPECT_EQ(got, "quorva: folder not found: " + (r / "missing") + "\n");
}

TEST_F(FolderReport, EmptyFoldersGiveOnlyTheHeading) {
  FolderReportRequest rq = Request();
  int rc = -1;
  std::string got = Run(rq, rc);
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
                               "<< Right.doc         0       12/31/98 12:30:30    \n"
                               "same.txt          3       12/31/98 12:30:30    =  same.txt          3   "
                               "    12/31/98 12:30:30    \n"
                               "rc=1\n";
  EXPECT_EQ(got, expected);
}

TEST_F(FolderReport, CommandLineReportEndsWhenOneBaseLiesInsideTheOther) {
  test::ScopedConfigDir config;
  File(l, "a.txt", "a", kT);
  File(l, "backup/a.txt", "a", kT);
  ASSERT_EQ(symlink((l / "backup").c_str(), (r / "link").c_str()), 0);
  for (const auto& [left, right] :
       std::vector<std::pair<std::string, std::string>>{{l.path(), l / "backup"},
                                                        {l / "backup", l.path()},
                                                        {l.path(), r / "link"},
                                                        {l.path(), l.path()}}) {
    SCOPED_TRACE(left + " " + right);
    std::string got = RunQuorva("--report=folders '" + left + "' '" + right + "'");
    const bool same = left == right;
    EXPECT_NE(got.find(same ? "rc=0" : "rc=1"), std::string::npos) << got;
    EXPECT_NE(got.find("backup"), std::string::npos) << got;
  }
}

// Paths far longer than the system's limit: 500 folders of 20 letters on
// both sides, with the one difference at the bottom.
TEST_F(FolderReport, CommandLineReportReachesTheBottomOfADeepTree) {
  test::ScopedConfigDir config;
  const std::string name(20, 'n');
  const std::string ldeep = test::MakeDeepFolders(l.path(), 500, name);
  const std::string rdeep = test::MakeDeepFolders(r.path(), 500, name);
  File(l, ldeep.substr(l.path().size() + 1) + "/bottom.txt", "left", kT);
  File(r, rdeep.substr(r.path().size() + 1) + "/bottom.txt", "right!", kT);
  std::string got = RunQuorva("--report=folders '" + l.path() + "' '" + r.path() + "'");
  // The name column is all indentation that deep; the sizes tell the line.
  const size_t rc = got.rfind("rc=");
  const size_t last = got.rfind('\n', got.rfind('\n', rc - 1) - 1);
  const std::string bottom = got.substr(last + 1, rc - last - 1);
  EXPECT_NE(bottom.find("4       12/31/98"), std::string::npos) << bottom;
  EXPECT_NE(bottom.find("6       12/31/98"), std::string::npos) << bottom;

  // Contents compared that deep: files of one size that differ.
  File(l, ldeep.substr(l.path().size() + 1) + "/bottom.txt", "left", kT);
  File(r, rdeep.substr(r.path().size() + 1) + "/bottom.txt", "righ", kT);
  FolderReportRequest rq = Request();
  rq.criteria.SetCheckContents(true);
  int code = -1;
  std::string text = Run(rq, code);
  EXPECT_EQ(code, 1);
  const std::string line = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_NE(line.find("4       12/31/98 12:30:30 pm <> "), std::string::npos) << line;
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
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
