// git mergetool with the README's configuration, end to end: real git runs
// the tool command, the viewer is opened with the arguments git passed and
// driven as a user would, and git must take the merged file it wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/core/Startup.h"
#include "openwith/core/OpenWith.h"
#include "shell/core/Globals.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "text/core/TextComparison.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GitMergetoolTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  std::string repo;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  void SetUp() override {
    if (QProcess::execute(QStringLiteral("git"), {QStringLiteral("--version")}) != 0)
      GTEST_SKIP() << "git is missing";
    dir.MakeDir("home");
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir / "home"));
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    repo = dir.MakeDir("repo");
  }
  // Runs git in the repository; its standard output.
  std::string Git(const QStringList& args, int expectedCode = 0) {
    QProcess git;
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(QString::fromStdString(repo));
    git.start(QStringLiteral("git"), args);
    EXPECT_TRUE(git.waitForFinished(30000));
    EXPECT_EQ(git.exitCode(), expectedCode) << args.join(' ').toStdString() << "\n"
                                            << git.readAllStandardError().toStdString();
    return git.readAllStandardOutput().toStdString();
  }
};

TEST_F(GitMergetoolTest, TheViewerWritesTheMergedFileGitTakes) {
  Git({"init", "-q", "-b", "main"});
  Git({"config", "user.name", "test"});
  Git({"config", "user.email", "test@localhost"});
  dir.Write("repo/notes.txt", "first\nshared\nlast\n");
  Git({"add", "notes.txt"});
  Git({"commit", "-q", "-m", "base"});
  Git({"checkout", "-q", "-b", "theirs"});
  dir.Write("repo/notes.txt", "first\ntheir line\nlast\n");
  Git({"commit", "-q", "-am", "theirs"});
  Git({"checkout", "-q", "main"});
  dir.Write("repo/notes.txt", "first\nour line\nlast\n");
  Git({"commit", "-q", "-am", "ours"});
  Git({"merge", "-q", "theirs"}, 1);
  ASSERT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "notes.txt\n");

  // The README's tool command, with a stand-in for the program that hands the
  // test what git gave it and ends when the window has closed.
  const std::string tool = dir.Write("quorva",
                                     "#!/bin/sh\n"
                                     "printf '%s\\n' \"$@\" > \"" +
                                         dir / "args.tmp" +
                                         "\"\n"
                                         "mv \"" +
                                         dir / "args.tmp" + "\" \"" + dir / "args" +
                                         "\"\n"
                                         "i=0\n"
                                         "while [ ! -e \"" +
                                         dir / "closed" +
                                         "\" ] && [ $i -lt 600 ]; do\n"
                                         "  sleep 0.1; i=$((i+1))\n"
                                         "done\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  Git({"config", "mergetool.quorva.cmd",
       QString::fromStdString(tool) + " \"$LOCAL\" \"$REMOTE\" --mergeoutput=\"$MERGED\""});
  Git({"config", "mergetool.quorva.trustExitCode", "false"});
  Git({"config", "mergetool.keepBackup", "false"});

  QProcess mergetool;
  mergetool.setProcessEnvironment(env);
  mergetool.setWorkingDirectory(QString::fromStdString(repo));
  mergetool.start(QStringLiteral("git"), {"mergetool", "-y", "-t", "quorva"});
  ASSERT_TRUE(mergetool.waitForStarted());
  mergetool.closeWriteChannel();  // a question from git must fail, not wait
  ASSERT_TRUE(QTest::qWaitFor([&] { return ::access((dir / "args").c_str(), F_OK) == 0; }, 30000))
      << mergetool.readAllStandardError().toStdString();

  // The program's start-up with the arguments git passed, in the folder git
  // started it in (the names are relative to it).
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(repo.c_str()), 0);
  struct TBack {
    const char* dir;
    ~TBack() { (void)!::chdir(dir); }
  } back{here};
  std::vector<std::string> args;
  std::istringstream lines(ReadText(dir / "args"));
  for (std::string l; std::getline(lines, l);) args.push_back(l);
  ASSERT_EQ(args.size(), 3u);
  InitializeApplication(args);
  ASSERT_EQ(StartMode, kStartFiles);
  std::string merged;
  ASSERT_TRUE(OptionValue(CommandOptions, "mergeoutput", merged));
  EXPECT_EQ(ReadText(FirstParam), "first\nour line\nlast\n");
  EXPECT_EQ(ReadText(SecondParam), "first\ntheir line\nlast\n");

  // git sees the merge done by the merged file's time, to the second.
  QTest::qWait(1100);
  // In the viewer: take their line into ours, save, close.
  std::string asked;
  QTimer::singleShot(0, [&] {
    auto* v = qobject_cast<TViewerForm*>(QApplication::activeModalWidget());
    ASSERT_NE(v, nullptr);
    v->Settings.MakeBackups = false;
    v->ListBox->selectAll();
    v->MarkRows(leToLeft);
    prompt.Then(Answer::Yes);
    v->SaveBtnClick();
    if (!prompt.Texts().empty()) asked = prompt.Texts().back();
    v->reject();
  });
  EXPECT_EQ(ViewFilePair(FirstParam, SecondParam), 1) << "the viewer saved";
  EXPECT_EQ(asked, "Write modified file to " + merged + "?");
  EXPECT_EQ(ReadText(FirstParam), "first\nour line\nlast\n") << "the two versions are left alone";
  EXPECT_EQ(ReadText(SecondParam), "first\ntheir line\nlast\n");
  dir.Write("closed", "");

  ASSERT_TRUE(mergetool.waitForFinished(30000));
  EXPECT_EQ(mergetool.exitCode(), 0) << mergetool.readAllStandardError().toStdString();
  EXPECT_EQ(ReadText(dir / "repo/notes.txt"), "first\ntheir line\nlast\n");
  EXPECT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "") << "git took the merge as resolved";
  EXPECT_EQ(Git({"show", ":notes.txt"}), "first\ntheir line\nlast\n") << "and staged it";
}

}  // namespace
}  // namespace qv::gui
