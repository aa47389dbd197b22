// git mergetool with the README's configuration, end to end: real git runs
// the tool command, the viewer is opened with the arguments git passed and
// driven as a user would, and git must take the merged file it wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "cli/core/Startup.h"
#include "merge/gui/MergeForm.h"
#include "openwith/core/OpenWith.h"
#include "shell/core/Globals.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "text/core/TextComparison.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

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
  void Init() {
    Git({"init", "-q", "-b", "main"});
    Git({"config", "user.name", "test"});
    Git({"config", "user.email", "test@localhost"});
  }
  // Two branches that each change `file` from `base` (empty: none, the file
  // added on both) to `ours` and `theirs` (empty: deleted), merged to a conflict.
  void Conflict(const std::string& file, const std::string& base, const std::string& ours,
                const std::string& theirs) {
    Init();
    dir.Write("repo/other.txt", "x\n");
    if (!base.empty()) dir.Write("repo/" + file, base);
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", "base"});
    for (int side = 0; side < 2; ++side) {
      const std::string& text = side == 0 ? theirs : ours;
      if (side == 0) Git({"checkout", "-q", "-b", "theirs"});
      else Git({"checkout", "-q", "main"});
      if (text.empty()) Git({"rm", "-q", QString::fromStdString(file)});
      else dir.Write("repo/" + file, text);
      Git({"add", "-A"});
      Git({"commit", "-q", "-m", side == 0 ? "theirs" : "ours"});
    }
    Git({"merge", "-q", "theirs"}, 1);
  }
  // The README's merge window recipe with a stand-in for the program that
  // hands the test what git gave it and exits with the code the test gives.
  void ConfigureMergeWindow() {
    const std::string tool =
        dir.Write("quorva-merge",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$@\" > \"" +
                      dir / "args.tmp" + "\"\nmv \"" + dir / "args.tmp" + "\" \"" + dir / "args" +
                      "\"\n"
                      "i=0\n"
                      "while [ ! -e \"" +
                      dir / "closed" +
                      "\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                      "exit $(cat \"" +
                      dir / "closed" + "\")\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    Git({"config", "mergetool.quorva.cmd",
         QString::fromStdString(tool) + " \"$LOCAL\" \"$BASE\" \"$REMOTE\" --mergeoutput=\"$MERGED\""});
    Git({"config", "mergetool.quorva.trustExitCode", "true"});
    Git({"config", "mergetool.keepBackup", "false"});
  }
  // Runs git mergetool; when git starts the tool, opens the merge window
  // with its arguments (in its folder), lets `resolve` work it and saves.
  // Answers git's exit code.
  int Mergetool(const std::function<void(TMergeForm&)>& resolve, const QByteArray& input = {}) {
    QProcess mergetool;
    mergetool.setProcessEnvironment(env);
    mergetool.setWorkingDirectory(QString::fromStdString(repo));
    mergetool.start(QStringLiteral("git"), {"mergetool", "-y", "-t", "quorva"});
    EXPECT_TRUE(mergetool.waitForStarted());
    if (!input.isEmpty()) mergetool.write(input);
    mergetool.closeWriteChannel();  // a question from git must fail, not wait
    const bool started = QTest::qWaitFor(
        [&] {
          return ::access((dir / "args").c_str(), F_OK) == 0 ||
                 mergetool.state() == QProcess::NotRunning;
        },
        30000);
    EXPECT_TRUE(started);
    if (::access((dir / "args").c_str(), F_OK) == 0) {
      char here[4096];
      EXPECT_NE(::getcwd(here, sizeof here), nullptr);
      EXPECT_EQ(::chdir(repo.c_str()), 0);
      std::vector<std::string> args;
      std::istringstream lines(test::ReadFileBytes(dir / "args"));
      for (std::string l; std::getline(lines, l);) args.push_back(l);
      EXPECT_EQ(args.size(), 4u);
      InitializeApplication(args);
      EXPECT_EQ(StartMode, kStartMerge);
      std::string merged;
      EXPECT_TRUE(OptionValue(CommandOptions, "mergeoutput", merged));
      int code = 2;
      {
        TMergeForm form;
        if (form.Open(FirstParam, SecondParam, ThirdParam, merged)) {
          resolve(form);
          prompt.Then(Answer::Yes);  // conflict markers, when asked
          form.Save();
        }
        code = form.ExitCode();
      }
      (void)!::chdir(here);
      dir.Write("closed", std::to_string(code));
    }
    EXPECT_TRUE(mergetool.state() == QProcess::NotRunning || mergetool.waitForFinished(30000));
    mergetool_output =
        mergetool.readAllStandardOutput().toStdString() + mergetool.readAllStandardError().toStdString();
    return mergetool.exitCode();
  }
  std::string mergetool_output;
};

