// The program run as a command, the way scripts use it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/FullFileSystem.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

// Runs the built `quorva` program through the shell and checks its exit code, its two output
// streams and the files it leaves behind. A test writes its input to one temporary folder and,
// where it needs one, a configuration file to another, then hands `Quorva()` a command line and
// compares the `RunResult` that comes back. The configuration lasts from run to run within a test,
// so a first run seeds what a later one reads unless the test writes the file itself. Throughout,
// 0 means no difference, 1 a difference and 2 trouble.
struct RunResult {
  // -1 when the shell did not end by a normal exit.
  int code;
  // `out` stays empty when the caller sent standard output elsewhere, so it tells nothing about
  // such a run.
  std::string out, err;
};

// Runs the program; its standard output goes to `stdoutTo` when given. A run
// that opens a window by mistake is stopped after a while (exit 124).
RunResult Quorva(const std::string& args, const std::string& configDir, const std::string& stdoutTo = {},
                 const std::string& prefix = {}) {
  // Lives for one call, so runs never see each other's captured output; the files are read into
  // the result before it goes out of scope.
  test::TempDir tmp;
  std::string out = stdoutTo.empty() ? tmp / "out" : stdoutTo;
  // The paths are quoted here, but `args` and `prefix` go into the shell line as they are, so
  // callers quote the paths inside `args`. `prefix` stands between `timeout` and the program: it
  // must be a command that runs the rest of its line, such as `env` or `setpriv`, and must end
  // with a space.
  std::string cmd = "QUORVA_CONFIG_DIR='" + configDir + "' timeout 20 " + prefix + "'" +
                    test::InBuildTree("quorva") + "' " + args + " >'" + out + "' 2>'" + (tmp / "err") +
                    "'";
  // `system` answers a wait status, not an exit code, so it has to be taken apart before a test
  // can compare it with 0, 1 or 2.
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          stdoutTo.empty() ? test::ReadFileBytes(out) : std::string(), test::ReadFileBytes(tmp / "err")};
}

// Keeps blanks and wildcards from the shell; a path that itself holds a single quote would end the
// quoting early.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// What a session line stores for a folder: each "/" written as "\".
std::string Stored(std::string p) {
  // "/" separates the fields of a session line, so a stored folder may not contain one: "/tmp/x/l"
  // becomes "\tmp\x\l". `p` is a copy, so the caller's path is unchanged.
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The words that make a command run without the capabilities that let root
// past permission bits, so that a folder or file with mode 000 cannot be read
// even by root; empty when permissions already bind. False when they cannot
// be made to bind here.
bool PermissionsBind(const test::TempDir& dir, std::string& prefix) {
  // Root gets its capabilities back at each exec, but never more than the bounding set holds, so
  // taking the two out there makes mode bits count. The trailing blank is needed because the
  // prefix is joined directly to the next word, here and in `Quorva()`.
  prefix = geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
  std::string probe = dir.Write("probe", "x");
  ::chmod(probe.c_str(), 0);
  // Tried on a real file with mode 000: if `cat` can still read it, permissions do not bind and
  // the cases that need them must be left out.
  bool bind = std::system((prefix + "cat '" + probe + "' >/dev/null 2>&1").c_str()) != 0;
  ::unlink(probe.c_str());
  return bind;
}

// The test framework builds a new object for each test, so every test starts with empty folders.
class HeadlessTest : public ::testing::Test {
 protected:
  // Kept apart from `dir`, so the configuration file the program writes never turns up among the
  // files and folders compared.
  test::TempDir cfg;
  test::TempDir dir;
};

// The second pair differs only in its line ends, which already counts as a difference under the
// seeded default rules. The third case puts the option between the two paths and in capitals:
// options are taken out wherever they stand, and the paths are counted without them.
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
  // The table checks only the exit code and standard output; this run checks that the reason, with
  // the path, goes to standard error.
  RunResult missing = Quorva("--quick '" + a + "' '" + dir / "missing" + "'", cfg.path());
  EXPECT_NE(missing.err.find("Can't open " + dir / "missing"), std::string::npos) << missing.err;
}

// With a [Rules] section that is not empty the built-in sets are not seeded, so just these two
// exist. The same pair differs under `<default>` and matches under `Text`, which is found although
// the option spells it in small letters. An unknown name is an error, not a fall back to the
// default.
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

// Comparing a file with itself must succeed, so the exit code cannot hide a failed seeding.
TEST_F(HeadlessTest, StartUpSeedsTheConfiguration) {
  std::string a = dir.Write("a", "x");
  ASSERT_EQ(Quorva("--quick '" + a + "' '" + a + "'", cfg.path()).code, 0);
  std::string ini = test::ReadFileBytes(cfg / "QUORVA32.INI");
  // `rfind` at position 0 tests for a prefix. [Rules] must open the file, as the default session
  // and plugin entries are only put into the lists in memory and not written.
  EXPECT_EQ(ini.rfind("[Rules]\n<default>=f30;t8;s1F40A00;mE\nPascal=", 0), 0u) << ini;
}

// The report without its second line, which holds the date and time of the run.
std::string WithoutDate(const std::string& report) {
  // `a` ends the first line and `b` the second; what lies between is dropped. "T\nD\nrest" gives a
  // = 1 and b = 3, so "T\nrest" remains. A text with fewer than two line ends comes back whole, so
  // a failed run still shows its output.
  size_t a = report.find('\n');
  size_t b = a == std::string::npos ? a : report.find('\n', a + 1);
  return b == std::string::npos ? report : report.substr(0, a + 1) + report.substr(b + 1);
}

