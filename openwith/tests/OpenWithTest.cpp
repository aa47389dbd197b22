/*
 * Tests command line splitting and expansion, the start of external programs, and the choice and
 * calling of viewers. The command line tests are tables of inputs and expected words.
 * ExternalAppTest starts real processes in a temporary folder and reads their effects from files,
 * while its scripted prompt records the messages shown. PluginTest loads libraries from the build
 * tree and tells which viewer ran by the log the example plug-in writes and by the calls noted in
 * internalCalls. SendToList, PluginList, PluginFolders and InternalViewer are globals, so the
 * fixtures put them back in TearDown.
 */
#include "openwith/core/OpenWith.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/FileSystem.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using Words = std::vector<std::string>;

TEST(CommandLine, SplitByTheShellsQuotingRules) {
  struct Case {
    const char* command;
    Words words;
  } cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"'my prog' \"two words\" x", {"my prog", "two words", "x"}},
      {R"(a\ b "q\"q" 'x\y' "\$HOME")", {"a b", "q\"q", "x\\y", "$HOME"}},
      {"pre'fix'\"ed\"", {"prefixed"}},
      {"''", {""}},
  };
  // Pieces that touch form one word, as pre, 'fix' and "ed" do in the fourth case, and '' alone
  // still counts as an empty word.
  for (const Case& c : cases) {
    Words w;
    EXPECT_TRUE(SplitCommandLine(c.command, w)) << c.command;
    EXPECT_EQ(w, c.words) << c.command;
  }
  Words w;
  EXPECT_FALSE(SplitCommandLine("prog 'open", w));
  EXPECT_FALSE(SplitCommandLine("prog \"open", w));
}

TEST(CommandLine, PlaceholdersAreReplacedInsideTheirWords) {
  // Holds blanks, quotes, a command substitution and both placeholders. It comes through unchanged
  // only if the command is split before the name goes in and inserted text is not scanned again.
  const std::string hostile = "/tmp/it's a $(touch x); \"f\" %f %l.txt";
  struct Case {
    const char* command;
    std::string first, second;
    int line;
    Words argv;
  } cases[] = {
      {"edit %f", "/a b", "/c", 1, {"edit", "/a b"}},       // one %f: the first file only
      {"diff %f %F", "/a", "/c", 1, {"diff", "/a", "/c"}},  // any letter case
      {"edit", "/a", "", 1, {"edit", "/a"}},                // " %f" appended
      {"ed +%l %f", "/a", "", 42, {"ed", "+42", "/a"}},
      {"ed '--file=%f' %L", "/a b", "", 7, {"ed", "--file=/a b", "7"}},
      {"ed %f %f %f", "/a", "/b", 1, {"ed", "/a", "/b", "%f"}},  // further placeholders stay
      {"ed %f %l", hostile, "", 3, {"ed", hostile, "3"}},        // a name's own %f/%l stay
  };
  for (const Case& c : cases) {
    Words argv;
    EXPECT_TRUE(ExpandCommandLine(c.command, c.first, c.second, c.line, argv)) << c.command;
    EXPECT_EQ(argv, c.argv) << c.command;
  }
}

class ExternalAppTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  void TearDown() override { SendToList.Clear(); }

  // The started program runs on its own, so its effect has to be polled for: 500 tries 10 ms
  // apart, about five seconds in all.
  static bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
      if (platform::FileExists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ExternalAppTest, HostileFileNameArrivesAsOneArgument) {
  const std::string hostile = dir.Write("it's a $(touch PWNED); `touch PWNED2` \"x\".txt", "payload");
  const std::string copy = dir / "copy.txt";
  // The target path stands in single quotes, so a blank in the temporary folder's name would not
  // split it.
  SendToList = TNameValueList({"Copier=cp %f '" + copy + "'"});
  // Anything a shell ran would land in the working folder.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_TRUE(RunExternalApp("Copier", hostile, "", 1));
  ASSERT_TRUE(WaitForFile(copy));
  // cp may not have finished writing when the name appears.
  for (int i = 0; i < 100 && ReadFileBytes(copy) != "payload"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileBytes(copy), "payload");
  EXPECT_FALSE(platform::FileExists(dir / "PWNED"));
  EXPECT_FALSE(platform::FileExists(dir / "PWNED2"));
  // A start that succeeds shows no message.
  EXPECT_TRUE(prompt.Asked().empty());
  ASSERT_EQ(::chdir(cwd), 0);
}