// The merge window, as the README configures it: git trusts its exit code.
TEST_F(GitMergetoolTest, TheMergeWindowsResultAndExitCodeReachGit) {
  struct Case {
    const char* name;
    bool resolve;
  } const cases[] = {{"resolved", true}, {"left open", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("closed.gone", "");
    ::unlink((dir / "closed").c_str());
    ::unlink((dir / "args").c_str());
    QDir(QString::fromStdString(repo)).removeRecursively();
    repo = dir.MakeDir("repo");
    Conflict("notes.txt", "first\nshared\nlast\n", "first\nour line\nlast\n",
             "first\ntheir line\nlast\n");
    ConfigureMergeWindow();
    int32_t baseLines = -1;
    const int code = Mergetool([&](TMergeForm& f) {
      baseLines = f.Merge().Chunks()[static_cast<size_t>(f.CurrentChunk())].Base.Count;
      if (c.resolve) f.Resolve(TMergeResolution::RemoteThenLocal);
    });
    EXPECT_EQ(baseLines, 1) << "the base was passed: the conflict replaced its one line";
    if (c.resolve) {
      EXPECT_EQ(code, 0) << mergetool_output;
      EXPECT_EQ(test::ReadFileBytes(dir / "repo/notes.txt"), "first\ntheir line\nour line\nlast\n");
      EXPECT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "") << "git took the merge";
      EXPECT_EQ(Git({"show", ":notes.txt"}), "first\ntheir line\nour line\nlast\n");
    } else {
      EXPECT_NE(code, 0) << "git trusts the exit code of a result with conflicts";
      EXPECT_NE(test::ReadFileBytes(dir / "repo/notes.txt").find("<<<<<<< "), std::string::npos);
      EXPECT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "notes.txt\n") << "still unmerged";
    }
  }
}

// A file both sides added: git passes an empty base, and the two versions
// conflict as a whole.
TEST_F(GitMergetoolTest, AnAddAddConflictMergesFromAnEmptyBase) {
  Conflict("new.txt", "", "ours\n", "theirs\n");
  ConfigureMergeWindow();
  int32_t conflicts = 0;
  const int code = Mergetool([&](TMergeForm& f) {
    conflicts = f.Merge().ConflictCount();
    f.Resolve(TMergeResolution::LocalThenRemote);
  });
  EXPECT_EQ(conflicts, 1);
  EXPECT_EQ(code, 0) << mergetool_output;
  EXPECT_EQ(Git({"show", ":new.txt"}), "ours\ntheirs\n");
}

// A file one side deleted: git asks itself whether to keep it and starts no
// tool; the answer "m" keeps the changed file.
TEST_F(GitMergetoolTest, ADeletedFileIsLeftToGitsOwnQuestion) {
  Conflict("gone.txt", "one\ntwo\n", "one\nTWO\n", "");
  ConfigureMergeWindow();
  bool opened = false;
  const int code = Mergetool([&](TMergeForm&) { opened = true; }, "m\n");
  EXPECT_FALSE(opened) << "no merge window for a deleted file";
  EXPECT_EQ(code, 0) << mergetool_output;
  EXPECT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "");
  EXPECT_EQ(Git({"show", ":gone.txt"}), "one\nTWO\n");
}

// Two files and --mergeoutput still open the viewer, for a tool entry that
// leaves the base out.
TEST_F(GitMergetoolTest, TheViewerWritesTheMergedFileGitTakes) {
  Init();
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
  std::istringstream lines(test::ReadFileBytes(dir / "args"));
  for (std::string l; std::getline(lines, l);) args.push_back(l);
  ASSERT_EQ(args.size(), 3u);
  InitializeApplication(args);
  ASSERT_EQ(StartMode, kStartFiles);
  std::string merged;
  ASSERT_TRUE(OptionValue(CommandOptions, "mergeoutput", merged));
  EXPECT_EQ(test::ReadFileBytes(FirstParam), "first\nour line\nlast\n");
  EXPECT_EQ(test::ReadFileBytes(SecondParam), "first\ntheir line\nlast\n");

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
  EXPECT_EQ(test::ReadFileBytes(FirstParam), "first\nour line\nlast\n")
      << "the two versions are left alone";
  EXPECT_EQ(test::ReadFileBytes(SecondParam), "first\ntheir line\nlast\n");
  dir.Write("closed", "");

  ASSERT_TRUE(mergetool.waitForFinished(30000));
  EXPECT_EQ(mergetool.exitCode(), 0) << mergetool.readAllStandardError().toStdString();
  EXPECT_EQ(test::ReadFileBytes(dir / "repo/notes.txt"), "first\ntheir line\nlast\n");
  EXPECT_EQ(Git({"diff", "--name-only", "--diff-filter=U"}), "") << "git took the merge as resolved";
  EXPECT_EQ(Git({"show", ":notes.txt"}), "first\ntheir line\nlast\n") << "and staged it";
}

}  // namespace
}  // namespace qv::gui