TEST_F(HeadlessTest, DifferencesReport) {
  std::string a = dir.Write("a.txt", "one\ntwo\nthree\n");
  std::string b = dir.Write("b.txt", "one\nTWO\nthree\nfour\n");
  RunResult r = Quorva("--report=differences '" + a + "' '" + b + "'", cfg.path());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(WithoutDate(r.out), "Comparison of " + a + " and " + b +
                                    "\n\n"
                                    "-----------------------------------------------------\n"
                                    "L2\ttwo\n\nR2\tTWO\n"
                                    "-----------------------------------------------------\n"
                                    "R4\tfour\n");
  // Case is a minor difference under the default rules.
  RunResult major =
      Quorva("--report=differences --major-only --no-line-numbers '" + a + "' '" + b + "'", cfg.path());
  // The code stays 1 because the added line "four" is a major difference even when the change of
  // case is left out.
  EXPECT_EQ(major.code, 1);
  EXPECT_EQ(major.out.find("TWO"), std::string::npos) << major.out;
  EXPECT_NE(major.out.find("four"), std::string::npos) << major.out;
  EXPECT_EQ(Quorva("--report=differences '" + a + "' '" + a + "'", cfg.path()).code, 0);
  EXPECT_EQ(Quorva("--report=differences '" + a + "' '" + dir / "missing" + "'", cfg.path()).code, 2);
  // A value that is not a number is refused rather than taken as no limit.
  EXPECT_EQ(Quorva("--report=differences --maxrows=x '" + a + "' '" + b + "'", cfg.path()).code, 2);
}

// A ^Z ends the text only as a file's last byte (the old end-of-file marker);
// anywhere else it is text, so what follows it is compared.
TEST_F(HeadlessTest, DifferencesReportSeesPastACtrlZ) {
  using namespace std::string_literals;
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"s;
  struct Case {
    const char* name;
    std::string left, right;
    int code;
  } cases[] = {
      {"in the middle", "hello\x1A world\n", "hello\x1A earth\n", 1},
      {"text after it", "a\n", "a\n\x1Ajunk\n", 1},
      {"at the end", "a\nb\n", "a\nb\n\x1A", 0},
      {"twice at the end", "a\n\x1A", "a\n\x1A\x1A", 1},
      {"only a ^Z", "", "\x1A", 0},
      {"two PNG-like files", png + "\x01\x02", png + "\x01\x03", 1},
  };
  for (const Case& c : cases) {
    const std::string a = dir.Write("a", c.left), b = dir.Write("b", c.right);
    RunResult r = Quorva("--report=differences " + Quoted(a) + " " + Quoted(b), cfg.path());
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.out << r.err;
  }
}

// A side that is not a regular file may never end: it is read up to a bound
// and refused past it, within a memory limit, while a pipe that ends is
// compared as a file would be.
TEST_F(HeadlessTest, EndlessInputsAreRefusedWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
#endif
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  const std::string f = dir.Write("f", "x\n");
  const std::string limit = "prlimit --as=" + std::to_string(1u << 30) + " ";
  // Standard input fed by `feed`, the program under the limit.
  auto piped = [&](const std::string& feed) {
    return "sh -c '" + feed + " | exec " + limit + "\"$0\" \"$@\"' ";
  };
  struct Case {
    const char* name;
    std::string prefix, args;
    int code;
    const char* err;
  } cases[] = {
      {"/dev/zero", limit, "--report=differences /dev/zero " + Quoted(f), 2,
       "Error loading /dev/zero\n\nNot a regular file, and longer than"},
      {"endless lines", piped("yes"), "--report=differences /dev/stdin " + Quoted(f), 2,
       "Not a regular file, and longer than 2000000 lines (the row limit) or 256 MiB"},
      {"endless lines, lower row limit", piped("yes"),
       "--report=differences --maxrows=10 /dev/stdin " + Quoted(f), 2, "longer than 10 lines"},
      {"a pipe that ends", piped("printf \"x\\ny\\n\""), "--report=differences /dev/stdin " + Quoted(f),
       1, ""},
  };
  for (const Case& c : cases) {
    RunResult r = Quorva(c.args, cfg.path(), {}, c.prefix);
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    if (c.code == 1) {
      EXPECT_NE(r.out.find("L2\ty\n"), std::string::npos) << r.out;
    }
  }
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
  // Filter 2 leaves the matching pairs, so the left-only file must be gone from the rows.
  RunResult matches = Quorva("--report=folders --filter=2 '" + l + "' '" + r + "'", cfg.path());
  EXPECT_EQ(matches.out.find("only.txt"), std::string::npos) << matches.out;

  // The last field is a file mask that takes in `same.txt` alone. That is why the session run
  // answers 0 while the same two folders given by path answer 1.
  test::WriteFileBytes(cfg / "QUORVA32.INI",
                       "[Sessions]\nMine=" + Stored(l) + "/" + Stored(r) + "/same.txt\n");
  RunResult session = Quorva("--report=folders mine", cfg.path());
  EXPECT_EQ(session.code, 0) << session.out << session.err;
  EXPECT_EQ(Quorva("--report=folders '" + l + "' '" + dir / "gone" + "'", cfg.path()).code, 2);
  // A filter number outside the accepted ones is an error, like the folder that does not exist
  // above.
  EXPECT_EQ(Quorva("--report=folders --filter=9 '" + l + "' '" + r + "'", cfg.path()).code, 2);
}

