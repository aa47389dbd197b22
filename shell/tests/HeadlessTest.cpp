// The program run as a command, the way scripts use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

struct RunResult {
  // The exit status, or -1 when the shell itself did not end normally.
  int code;
  std::string out, err;
};

// Runs the built program through the shell with its configuration folder set for that one command.
// `args` goes into the command line as it is, so callers put single quotes round their paths.
RunResult Quorva(const std::string& args, const std::string& configDir) {
  test::TempDir tmp;
  std::string cmd = "QUORVA_CONFIG_DIR='" + configDir + "' '" + test::InBuildTree("quorva") + "' " + args +
                    " >'" + (tmp / "out") + "' 2>'" + (tmp / "err") + "'";
  int status = std::system(cmd.c_str());
  // The output files are read while the result is being built, before `tmp` goes out of scope and
  // its folder with it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileBytes(tmp / "out"),
          test::ReadFileBytes(tmp / "err")};
}

// Each test gets a new pair of folders, so a configuration seeded or written by one never reaches
// another.
class HeadlessTest : public ::testing::Test {
 protected:
  test::TempDir cfg;
  test::TempDir dir;
};

// Exit code 0 means equal, 1 different and 2 trouble. The second pair differs only in its line
// ends and still does not match; the third case has the option in capitals and after a file name.
TEST_F(HeadlessTest, QuickCompareAnswersLikeCmp) {
  std::string a = dir.Write("a.txt", "one\ntwo\n");
  std::string b = dir.Write("b.txt", "one\ntwo\n");
  std::string c = dir.Write("c.txt", "one\r\ntwo\r\n");
  struct Case {
    std::string args;
    int code;
    const char* out;
  } cases[] = {
      {"--quick '" + a + "' '" + b + "'", 0, "Files are identical\n"},
      {"--quick '" + a + "' '" + c + "'", 1, "Files DO NOT match\n"},
      {"'" + a + "' --QUICK '" + dir / "missing" + "'", 2, "Quick compare failed\n"},
  };
  for (const auto& t : cases) {
    RunResult r = Quorva(t.args, cfg.path());
    EXPECT_EQ(r.code, t.code) << t.args;
    EXPECT_EQ(r.out, t.out) << t.args;
  }
  // The verdict goes to standard output, the reason for a failure to standard error.
  RunResult missing = Quorva("--quick '" + a + "' '" + dir / "missing" + "'", cfg.path());
  EXPECT_NE(missing.err.find("Can't open " + dir / "missing"), std::string::npos) << missing.err;
}

// The same two files, alike but for their line ends, give 1 under the default rules and 0 under
// the named set, so the option alone makes the difference. The set is stored as "Text" and asked
// for as "text".
TEST_F(HeadlessTest, RulesOptionSelectsANamedSet) {
  std::string a = dir.Write("a.txt", "one\ntwo\n");
  std::string c = dir.Write("c.txt", "one\r\ntwo\r\n");
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f30;t8\nText=f8030;t8\n");
  EXPECT_EQ(Quorva("--quick '" + a + "' '" + c + "'", cfg.path()).code, 1);
  EXPECT_EQ(Quorva("--quick --rules=text '" + a + "' '" + c + "'", cfg.path()).code, 0);
  RunResult unknown = Quorva("--quick --rules=Nope '" + a + "' '" + c + "'", cfg.path());
  // An unknown set is an error, not a silent return to the default rules.
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("Nope"), std::string::npos);
}

TEST_F(HeadlessTest, StartUpSeedsTheConfiguration) {
  std::string a = dir.Write("a", "x");
  ASSERT_EQ(Quorva("--quick '" + a + "' '" + a + "'", cfg.path()).code, 0);
  std::string ini = test::ReadFileBytes(cfg / "QUORVA32.INI");
  // rfind from position 0 can match only at the start, so this is a prefix test: [Rules] has to be
  // the first section and <default> its first key.
  EXPECT_EQ(ini.rfind("[Rules]\n<default>=f30;t8;s1F40A00;mE\nPascal=", 0), 0u) << ini;
}

// The report without its second line, which holds the date and time of the run.
std::string WithoutDate(const std::string& report) {
  size_t a = report.find('\n');
  // `a` and `b` are the ends of the first and second lines. A missing first end is passed on,
  // since npos + 1 wraps to 0 and would search from the start again. "A\nB\nC" becomes "A\nC"; a
  // report without a second line end is returned whole.
  size_t b = a == std::string::npos ? a : report.find('\n', a + 1);
  return b == std::string::npos ? report : report.substr(0, a + 1) + report.substr(b + 1);
}