// PATH for one test: a folder the user cannot search comes first (only a
// user other than root feels that), then the test's own folders.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    if (const char* p = ::getenv("PATH")) old_ = p;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST_F(ExternalAppTest, FailuresGiveTheirMessages) {
  const std::string locked = dir.MakeDir("locked");
  ::chmod(locked.c_str(), 0);
  const std::string bin = dir.MakeDir("bin");
  const std::string bin2 = dir.MakeDir("bin2");
  ::chmod(dir.Write("bin/quorva-not-runnable", "#!/bin/sh\n").c_str(), 0644);
  // Found twice: the executable one is run, as a shell would.
  ::chmod(dir.Write("bin/quorva-twice", "#!/bin/sh\n").c_str(), 0644);
  const std::string ran = dir / "ran";
  ::chmod(dir.Write("bin2/quorva-twice", "#!/bin/sh\n: > \"$1\"\n").c_str(), 0755);
  // The order matters. The locked folder comes first, so the search has to go on past it, and bin
  // comes before bin2, so the quorva-twice that cannot be run is met first.
  ScopedPath path(locked + ":" + bin + ":" + bin2 + ":/usr/bin:/bin");
  SendToList =
      TNameValueList({"Missing=quorva-no-such-program-here %f", "NoPath=/no/such/folder/prog %f",
                      "Broken=prog 'unclosed %f", "NotProgram=" + dir.Write("plain.txt", "x") + " %f",
                      "NotRunnable=quorva-not-runnable %f", "Twice=quorva-twice %f"});
  EXPECT_FALSE(RunExternalApp("Missing", "/a", "", 1));
  EXPECT_FALSE(RunExternalApp("NoPath", "/a", "", 1));
  EXPECT_FALSE(RunExternalApp("Broken", "/a", "", 1));
  EXPECT_FALSE(RunExternalApp("NotProgram", "/a", "", 1));
  EXPECT_FALSE(RunExternalApp("NotRunnable", "/a", "", 1));
  EXPECT_TRUE(RunExternalApp("Twice", ran, "", 1));
  // The five failures give one message apiece, in the order of the calls; the start of Twice adds
  // none.
  ASSERT_EQ(prompt.Asked().size(), 5u);
  EXPECT_EQ(prompt.Asked()[0].text, "Application not found\r\rMissing");
  EXPECT_EQ(prompt.Asked()[1].text, "Path not found\r\r/no/such/folder/prog %f");
  // 22 is EINVAL on Linux, the value RunExternalApp begins with, because the open quote stops the
  // command before anything is started. The message shows the command as stored, with "%f" still
  // in it.
  EXPECT_EQ(prompt.Asked()[2].text, "Unable to run application\r\rprog 'unclosed %f\rError = 22");
  // Compares the opening only and so leaves the error number free.
  EXPECT_EQ(prompt.Asked()[3].text.rfind("Unable to run application\r\r", 0), 0u);
  // 13 is EACCES: the file is found in bin, but its mode 0644 does not let it run.
  EXPECT_EQ(prompt.Asked()[4].text, "Unable to run application\r\rquorva-not-runnable %f\rError = 13");
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  // The script in bin2 creates the file named by its first argument, so this shows that the right
  // copy ran and that "%f" reached it.
  EXPECT_TRUE(WaitForFile(ran));
  ::chmod(locked.c_str(), 0700);
}

class PluginTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  // Copied while the fixture is constructed, which is before SetUp replaces the folders.
  std::vector<std::string> savedFolders = PluginFolders;
  std::vector<std::string> internalCalls;

  void SetUp() override {
    PluginFolders = {test::InBuildTree("plugins"), test::InBuildTree("openwith/test-plugins")};
    // Answers 1, while a plug-in that has InvokeViewer makes RunViewer answer 0, so the result
    // alone tells which kind ran. The lambda holds this and must be removed before the fixture
    // goes.
    InternalViewer = [this](const std::string& l, const std::string& r) {
      internalCalls.push_back(l + "|" + r);
      return 1;
    };
  }
  void TearDown() override {
    PluginFolders = savedFolders;
    InternalViewer = nullptr;
    PluginList.Clear();
  }
  std::string Log() {
    std::string path = cfg.path() + "/ExamplePlugin.log";
    return platform::FileExists(path) ? ReadFileBytes(path) : "";
  }
};