// The name of the snapshot has no extension, so it can be recognised only by its content. The
// rules compare contents as well, so an equal result shows that the size, time and checksum kept
// in the snapshot all agree with the tree.
TEST_F(HeadlessTest, FolderReportAgainstASnapshotOnEitherSide) {
  dir.Write("tree/a.txt", "alpha");
  dir.Write("tree/sub/b.txt", "bravo");
  const std::string tree = dir / "tree", snap = dir / "taken";  // no telling name
  ASSERT_EQ(Quorva("--snapshot=" + Quoted(snap) + " " + Quoted(tree), cfg.path()).code, 0);
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f1430\n");  // size, time, contents
  // The snapshot as left side, as right side and as both: each must take part like a real folder.
  for (const std::string& args : {Quoted(snap) + " " + Quoted(tree), Quoted(tree) + " " + Quoted(snap),
                                  Quoted(snap) + " " + Quoted(snap)}) {
    RunResult same = Quorva("--report=folders " + args, cfg.path());
    EXPECT_EQ(same.code, 0) << args << same.out << same.err;
  }
  // A folder inside the snapshot, named as its entries are.
  RunResult sub =
      Quorva("--report=folders " + Quoted(snap + "/sub") + " " + Quoted(tree + "/sub"), cfg.path());
  EXPECT_EQ(sub.code, 0) << sub.out << sub.err;
  EXPECT_NE(sub.out.find("b.txt"), std::string::npos) << sub.out;
  EXPECT_EQ(Quorva("--report=folders " + Quoted(snap + "/none") + " " + Quoted(tree), cfg.path()).code,
            2);
  // Edited in place with the same size and time: only its checksum tells.
  ASSERT_EQ(std::system(("cp -p '" + tree + "/a.txt' '" + dir / "t" + "' && printf alphb > '" + tree +
                         "/a.txt' && touch -r '" + dir / "t" + "' '" + tree + "/a.txt'")
                            .c_str()),
            0);
  // "alpha" and "alphb" are both 5 bytes long, and the copy `t` carried the old time back to the
  // edited file.
  RunResult changed = Quorva("--report=folders " + Quoted(snap) + " " + Quoted(tree), cfg.path());
  EXPECT_EQ(changed.code, 1) << changed.err;
  EXPECT_NE(changed.out.find("a.txt"), std::string::npos) << changed.out;

  // Ten bytes are enough for the file to be taken for a snapshot but not to read it, so the error
  // is about a damaged snapshot and not about a missing folder.
  const std::string cut = dir.Write("cut", test::ReadFileBytes(snap).substr(0, 10));
  RunResult bad = Quorva("--report=folders " + Quoted(cut) + " " + Quoted(tree), cfg.path());
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("quorva: " + cut + ": not a valid snapshot file: "), std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find(" at offset "), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty()) << "no partial tree is reported";
  // The reverse of the first case: a name that looks right does not make a text file a snapshot.
  const std::string textFile = dir.Write("notes.snp", "notes\n");
  EXPECT_EQ(Quorva("--report=folders " + Quoted(textFile) + " " + Quoted(tree), cfg.path()).code, 2);
}

// Dot-files count in the exit code whether or not the report lists them; the
// snapshot records them and says so.
TEST_F(HeadlessTest, HiddenFilesCountAndAreListedWithHidden) {
  dir.Write("l/.gitignore", "a\n");
  dir.Write("r/.gitignore", "b\nc\n");
  dir.Write("l/same", "s");
  dir.Write("r/same", "s");
  for (const char* f : {"l/.gitignore", "r/.gitignore", "l/same", "r/same"})
    ASSERT_EQ(std::system(("touch -d @1000000000 '" + dir / f + "'").c_str()), 0);
  const std::string bases = " '" + dir / "l" + "' '" + dir / "r" + "'";
  RunResult plain = Quorva("--report=folders" + bases, cfg.path());
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(plain.err, "quorva: 1 hidden pair differs (not listed; --hidden lists them)\n");
  EXPECT_EQ(plain.out.find(".gitignore"), std::string::npos) << plain.out;
  RunResult listed = Quorva("--report=folders --hidden" + bases, cfg.path());
  EXPECT_EQ(listed.code, 1);
  EXPECT_EQ(listed.err, "");
  EXPECT_NE(listed.out.find(".gitignore"), std::string::npos) << listed.out;

  RunResult snap = Quorva("--snapshot='" + dir / "l.snp" + "' '" + dir / "l" + "'", cfg.path());
  EXPECT_EQ(snap.code, 0) << snap.err;
  EXPECT_EQ(snap.err, "quorva: 1 hidden entry recorded\n");
  EXPECT_NE(test::ReadFileBytes(dir / "l.snp").find(".gitignore"), std::string::npos);
  RunResult help = Quorva("--help", cfg.path());
  EXPECT_NE(help.out.find("--hidden"), std::string::npos);
}

// --gitignore leaves out of each side what its repository ignores; without
// it the ignored files decide the exit code. A session's folder masks leave
// folders out of the report.
TEST_F(HeadlessTest, GitIgnoredFilesAndFolderMasksLeaveTheReport) {
  for (const char* side : {"l", "r"}) {
    const std::string base = dir / side;
    dir.Write(std::string(side) + "/.gitignore", "*.o\nbuild/\n");
    dir.Write(std::string(side) + "/same", "s");
    ASSERT_EQ(
        std::system(
            ("cd '" + base + "' && git init -q . && touch -d @1000000000 same .gitignore").c_str()),
        0);
  }
  dir.Write("l/x.o", "1");
  dir.Write("r/build/out", "2");
  const std::string bases = " '" + dir / "l" + "' '" + dir / "r" + "'";
  RunResult all = Quorva("--report=folders" + bases, cfg.path());
  EXPECT_EQ(all.code, 1);
  EXPECT_NE(all.out.find("x.o"), std::string::npos) << all.out;
  RunResult left = Quorva("--report=folders --gitignore" + bases, cfg.path());
  EXPECT_EQ(left.code, 0) << left.out << left.err;
  EXPECT_EQ(left.out.find("x.o"), std::string::npos) << left.out;
  EXPECT_EQ(left.out.find("build"), std::string::npos) << left.out;
  EXPECT_EQ(left.err, "");

  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Sessions]\nmasks=" + Stored(dir / "l") + "/" +
                                                 Stored(dir / "r") + "/*.*/-build\\/-*.o/-.git\\\n");
  RunResult masked = Quorva("--report=folders masks", cfg.path());
  EXPECT_EQ(masked.code, 0) << masked.out << masked.err;
  EXPECT_EQ(masked.out.find("build", masked.out.find("\n\n")), std::string::npos) << masked.out;
  RunResult help = Quorva("--help", cfg.path());
  EXPECT_NE(help.out.find("--gitignore"), std::string::npos);
}