TEST_F(HeadlessTest, DifferencesReport) {
  std::string a = dir.Write("a.txt", "one\ntwo\nthree\n");
  std::string b = dir.Write("b.txt", "one\nTWO\nthree\nfour\n");
  RunResult r = Quorva("--report=differences '" + a + "' '" + b + "'", cfg.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(WithoutDate(r.out),
            "Comparison of " + a + " and " + b + "\n\n"
            "-----------------------------------------------------\n"
            "L2\ttwo\n\nR2\tTWO\n"
            "-----------------------------------------------------\n"
            "R4\tfour\n");
  // Case is a minor difference under the default rules.
  RunResult major = Quorva("--report=differences --major-only --no-line-numbers '" + a + "' '" + b + "'",
                           cfg.path());
  // Still 1, because the added fourth line is a major difference even with the change of case left
  // out.
  EXPECT_EQ(major.code, 1);
  EXPECT_EQ(major.out.find("TWO"), std::string::npos) << major.out;
  EXPECT_NE(major.out.find("four"), std::string::npos) << major.out;
  EXPECT_EQ(Quorva("--report=differences '" + a + "' '" + a + "'", cfg.path()).code, 0);
  EXPECT_EQ(Quorva("--report=differences '" + a + "' '" + dir / "missing" + "'", cfg.path()).code, 2);
  // A row limit that is not a number is refused with the code for errors.
  EXPECT_EQ(Quorva("--report=differences --maxrows=x '" + a + "' '" + b + "'", cfg.path()).code, 2);
}

TEST_F(HeadlessTest, FolderReportOfTwoFoldersOrASession) {
  dir.Write("l/same.txt", "s");
  dir.Write("r/same.txt", "s");
  dir.Write("l/only.txt", "o");
  std::string l = dir / "l", r = dir / "r";
  // Equal times, so the pair matches.
  ASSERT_EQ(std::system(("touch -r '" + l + "/same.txt' '" + r + "/same.txt'").c_str()), 0);
  RunResult all = Quorva("--report=folders '" + l + "' '" + r + "'", cfg.path());
  EXPECT_EQ(all.code, 1) << all.err;
  EXPECT_NE(all.out.find("only.txt"), std::string::npos) << all.out;
  RunResult matches = Quorva("--report=folders --filter=2 '" + l + "' '" + r + "'", cfg.path());
  // This filter leaves out the file that exists on one side only.
  EXPECT_EQ(matches.out.find("only.txt"), std::string::npos) << matches.out;

  auto stored = [](std::string p) {  // a session line writes "/" of a path as "\"
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  };
  // A session line separates its parts with "/", which is why the paths inside it are written with
  // "\" instead.
  test::WriteFileBytes(cfg / "QUORVA32.INI",
                       "[Sessions]\nMine=" + stored(l) + "/" + stored(r) + "/same.txt\n");
  RunResult session = Quorva("--report=folders mine", cfg.path());
  // The code is 0 although the folders differ: the session's last part names same.txt, so only.txt
  // does not count. The name is found in spite of its case.
  EXPECT_EQ(session.code, 0) << session.out << session.err;
  EXPECT_EQ(Quorva("--report=folders '" + l + "' '" + dir / "gone" + "'", cfg.path()).code, 2);
  EXPECT_EQ(Quorva("--report=folders --filter=9 '" + l + "' '" + r + "'", cfg.path()).code, 2);
}

TEST_F(HeadlessTest, HelpAndVersion) {
  RunResult help = Quorva("--help", cfg.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--quick"), std::string::npos);
  RunResult version = Quorva("--version", cfg.path());
  EXPECT_EQ(version.code, 0);
  // Only the start is compared, so the version number may change freely.
  EXPECT_EQ(version.out.rfind("Quorva Compare ", 0), 0u);
}

TEST_F(HeadlessTest, UnwritableConfigurationIsReported) {
  std::string blocker = dir.Write("blocker", "x");
  std::string a = dir.Write("a", "x");
  // A regular file stands where the configuration folder should be. The files compared are
  // identical, so the 2 can come only from the failed write of the configuration.
  RunResult r = Quorva("--quick '" + a + "' '" + a + "'", blocker);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Unable to write to " + blocker + "/QUORVA32.INI"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qv