TEST_F(PluginTest, ExamplePluginIsCalledWithShortStrings) {
  EXPECT_EQ(PluginInfo("Example"), "Example plug-in: writes the file pair it is given to a log");
  EXPECT_EQ(RunViewer("Example", "/l/a.txt", ""), 0);
  // SetIniFilename is called before InvokeViewer, hence the order of the lines. The empty right
  // name arrives with length 0 and leaves "right=" bare.
  EXPECT_EQ(Log(), "ini=" + IniFileName() + "\nleft=/l/a.txt\nright=\n");
  // A path longer than 255 characters is cut to 255.
  const std::string longPath = "/" + std::string(300, 'p');
  RunViewer("Example", longPath, "/r");
  // longPath has 301 characters; the line break right after the 255th shows that the rest was
  // dropped.
  EXPECT_NE(Log().find("left=" + longPath.substr(0, 255) + "\nright=/r\n"), std::string::npos);
}

TEST_F(PluginTest, LibrariesAreFoundInThePluginFoldersOnly) {
  EXPECT_EQ(PluginPath("Example"), test::InBuildTree("plugins/Example.so"));
  for (const char* bad : {"", ".", "..", "../plugins/Example", "/usr/lib/x86_64-linux-gnu/libc"})
    EXPECT_EQ(PluginPath(bad), "") << bad;
  // The name has no slash and is therefore looked up, but only in the two folders set by SetUp.
  EXPECT_THROW(RunViewer("libc", "a", "b"), EPluginNotFound);
  try {
    RunViewer("NoSuchPlugin", "a", "b");
  } catch (const EPluginNotFound& e) {
    EXPECT_STREQ(e.what(), "Plugin NoSuchPlugin not found");
  }
  EXPECT_EQ(RunViewer("Internal Text Viewer", "a", "b"), 1);
  EXPECT_EQ(RunViewer("<DEFAULT>", "a", "b"), 1);
}

TEST_F(PluginTest, ViewFilePairChoosesByExtension) {
  PluginList = TNameValueList({"Example=txt c", "<default>=*"});
  EXPECT_EQ(ViewFilePair("/l/A.TXT", "/r/A.TXT"), 0);
  EXPECT_NE(Log().find("left=/l/A.TXT\nright=/r/A.TXT\n"), std::string::npos);
  EXPECT_TRUE(internalCalls.empty());
  EXPECT_EQ(ViewFilePair("/l/Makefile", "/r/Makefile"), 1);  // no extension: the internal viewer
  EXPECT_EQ(ViewFilePair("", "/r/b.c"), 0);                  // the right side's extension
  // One entry after three calls: the other two pairs went to the plug-in.
  EXPECT_EQ(internalCalls, std::vector<std::string>{"/l/Makefile|/r/Makefile"});

  PluginList = TNameValueList({"Example=/"});
  // The word "/" stands for a name without an extension.
  EXPECT_EQ(ViewFilePair("/l/Makefile", "/r/Makefile"), 0);
  EXPECT_EQ(ViewFilePair("/l/a.pas", "/r/a.pas"), 1);  // nothing matched: the internal viewer
}

TEST_F(PluginTest, PluginWithoutInvokeViewerPassesThePairOn) {
  PluginList = TNameValueList({"InfoOnly=*", "<default>=*"});
  // RunViewer answers -1 for InfoOnly, so the walk reaches "<default>", whose 1 is returned.
  EXPECT_EQ(ViewFilePair("/l/a.txt", "/r/a.txt"), 1);
  EXPECT_EQ(Log(), "ini=" + IniFileName() + "\n");  // loaded and given the file name
  EXPECT_EQ(internalCalls.size(), 1u);
}

TEST_F(PluginTest, MissingPluginIsAnErrorAndNoOtherViewerRuns) {
  PluginList = TNameValueList({"Gone=*", "<default>=*"});
  // The exception leaves the walk at once, so "<default>" is not tried although its "*" would
  // match.
  EXPECT_EQ(ViewFilePair("/l/a.txt", "/r/a.txt"), 0);
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Plugin Gone not found"});
  EXPECT_TRUE(internalCalls.empty());
}

}  // namespace
}  // namespace qv