// An edit of the upper bits of bytes only ("stable" to "STABLE", same size
// and time) is found against a snapshot with digests; against one written
// before them it is not, and the command says it relies on the weak checksum.
TEST_F(HeadlessTest, ContentsAgainstASnapshotSeeAnEditOfTheUpperBits) {
  dir.Write("tree/a.txt", "stable");
  const std::string tree = dir / "tree", snap = dir / "taken.snp", old = dir / "old.snp";
  ASSERT_EQ(std::system(("touch -d @1600000000 '" + tree + "/a.txt'").c_str()), 0);
  ASSERT_EQ(Quorva("--snapshot=" + Quoted(snap) + " " + Quoted(tree), cfg.path()).code, 0);
  const std::string bytes = test::ReadFileBytes(snap);
  test::WriteFileBytes(old, bytes.substr(0, bytes.rfind("\4XXH3-128")));
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f1430\n");  // size, time, contents
  for (const std::string& s : {snap, old}) {
    RunResult same = Quorva("--report=folders " + Quoted(s) + " " + Quoted(tree), cfg.path());
    EXPECT_EQ(same.code, 0) << same.err;
  }
  ASSERT_EQ(
      std::system(
          ("printf STABLE > '" + tree + "/a.txt' && touch -d @1600000000 '" + tree + "/a.txt'").c_str()),
      0);
  RunResult strong = Quorva("--report=folders " + Quoted(snap) + " " + Quoted(tree), cfg.path());
  EXPECT_EQ(strong.code, 1) << strong.err;
  EXPECT_EQ(strong.err, "");
  RunResult weak = Quorva("--report=folders " + Quoted(tree) + " " + Quoted(old), cfg.path());
  EXPECT_EQ(weak.code, 0) << "the weak checksum cannot see it";
  EXPECT_EQ(weak.err.rfind("quorva: the snapshot " + old + " holds no strong digests", 0), 0u)
      << weak.err;
  // Without the contents criterion nothing relies on it.
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\n<default>=f1030\n");
  EXPECT_EQ(Quorva("--report=folders " + Quoted(tree) + " " + Quoted(old), cfg.path()).err, "");
}

TEST_F(HeadlessTest, HelpAndVersion) {
  RunResult help = Quorva("--help", cfg.path());
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--quick"), std::string::npos);
  RunResult version = Quorva("--version", cfg.path());
  EXPECT_EQ(version.code, 0);
  // Only the start is compared, so the test holds when the version number changes.
  EXPECT_EQ(version.out.rfind("Quorva Compare ", 0), 0u);
}

// A plain file stands where the configuration folder should be. No path can lead below a file, so
// the write fails for root too, which a folder without write permission would not ensure. The two
// compared files are the same one, so the 2 can come only from the configuration.
TEST_F(HeadlessTest, UnwritableConfigurationIsReported) {
  std::string blocker = dir.Write("blocker", "x");
  std::string a = dir.Write("a", "x");
  RunResult r = Quorva("--quick '" + a + "' '" + a + "'", blocker);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Unable to write to " + blocker + "/QUORVA32.INI"), std::string::npos) << r.err;
}

// The number stored with the session is only a starting value: an explicit --filter, 0 included,
// takes its place. All cases answer 1, even the one that hides the left-only file, because the
// exit code does not follow the filter.
TEST_F(HeadlessTest, SessionReportStartsWithTheSessionsDisplayFilter) {
  dir.Write("l/same.txt", "s");
  dir.Write("r/same.txt", "s");
  dir.Write("l/only.txt", "o");
  ASSERT_EQ(std::system(("touch -r '" + dir / "l/same.txt" + "' '" + dir / "r/same.txt" + "'").c_str()),
            0);
  // Flags $200: the initial display filter 2, matching files only.
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Sessions]\nMine=" + Stored(dir / "l") + "/" +
                                                 Stored(dir / "r") + "/*.*/////$200\n");
  struct Case {
    std::string args;
    // Whether the left-only file must appear among the rows.
    bool showsOnly;
  } cases[] = {
      {"--report=folders mine", false},
      {"--report=folders --filter=0 mine", true},
      {"--report=folders --filter=5 mine", true},
  };
  for (const auto& t : cases) {
    RunResult r = Quorva(t.args, cfg.path());
    EXPECT_EQ(r.code, 1) << t.args << "\n" << r.err;
    EXPECT_NE(r.out.find("Directory Comparison of " + dir / "l"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("only.txt") != std::string::npos, t.showsOnly) << t.args << "\n" << r.out;
  }
}

// An option adds its own bit and leaves the other as stored: 1 with --no-line-numbers and 2 with
// --side-by-side both give the layout of 3. With no option the stored style is used unchanged.
TEST_F(HeadlessTest, StyleOptionsChangeOnlyTheirOwnPartOfTheStoredStyle) {
  std::string a = dir.Write("a.txt", "one\ntwo\n");
  std::string b = dir.Write("b.txt", "one\n2\n");
  struct Case {
    int stored;  // ReportStyle: bit 0 side by side, bit 1 no line numbers
    std::string options;
    // The leading line end in most rows ties the match to the start of a line. Without it
    // "two\t<>\t2" would also be found inside "2\ttwo\t<>\t2\t2", and a line number that should be
    // gone would not be noticed. In that longer row the last two fields are the right line's
    // number and its text, which are both 2.
    std::string row;  // the report's row of the changed line
  } cases[] = {
      {0, "", "L2\ttwo\n\nR2\t2\n"},
      {1, "--no-line-numbers", "\ntwo\t<>\t2\n"},
      {2, "--side-by-side", "\ntwo\t<>\t2\n"},
      {1, "", "\n2\ttwo\t<>\t2\t2\n"},
      {0, "--side-by-side", "\n2\ttwo\t<>\t2\t2\n"},
      {3, "--side-by-side --no-line-numbers", "\ntwo\t<>\t2\n"},
  };
  for (const auto& t : cases) {
    // Written anew for each case, so no run depends on what an earlier one left in the file.
    test::WriteFileBytes(cfg / "QUORVA32.INI",
                         "[Viewer Window]\nReportStyle=" + std::to_string(t.stored) + "\n");
    RunResult r =
        Quorva("--report=differences " + t.options + " " + Quoted(a) + " " + Quoted(b), cfg.path());
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find(t.row), std::string::npos) << t.stored << " " << t.options << "\n" << r.out;
  }
}

