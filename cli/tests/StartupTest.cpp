/*
 * Checks how command-line arguments and stored configuration together decide the state the program
 * starts in. The first tests call the parser and option lookup directly; the others prepare a
 * temporary configuration directory, run InitializeApplication and read process-wide globals such
 * as SessionList, NamedRules and StartMode. The configuration must be in place before that call,
 * and repeated calls in one process must not carry results over. Start modes also depend on what
 * is on disk, so real folders, files, an archive and a repository are created.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

#include "cli/core/Startup.h"
#include "platform/Paths.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::ScopedConfigDir;
using test::TempDir;
using test::WriteFileBytes;
using Strings = std::vector<std::string>;

// An argument counts as an option only if its whole name is known: /NoEdit is one, /noeditor stays
// a path. Option text keeps its case, and a bare "/" or "--" is dropped. An empty argument ends
// the parse, so in the last row neither "b" nor "--quick" is recorded.
TEST(CommandLine, Grammar) {
  struct Case {
    Strings args;
    std::string first, second;
    Strings options;
  } cases[] = {
      {{}, "", "", {}},
      {{"a", "b", "c"}, "a", "b", {}},
      {{"--noedit", "a", "--mergeoutput=/tmp/out", "b"}, "a", "b", {"noedit", "mergeoutput=/tmp/out"}},
      {{"/NoEdit", "/MergeOutput=x y", "a"}, "a", "", {"NoEdit", "MergeOutput=x y"}},
      {{"/home/me/a", "/noeditor"}, "/home/me/a", "/noeditor", {}},
      {{"/", "--", "a"}, "a", "", {}},
      {{"-x", "--quick"}, "-x", "", {"quick"}},
      {{"a", "", "b", "--quick"}, "a", "", {}},
  };
  for (const auto& c : cases) {
    TCommandLine cl = ParseCommandLine(c.args);
    // The first argument labels a failure; the empty list needs its own label because it has no
    // element 0.
    std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(cl.FirstParam, c.first) << where;
    EXPECT_EQ(cl.SecondParam, c.second) << where;
    EXPECT_EQ(cl.Options, c.options) << where;
  }
}

// Names must match in full, so "merge" does not find "mergeOutput". The value starts after the
// first equals sign, which is why "/x=y" keeps its own.
TEST(CommandLine, OptionLookupIgnoresCase) {
  Strings opts{"NoEdit", "mergeOutput=/x=y", "rules"};
  EXPECT_TRUE(HasOption(opts, "noedit"));
  EXPECT_TRUE(HasOption(opts, "MERGEOUTPUT"));
  std::string v;
  ASSERT_TRUE(OptionValue(opts, "mergeoutput", v));
  EXPECT_EQ(v, "/x=y");
  EXPECT_FALSE(OptionValue(opts, "rules", v)) << "no value given";
  EXPECT_FALSE(HasOption(opts, "merge"));
}

// GoogleTest builds a new fixture object for every test, so files written by one test are not seen
// by the next.
class StartupTest : public ::testing::Test {
 protected:
  ScopedConfigDir cfg;
  TempDir dir;
};

TEST_F(StartupTest, EmptyConfigurationIsSeeded) {
  InitializeApplication({});
  EXPECT_EQ(SessionList.Lines(), Strings{"<untitled>=././*.*"});
  EXPECT_EQ(PluginList.Lines(), Strings{"<default>=*"});
  EXPECT_TRUE(SendToList.Empty());
  EXPECT_EQ(NamedRules.Lines(),
            (Strings{"<default>=f30;t8;s1F40A00;mE",
                     "Pascal=f30;t4;s2581400;m701E;w14/procedure;w14/function;w14/constructor;"
                     "w14/destructor;w14/object;w1/begin;w1/end",
                     "C-C++=f30;t4;s2581400;m4A1E;w14/function", "Quick=f30;t8;s640501;mE"}));
  // Only the rules reach the file; the other seeds live in memory.
  EXPECT_EQ(ConfigIni().ReadSection("Rules").size(), 4u);
  EXPECT_FALSE(ConfigIni().SectionExists("Sessions"));
  EXPECT_FALSE(ConfigIni().SectionExists("Plugins"));
  EXPECT_EQ(StartMode, kStartNothing);
  EXPECT_TRUE(ConfirmFileView);
  EXPECT_TRUE(FlatButtons);
  EXPECT_EQ(CurrentSession.Name, "") << "nothing chosen yet";
  EXPECT_EQ(CurrentSession.LeftFolder, "");
  EXPECT_EQ(CurrentSession.RightFolder, "");
  EXPECT_EQ(CurrentSession.Filters, Strings{"*.*"});
  EXPECT_EQ(CurrentSession.TextRules.Name, "<default>");
  // Both numbers come from the seeded entry "<default>=f30;t8;...": t8 is read as decimal 8, f30
  // as hexadecimal 0x30.
  EXPECT_EQ(CurrentSession.TextRules.TabWidth, 8);
  EXPECT_EQ(CurrentSession.FolderRules.Flags, 0x30u);
}

// A [Rules] header with no entries counts as having no rules, so the four seeds return. The two
// switches are on by default, so reading them as false proves the stored zeros were used,
// including the one written as $0.
TEST_F(StartupTest, RulesDeletedByHandAreSeededAgain) {
  WriteFileBytes(cfg.IniPath(), "[Rules]\n[Directory Window]\nConfirmFileView=0\nFlatButtons=$0\n");
  InitializeApplication({});
  EXPECT_EQ(NamedRules.Count(), 4);
  EXPECT_FALSE(ConfirmFileView);
  EXPECT_FALSE(FlatButtons);
}

// One stored rule is enough to suppress seeding, hence a count of 1 rather than 4.
TEST_F(StartupTest, StoredListsAreReadInFileOrder) {
  WriteFileBytes(cfg.IniPath(),
                 "[Sessions]\nWeb=/a/b//Quick\nOther=x/y\n[Plugins]\n<default>=txt\n"
                 "[Rules]\n<default>=f1030;t4\n");
  InitializeApplication({"web"});
  EXPECT_EQ(SessionList.Lines(), (Strings{"Web=/a/b//Quick", "Other=x/y"}));
  EXPECT_EQ(PluginList.Lines(), Strings{"<default>=txt"});
  EXPECT_EQ(NamedRules.Count(), 1);
  EXPECT_EQ(CurrentSession.TextRules.TabWidth, 4);
  EXPECT_EQ(CurrentSession.FolderRules.Flags, 0x1030u);
  EXPECT_EQ(StartMode, StartSession(0)) << "session names match without regard to case";
}

TEST_F(StartupTest, StartModes) {
  std::string folder = dir.MakeDir("folder");
  std::string named = dir.MakeDir("named");
  // The explicit length is needed because the content holds zero bytes; without it the string
  // would end after the first byte.
  const std::string snap = dir.Write("tree.txt", std::string("\1\0\0\3", 4));  // named like text
  const std::string text = dir.Write("plain.snp", "text");
  // Four lines give three sessions, since shared and SHARED merge: first is 0, shared is 1, and
  // the one named by the full folder path is 2.
  WriteFileBytes(cfg.IniPath(), "[Sessions]\nfirst=a/b\nshared=c/d\nSHARED=e/f\n" + named + "=g/h\n");
  // An archive named like text, and a repository with one commit.
  dir.Write("packed/one.txt", "1");
  const std::string pack = dir / "pack.txt";
  ASSERT_EQ(std::system(("bsdtar -cf '" + pack + "' -C '" + (dir / "packed") + "' .").c_str()), 0);
  const std::string repo = dir.MakeDir("repo");
  dir.Write("repo/r.txt", "r");
  // The exported variables keep the machine's own git settings out and supply the identity that a
  // commit requires, so the result does not depend on who runs the test.
  ASSERT_EQ(std::system(("cd '" + repo +
                         "' && export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null "
                         "GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@example.com GIT_COMMITTER_NAME=t "
                         "GIT_COMMITTER_EMAIL=t@example.com && git init -q . && git add -A && "
                         "git commit -q -m one")
                            .c_str()),
            0);
  struct Case {
    Strings args;
    TStartMode mode;
    bool refused = false;  // a start-up error instead of the mode
  } cases[] = {
      {{}, kStartNothing},
      {{"FIRST"}, StartSession(0)},
      {{"shared"}, StartSession(1)},  // reading merged the two lines of one name
      {{folder}, kStartFolders},
      {{folder, dir / "other"}, kStartFolders},
      {{dir / "file.txt", dir / "x.txt"}, kStartFiles},
      {{dir / "nothing-here"}, kStartFiles},
      {{dir.path() + "/"}, kStartFolders},
      {{"/no/such/folder/"}, kStartNothing},  // empty file-name part
      {{named}, StartSession(2)},             // a session named like a folder wins
      {{snap, folder}, kStartFolders},        // a snapshot, told by its content
      {{snap, snap}, kStartFolders},
      {{folder, snap}, kStartFolders},
      {{snap, text}, kStartFiles, true},  // no text pair: said instead
      {{text, snap}, kStartFiles, true},
      {{snap}, kStartFolders},
      {{text, folder}, kStartFiles},
      {{text, text}, kStartFiles},
      {{pack}, kStartFolders},  // an archive, told by its content
      {{pack, folder}, kStartFolders},
      {{folder, pack}, kStartFolders},
      {{pack, text}, kStartFiles},                        // beside a text, two files as given
      {{repo + "@HEAD", repo + "@HEAD"}, kStartFolders},  // two revisions
      {{repo + "@HEAD"}, kStartFolders},
      {{repo + "@nosuch", folder}, kStartFolders},  // refused with its reason when read
  };
  // Rows share one process, so order matters: the row after the two refused ones expects
  // StartError to be empty again.
  for (const auto& c : cases) {
    InitializeApplication(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(StartMode, c.mode) << what;
    EXPECT_EQ(!StartError.empty(), c.refused) << what << ": " << StartError;
    if (c.refused) {
      // The message must name the snapshot whichever position it was given in.
      EXPECT_NE(StartError.find(snap), std::string::npos) << StartError;
    }
  }
  // Lines of one name that only a program change can make: the last one wins.
  SessionList.Add("FIRST=again");
  // DecideStartMode is called directly because another InitializeApplication would reload the list
  // from the file. With three stored sessions plus the added one, the match is index 3, not index
  // 0.
  EXPECT_EQ(DecideStartMode("first"), StartSession(SessionList.Count() - 1));
}

// Paths given relative to the starting folder are made absolute as they are
// read, so a later Save As or folder dialog starts in the file's own folder;
// a session name is left as it was typed, and so are the paths of a command
// without a window, whose report names the files as the caller wrote them.
TEST_F(StartupTest, RelativePathsAreMadeAbsoluteWhenRead) {
  WriteFileBytes(cfg.IniPath(), "[Sessions]\nweb=/a/b\n");
  dir.MakeDir("sub");
  dir.Write("sub/b.txt", "b");
  // Expected paths are built on the absolute form of the folder. Dot segments are folded too:
  // "./sub/../a.txt" becomes root + "/a.txt", and "." becomes root with no trailing slash.
  const std::string root = platform::AbsolutePath(dir.path());
  struct Case {
    Strings args;
    TStartMode mode;
    std::string first, second;
  } cases[] = {
      {{"a.txt", "sub/b.txt"}, kStartFiles, root + "/a.txt", root + "/sub/b.txt"},
      {{"./sub/../a.txt"}, kStartFiles, root + "/a.txt", ""},
      {{"sub", "."}, kStartFolders, root + "/sub", root},
      {{root + "/sub/b.txt", "x"}, kStartFiles, root + "/sub/b.txt", root + "/x"},
      {{"web", "x"}, StartSession(0), "web", "x"},
      {{"--report=differences", "a.txt", "sub/b.txt"}, kStartFiles, "a.txt", "sub/b.txt"},
      {{"--quick", "./a.txt", "x"}, kStartFiles, "./a.txt", "x"},
      {{"--report=folders", "sub", "."}, kStartFolders, "sub", "."},
  };
  // The working directory belongs to the whole process, so it is saved here and put back for later
  // tests. The loop uses EXPECT rather than ASSERT so that a failing row still reaches the
  // restoring call.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const auto& c : cases) {
    InitializeApplication(c.args);
    EXPECT_EQ(StartMode, c.mode) << c.args[0];
    EXPECT_EQ(FirstParam, c.first) << c.args[0];
    EXPECT_EQ(SecondParam, c.second) << c.args[0];
  }
  ASSERT_EQ(::chdir(old), 0);
}

// A regular file stands where the configuration directory should be, so nothing can be created
// beneath it, even for root, whom permission bits would not stop. Start-up has to write the seeded
// rules, and that write raises the error.
TEST_F(StartupTest, UnwritableConfigurationStopsStartUpWithTheMessage) {
  std::string blocker = dir.Write("file", "x");
  ::setenv("QUORVA_CONFIG_DIR", blocker.c_str(), 1);
  try {
    InitializeApplication({});
    FAIL() << "start-up went on without its rules";
  } catch (const EIniFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocker + "/QUORVA32.INI");
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Whatever the configuration file holds, start-up and reading every stored
// session go through without a crash and leave sane values.
TEST(StartupRobustness, JunkConfigurationFallsBack) {
  test::ScopedConfigDir cfg;
  std::string junk;
  // A fixed seed makes the junk identical on every run; the unsigned multiplication wraps around
  // by definition.
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>((seed >> 16) & 0xFF);
    // The mask tests the lowest three bits of c, so every multiple of 8 becomes a line break. That
    // splits the junk into many short lines and also keeps zero bytes out of it.
    junk += (c == '\n' || (seed & 0x70000) == 0) ? '\n' : c;
  }
  // The backslash between the question marks stops older language modes from reading them, with
  // the slash, as a trigraph. The junk goes last so that the handwritten sections are met first.
  test::WriteFileBytes(
      cfg.IniPath(), "[Sessions]\nA=" + std::string(5000, '/') + "\nB=$$$/%%%//?\?/zz/99/$ZZ\n" +
                         "C=/x/y//nosuch/abc/-999/$FFFFFFFFFFFF\n[Rules]\n<default>=f;tZZ;s;m/;w;c;o\n" +
                         "[Directory Window]\nConfirmFileView=0x\nFlatButtons=--1\n" + junk);
  InitializeApplication({"--rules", "/", "--", std::string(3000, 'x')});
  EXPECT_TRUE(ConfirmFileView);
  EXPECT_TRUE(FlatButtons);
  for (int i = 0; i < SessionList.Count(); ++i) {
    // A new object for each entry keeps values of one session from hiding a failed read of the
    // next.
    TSession s;
    s.LoadFromList(i);
    EXPECT_GE(s.LeftTimeZone, -12);
    EXPECT_LE(s.LeftTimeZone, 12);
    EXPECT_GE(s.RightTimeZone, -12);
    EXPECT_LE(s.RightTimeZone, 12);
    EXPECT_FALSE(s.Filters.empty());
  }
  // The file does hold a <default> rule, so the seeded one with t8 is not used; its unreadable tZZ
  // leaves the built-in width of 4.
  EXPECT_EQ(CurrentSession.TextRules.TabWidth, 4) << "unreadable entries keep the defaults";
}

}  // namespace
}  // namespace qv
