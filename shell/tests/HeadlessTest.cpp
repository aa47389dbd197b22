// The program run as a command, the way scripts use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

struct RunResult {
  int code;
  std::string out, err;
};

RunResult Quorva(const std::string& args, const std::string& configDir) {
  test::TempDir tmp;
  std::string cmd = "QUORVA_CONFIG_DIR='" + configDir + "' '" + QUORVA_BINARY + "' " + args +
                    " >'" + (tmp / "out") + "' 2>'" + (tmp / "err") + "'";
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFileBytes(tmp / "out"),
          test::ReadFileBytes(tmp / "err")};
}

class HeadlessTest : public ::testing::Test {
 protected:
  test::TempDir cfg;
  test::TempDir dir;
};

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
  RunResult missing = Quorva("--quick '" + a + "' '" + dir / "missing" + "'", cfg.path());
  EXPECT_NE(missing.err.find("Can't open " + dir / "missing"), std::string::npos) << missing.err;
}

TEST_F(HeadlessTest, RulesOptionSelectsANamedSet) {
  std::string a = dir.Write("a.txt", "one\ntwo\n");
  std::string c = dir.Write("c.txt", "one\r\ntwo\r\n");
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f30;t8\nText=f8030;t8\n");
  EXPECT_EQ(Quorva("--quick '" + a + "' '" + c + "'", cfg.path()).code, 1);
  EXPECT_EQ(Quorva("--quick --rules=text '" + a + "' '" + c + "'", cfg.path()).code, 0);
  RunResult unknown = Quorva("--quick --rules=Nope '" + a + "' '" + c + "'", cfg.path());
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("Nope"), std::string::npos);
}

TEST_F(HeadlessTest, StartUpSeedsTheConfiguration) {
  std::string a = dir.Write("a", "x");
  ASSERT_EQ(Quorva("--quick '" + a + "' '" + a + "'", cfg.path()).code, 0);
  std::string ini = test::ReadFileBytes(cfg / "QUORVA32.INI");
  EXPECT_EQ(ini.rfind("[Rules]\n<default>=f30;t8;s1F40A00;mE\nPascal=", 0), 0u) << ini;
}

TEST_F(HeadlessTest, HelpAndVersion) {
  RunResult help = Quorva("--help", cfg.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--quick"), std::string::npos);
  RunResult version = Quorva("--version", cfg.path());
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("Quorva Compare ", 0), 0u);
}

TEST_F(HeadlessTest, UnwritableConfigurationIsReported) {
  std::string blocker = dir.Write("blocker", "x");
  std::string a = dir.Write("a", "x");
  RunResult r = Quorva("--quick '" + a + "' '" + a + "'", blocker);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Unable to write to " + blocker + "/QUORVA32.INI"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qv