TEST_F(HeadlessTest, ExitCodesTellTheWholeComparisonAndEveryTrouble) {
  std::string a = dir.Write("a.txt", "one\n");
  std::string b = dir.Write("b.txt", "two\n");
  // A folder pair whose only difference is a left-only file.
  dir.Write("l/same.txt", "s");
  dir.Write("r/same.txt", "s");
  dir.Write("l/only.txt", "o");
  ASSERT_EQ(std::system(("touch -r '" + dir / "l/same.txt" + "' '" + dir / "r/same.txt" + "'").c_str()),
            0);
  // A pair whose contents cannot be compared: the left one is a link to
  // nothing (like a file that vanished), the right one an empty file, both
  // with the same time.
  dir.MakeDir("sl");
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "sl/gone.txt").c_str()), 0);
  dir.Write("sr/gone.txt", "");
  // -h sets the time of the link itself. Without it `touch` would follow the link and create the
  // missing target, and the pair could then be compared.
  ASSERT_EQ(
      std::system(("touch -h -d @1000000000 '" + dir / "sl/gone.txt" + "' '" + dir / "sr/gone.txt" + "'")
                      .c_str()),
      0);
  // A folder and a file nobody may read, beside readable partners.
  dir.Write("ul/locked/inside.txt", "i");
  dir.Write("ur/locked/inside.txt", "i");
  dir.Write("fl/secret.txt", "x");
  dir.Write("fr/secret.txt", "x");
  // Both files hold the same byte and get the same time, so nothing but the failure to read one of
  // them can make the result other than equal.
  ASSERT_EQ(std::system(
                ("touch -d @1000000000 '" + dir / "fl/secret.txt" + "' '" + dir / "fr/secret.txt" + "'")
                    .c_str()),
            0);
  ::chmod((dir / "ul/locked").c_str(), 0);
  ::chmod((dir / "fl/secret.txt").c_str(), 0);
  // The set has to be asked for by name; the runs without --rules=contents do not compare with it.
  test::WriteFileBytes(cfg / "QUORVA32.INI", "[Rules]\nContents=f1430;t8\n");
  std::string locked;
  const bool bind = PermissionsBind(dir, locked);
  // On Linux every write to this device fails as if the disk were full, so lost output can be
  // tested without filling one.
  const std::string full = "/dev/full";

  const std::string folders = "--report=folders --rules=contents ";
  // The defaults of the last two fields let most rows stop after the error text. The last row
  // gives --help together with the other options, to prove that each of them passes the check for
  // unknown ones; --help then wins over the other commands.
  struct Case {
    std::string args;
    int code;
    std::string errHas;  // a text standard error must hold; empty: nothing at all
    std::string stdoutTo = {};
    // Set for cases that expect a refusal by mode bits; they run under the prefix in `locked`, or
    // not at all when permissions cannot be made to bind.
    bool needsLock = false;
  } cases[] = {
      // Standard output that cannot be written is trouble, whatever the command.
      {"--quick " + Quoted(a) + " " + Quoted(a), 2, "quorva: standard output: No space left on device",
       full},
      {"--quick " + Quoted(a) + " " + Quoted(b), 2, "quorva: standard output: No space left on device",
       full},
      {"--help", 2, "quorva: standard output: No space left on device", full},
      {"--version", 2, "quorva: standard output: No space left on device", full},
      {"--report=differences " + Quoted(a) + " " + Quoted(b), 2, "quorva: standard output:", full},
      {"--report=folders " + Quoted(dir / "l") + " " + Quoted(dir / "r"), 2,
       "quorva: standard output:", full},
      // The exit code tells the whole comparison, not only the rows shown.
      {"--report=folders --filter=2 " + Quoted(dir / "l") + " " + Quoted(dir / "r"), 1, ""},
      {"--report=folders --filter=4 " + Quoted(dir / "l") + " " + Quoted(dir / "r"), 1, ""},
      {"--report=folders --filter=2 " + Quoted(dir / "l") + " " + Quoted(dir / "l"), 0, ""},
      // Contents that could not be compared.
      {folders + Quoted(dir / "sl") + " " + Quoted(dir / "sr"), 2,
       "quorva: 1 pair could not be compared"},
      {"--report=folders " + Quoted(dir / "sl") + " " + Quoted(dir / "sr"), 0, ""},
      {folders + Quoted(dir / "fl") + " " + Quoted(dir / "fr"),
       2,
       "quorva: 1 pair could not be compared",
       {},
       true},
      // A folder that cannot be read is not taken for an empty one.
      {folders + Quoted(dir / "ul") + " " + Quoted(dir / "ur"),
       2,
       "Cannot read folder " + dir / "ul/locked" + "\nPermission denied",
       {},
       true},
      {"--snapshot=" + Quoted(dir / "u.snap") + " " + Quoted(dir / "ul"),
       2,
       "Cannot read folder " + dir / "ul/locked" + "\nPermission denied",
       {},
       true},
      {"--snapshot=" + Quoted(dir / "r.snap") + " " + Quoted(dir / "ur"), 0, ""},
      // Options the program does not know stop it before it does anything,
      // a window included; unknown slash arguments stay paths.
      {"--quick --frobnicate " + Quoted(a) + " " + Quoted(a), 2,
       "quorva: unknown option --frobnicate\nUsage: quorva "},
      {"--report=differences --postscript=out.ps " + Quoted(a) + " " + Quoted(b), 2,
       "quorva: unknown option --postscript=out.ps\n"},
      {"--Frobnicate " + Quoted(dir / "l") + " " + Quoted(dir / "r"), 2,
       "quorva: unknown option --Frobnicate\n"},
      {"--quick " + Quoted(a) + " " + Quoted(a) + " /frobnicate", 0, ""},
      {"--help --noedit --mergeoutput=m --rules=x --filter=1 --side-by-side --no-line-numbers "
       "--show-all --major-only --maxrows=3 --quick --report=folders --snapshot=s --version",
       0, ""},
  };
  // Cases left out are counted and reported only after the loop, because GTEST_SKIP leaves the
  // test at once and would drop the cases still to come.
  int left = 0;
  for (const auto& t : cases) {
    if (t.needsLock && !bind) {
      ++left;
      continue;
    }
    RunResult r = Quorva(t.args, cfg.path(), t.stdoutTo, t.needsLock ? locked : "");
    EXPECT_EQ(r.code, t.code) << t.args << "\n" << r.err;
    // An empty text demands complete silence, so a stray warning on a successful run fails the
    // case.
    if (t.errHas.empty()) {
      EXPECT_EQ(r.err, "") << t.args;
    } else {
      EXPECT_NE(r.err.find(t.errHas), std::string::npos) << t.args << "\n" << r.err;
    }
  }
  // The file comes from one of the cases that need the lock, so it exists only if those ran. An
  // unreadable folder turns the exit code to 2 but does not discard the rest of the snapshot.
  if (bind) {
    EXPECT_FALSE(test::ReadFileBytes(dir / "u.snap").empty()) << "the snapshot is still written";
  }
  if (left) GTEST_SKIP() << left << " cases need permissions that bind, which cannot be had here";
}

// A pipe or a folder at the configuration file's name stops every start with
// the configuration file's message; nothing waits on the pipe.
TEST_F(HeadlessTest, ConfigurationThatIsNoFileIsReported) {
  const std::string a = dir.Write("a", "x");
  for (const char* kind : {"pipe", "folder"}) {
    SCOPED_TRACE(kind);
    // A new folder for each kind, since a pipe and a folder cannot share one name.
    test::TempDir conf;
    const std::string ini = conf / "QUORVA32.INI";
    // Both calls answer 0 on success, so one check covers whichever is made.
    ASSERT_EQ(kind[0] == 'p' ? ::mkfifo(ini.c_str(), 0600) : ::mkdir(ini.c_str(), 0700), 0);
    // Opening a pipe that has no other end would block; the run would then be stopped by the time
    // limit and answer 124 instead of 2.
    RunResult r = Quorva("--quick '" + a + "' '" + a + "'", conf.path());
    EXPECT_EQ(r.code, 2);
    // Compared whole: one message and no second one from the comparison.
    EXPECT_EQ(r.err, "quorva: Unable to write to " + ini + "\n");
  }
}

// The text of a PDF file read back with pdftotext, pages ended by form
// feeds, runs of blanks as one.
std::string PdfText(const std::string& path) {
  // Stays empty when the converter cannot be started, so the caller's checks on the text fail
  // instead of passing unnoticed.
  std::string raw, out;
  FILE* p = popen(("pdftotext -layout '" + path + "' - 2>/dev/null").c_str(), "r");
  if (!p) return raw;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) raw.append(buf, n);
  pclose(p);
  // A blank is dropped only after another blank: "a   b" becomes "a b". Line ends and form feeds
  // are kept, because the tests look for row starts and count pages by them.
  for (char c : raw)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// Each page ends with a form feed, the last one too, so their number is the number of pages; an
// empty text has none.
int PdfPages(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\f';
  return n;
}

TEST_F(HeadlessTest, PdfOfBothReportsWithoutADisplay) {
  // Numbers from 1000 to 1299 have the same width, so the order by name is also the order by
  // number and f1000 and f1299 are the first and last rows.
  for (int i = 0; i < 300; ++i) {
    dir.Write("l/f" + std::to_string(1000 + i), "same");
    dir.Write("r/f" + std::to_string(1000 + i), "same");
  }
  // One time for all, so that every pair matches.
  ASSERT_EQ(
      std::system(
          ("touch -d @1600000000 " + Quoted(dir / "l") + "/* " + Quoted(dir / "r") + "/*").c_str()),
      0);
  const std::string a = dir.Write("a.txt", "one\ntwo\nthree\n");
  const std::string b = dir.Write("b.txt", "one\n2\nthree\n");
  // No display, and a platform that would need one: the PDF is drawn offscreen.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ";

  RunResult r = Quorva("--report=folders " + Quoted(dir / "l") + " " + Quoted(dir / "r") +
                           " --pdf=" + Quoted(dir / "f.pdf"),
                       cfg.path(), {}, noDisplay);
  EXPECT_EQ(r.code, 0) << r.err;
  // With --pdf the report goes to the file alone.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::string text = PdfText(dir / "f.pdf");
  // 300 rows of 15 units under a heading of 61 on 1000-unit pages: 62 a page, five pages.
  EXPECT_EQ(PdfPages(text), 5);
  // (1000 - 61) / 15 leaves room for 62 whole rows. Four pages take 248 of the 300, and the other
  // 52 need the fifth.
  for (int page = 1; page <= 5; ++page)
    EXPECT_NE(text.find("DIRECTORY COMPARISON Page " + std::to_string(page) + "\n"), std::string::npos);
  // A long temporary path is cut at its column's edge: its start shows.
  EXPECT_NE(text.find("\n" + (dir / "l").substr(0, 12)), std::string::npos);
  // 4 is the size of "same". The first row is looked for at the start of a line, in the left
  // column, and the last one after the "=" that stands before the right column.
  EXPECT_NE(text.find("\nf1000 4 "), std::string::npos);
  EXPECT_NE(text.find(" = f1299 4 "), std::string::npos);
  EXPECT_NE(text.find("Quorva Compare"), std::string::npos);

  // 7 bytes against 4, so exactly one of the 300 pairs now differs, and filter 1 must bring the
  // report down to a single page.
  dir.Write("r/f1150", "changed");
  r = Quorva("--report=folders --filter=1 " + Quoted(dir / "l") + " " + Quoted(dir / "r") +
                 " --pdf=" + Quoted(dir / "f.pdf"),
             cfg.path(), {}, noDisplay);
  EXPECT_EQ(r.code, 1) << r.err;
  text = PdfText(dir / "f.pdf");
  EXPECT_EQ(PdfPages(text), 1);
  EXPECT_NE(text.find("f1150"), std::string::npos);
  EXPECT_EQ(text.find("f1149"), std::string::npos);

  r = Quorva("--report=differences " + Quoted(a) + " " + Quoted(b) + " --pdf=" + Quoted(dir / "d.pdf"),
             cfg.path(), {}, noDisplay);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "");
  text = PdfText(dir / "d.pdf");
  size_t at = 0;
  for (const std::string& s :
       {std::string("FILE COMPARISON Page 1"), a.substr(0, 12), std::string("L2 two"),
        std::string("R2 2"), std::string("Quorva Compare")}) {
    // Each search starts where the last text was found, so the texts must come in this order on
    // the page and not just be present. The assertion ends the test at the first one missing,
    // before `npos` could be used as a start.
    at = text.find(s, at);
    ASSERT_NE(at, std::string::npos) << s << "\n" << text;
  }
  // Equal files leave no rows to print, yet a readable PDF must still be made.
  r = Quorva("--report=differences --side-by-side " + Quoted(a) + " " + Quoted(a) +
                 " --pdf=" + Quoted(dir / "same.pdf"),
             cfg.path(), {}, noDisplay);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(PdfText(dir / "same.pdf").find("Quorva Compare"), std::string::npos);

  EXPECT_NE(Quorva("--help", cfg.path()).out.find("--pdf=OUT.pdf"), std::string::npos);
}

// A failed run must leave the disk as it was: no new file, no new folder, and an older PDF of that
// name intact. The messages are compared whole, so each case fails for its own reason and not for
// another that also answers 2.
TEST_F(HeadlessTest, PdfThatCannotBeWrittenLeavesNoFile) {
  const std::string a = dir.Write("a.txt", "one\n");
  const std::string old = dir.Write("old.pdf", "earlier");
  struct Case {
    std::string args, err;
  } cases[] = {
      {"--report=folders " + Quoted(dir.path()) + " " + Quoted(dir.path()) +
           " --pdf=" + Quoted(dir / "missing/o.pdf"),
       "quorva: Cannot write " + dir / "missing/o.pdf" + ": No such file or directory\n"},
      {"--report=differences " + Quoted(a) + " " + Quoted(a) + " --pdf=" + Quoted(dir / "missing/o.pdf"),
       "quorva: Error: Cannot write " + dir / "missing/o.pdf" + ": No such file or directory\n"},
      {"--report=differences " + Quoted(a) + " " + Quoted(a) + " --pdf=",
       "quorva: --pdf needs a file name\n"},
      // A folder report that fails for its own reason writes no PDF either.
      {"--report=folders " + Quoted(dir / "nope") + " " + Quoted(dir.path()) + " --pdf=" + Quoted(old),
       "quorva: folder not found: " + dir / "nope" + "\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Quorva(c.args, cfg.path());
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    // The program must not create the missing folder to make room for its output.
    EXPECT_NE(::access((dir / "missing").c_str(), F_OK), 0);
  }
  EXPECT_EQ(test::ReadFileBytes(old), "earlier");

  test::TSmallFileSystem fs;
  // Some machines do not allow such a file system; the cases above have already been checked by
  // then.
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  // Hundreds of rows make the PDF large enough to need space that the full file system does not
  // have.
  for (int i = 0; i < 400; ++i) dir.Write("l/f" + std::to_string(i), "x");
  const std::string earlier = fs / "r.pdf";
  {
    FILE* f = fopen(earlier.c_str(), "w");
    fputs("earlier", f);
    fclose(f);
  }
  // The older file has to be written before this, as afterwards there is no room for it.
  fs.Fill();
  RunResult r = Quorva(
      "--report=folders " + Quoted(dir / "l") + " " + Quoted(dir.path()) + " --pdf=" + Quoted(earlier),
      cfg.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  fs.Unfill();
  EXPECT_EQ(test::ReadFileBytes(earlier), "earlier");
  // Nothing but the older file may be there: a partly written PDF under another name would show up
  // in this list.
  EXPECT_EQ(fs.Names(), "r.pdf");
}

// Without a display a window cannot open: the program says so and which
// commands need none, and exits 2, rather than let Qt abort. A platform
// chosen for Qt still opens its window (stopped here by the timeout).
TEST_F(HeadlessTest, WindowWithoutADisplay) {
  const std::string folders = Quoted(dir.MakeDir("l")) + " " + Quoted(dir.MakeDir("r"));
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  const std::string said =
      "quorva: cannot open a window: no display (--report, --quick and --snapshot need none)\n";
  struct Case {
    std::string env, args;
    bool refused;
  } cases[] = {
      {"", folders, true},
      {"", Quoted(dir.Write("a.txt", "a")) + " " + Quoted(dir.Write("b.txt", "b")), true},
      {"QT_QPA_PLATFORM=xcb ", folders, true},
      {"'QT_QPA_PLATFORM=wayland;xcb:no_shm' ", folders, true},
      {"QT_QPA_PLATFORM=offscreen ", folders, false},
      {"", "-platform offscreen " + folders, false},
  };
  for (const Case& c : cases) {
    RunResult r = Quorva(c.args, cfg.path(), {}, noDisplay + c.env + "timeout 3 ");
    if (c.refused) {
      EXPECT_EQ(r.code, 2) << c.env << c.args;
      EXPECT_EQ(r.err, said) << c.env << c.args;
    } else {
      EXPECT_EQ(r.code, 124) << c.env << c.args << r.err;
      EXPECT_EQ(r.err.find("cannot open a window"), std::string::npos) << r.err;
    }
  }
  // The commands without a window run as before.
  EXPECT_EQ(Quorva("--report=folders " + folders, cfg.path(), {}, noDisplay).code, 0);
}

// Whether a file that process `pid` holds open lies in `dir`.
bool HoldsFileIn(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : test::NamesIn(fds)) {
    char target[4096];
    const ssize_t len = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)).rfind(dir + "/", 0) == 0) return true;
  }
  return false;
}

// A printed report leaves nothing in the temporary folder: not its spool
// file, however the run ends, nor a runtime folder of Qt's.
TEST_F(HeadlessTest, PdfRunsLeaveNothingInTheTemporaryFolder) {
  test::TempDir tmp;
  const std::string a = dir.Write("a.txt", "one\ntwo\n"), b = dir.Write("b.txt", "one\n2\n");
  const std::string env = "env -u XDG_RUNTIME_DIR TMPDIR=" + Quoted(tmp.path()) + " ";
  for (const std::string& args : {"--report=differences " + Quoted(a) + " " + Quoted(b),
                                  "--report=folders " + Quoted(dir.path()) + " " + Quoted(dir.path())}) {
    RunResult r = Quorva(args + " --pdf=" + Quoted(dir / "o.pdf"), cfg.path(), {}, env);
    EXPECT_LE(r.code, 1) << r.err;
    EXPECT_EQ(test::NamesIn(tmp.path()), std::vector<std::string>{}) << args;
  }

  // A long report, stopped while its pages are spooled or drawn.
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "a line of the left file only\n";
  const std::string big = dir.Write("big.txt", many), empty = dir.Write("empty.txt", "");
  const std::string program = test::InBuildTree("quorva"), pdf = "--pdf=" + dir / "big.pdf";
  for (int sig : {SIGINT, SIGTERM}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("TMPDIR", tmp.path().c_str(), 1);
      setenv("QUORVA_CONFIG_DIR", cfg.path().c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      if (FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(fileno(null), 1);
        ::dup2(fileno(null), 2);
      }
      ::execl(program.c_str(), program.c_str(), "--report=differences", big.c_str(), empty.c_str(),
              pdf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool spooling = false;
    for (int i = 0; i < 4000 && !spooling; ++i) {
      spooling = HoldsFileIn(pid, tmp.path());
      if (!spooling) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(spooling) << "signal " << sig;
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
    EXPECT_EQ(test::NamesIn(tmp.path()), std::vector<std::string>{}) << "signal " << sig;
  }
}

// --merge as git merge-file and diff3 users drive it: the exit code, the
// markers and labels, the output file, and what it refuses.
TEST_F(HeadlessTest, MergeExitCodesAndMarkers) {
  const std::string base = dir.Write("base", "a\nb\nc\nd\ne\n");
  const std::string local = dir.Write("local", "a\nL\nc\nd\ne\n");
  const std::string remote = dir.Write("remote", "a\nb\nc\nD\ne\n");
  const std::string clash = dir.Write("clash", "a\nX\nc\nd\ne\n");
  const std::string binary = dir.Write("binary", std::string("a\n\0b\n", 5));
  const std::string files = Quoted(local) + " " + Quoted(base) + " ";
  const std::string conflict = "a\n<<<<<<< " + local + "\nL\n||||||| " + base +
                               "\nb\n=======\nX\n>>>>>>> " + clash + "\nc\nd\ne\n";
  struct Case {
    std::string args;
    int code;
    std::string out;
    std::string errHas;  // empty: nothing at all
  } cases[] = {
      {"--merge " + files + Quoted(remote), 0, "a\nL\nc\nD\ne\n", ""},
      {"--merge " + files + Quoted(clash), 1, conflict, ""},
      // -L names LOCAL, BASE and REMOTE in turn; options may come anywhere.
      {"-L mine --merge " + files + "-L old " + Quoted(clash) + " -L theirs", 1,
       "a\n<<<<<<< mine\nL\n||||||| old\nb\n=======\nX\n>>>>>>> theirs\nc\nd\ne\n", ""},
      {"--merge " + files + Quoted(clash) + " -L one", 1,
       "a\n<<<<<<< one\nL\n||||||| " + base + "\nb\n=======\nX\n>>>>>>> " + clash + "\nc\nd\ne\n", ""},
      {"--merge " + files + Quoted(binary), 2, "",
       "quorva: " + binary + " is a binary file: not merged"},
      {"--merge " + files + Quoted(dir / "missing"), 2, "",
       "quorva: " + dir / "missing" + ": No such file or directory"},
      {"--merge " + files, 2, "", "quorva: --merge needs three files: LOCAL BASE REMOTE"},
      {"--merge " + files + Quoted(remote) + " -L 1 -L 2 -L 3 -L 4", 2, "",
       "quorva: --merge takes at most three labels (-L)"},
      {"--merge " + files + Quoted(remote) + " -o", 2, "", "quorva: -o needs a value"},
      {"--merge " + files + Quoted(remote) + " -x", 2, "",
       "quorva: --merge takes -o OUT and -L LABEL, not -x"},
      {"--merge --maxrows=3 " + files + Quoted(remote), 2, "", "an alignment reached the row limit"},
      {"--merge " + files + Quoted(remote) + " -o " + Quoted(dir / "no/such/folder/out"), 2, "",
       "quorva: cannot write " + dir / "no/such/folder/out"},
      {"--merge " + files + Quoted(remote), 2, "", "quorva: standard output: No space left on device"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& t = cases[i];
    const bool full = i + 1 == std::size(cases);
    RunResult r = Quorva(t.args, cfg.path(), full ? "/dev/full" : "");
    EXPECT_EQ(r.code, t.code) << t.args << "\n" << r.err;
    if (!full) {
      EXPECT_EQ(r.out, t.out) << t.args;
    }
    if (t.errHas.empty()) EXPECT_EQ(r.err, "") << t.args;
    else EXPECT_NE(r.err.find(t.errHas), std::string::npos) << t.args << "\n" << r.err;
  }

  // -o writes the file through the safe replace, and nothing to standard output.
  const std::string out = dir.Write("out", "old\n");
  RunResult written = Quorva("--merge " + files + Quoted(clash) + " -o " + Quoted(out), cfg.path());
  EXPECT_EQ(written.code, 1);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(test::ReadFileBytes(out), conflict);
  // A BASE read from a pipe, once, serves both alignments.
  RunResult piped = Quorva(Quoted(base) + " " + Quoted(local) + " " + Quoted(remote), cfg.path(), {},
                           "sh -c 'cat \"$1\" | \"$0\" --merge \"$2\" /dev/stdin \"$3\"' ");
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, "a\nL\nc\nD\ne\n");
  EXPECT_NE(Quorva("--help", cfg.path()).out.find("--merge LOCAL BASE REMOTE"), std::string::npos);
}

}  // namespace
}  // namespace qv
