// The merge window driven as a user would: conflicts resolved each way, the
// result saved, the questions on saving and closing, and the exit code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "merge/gui/MergeForm.h"
#include "shell/gui/GuiProcs.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv::gui {
namespace {

// Answers the edit box with a fixed text.
class TTestMergeForm : public TMergeForm {
 public:
  // The reply put in place of the box's text; set it before the edit command runs.
  QString Typed;
  // The text the box was given on entry, kept so that a test can check what the user would have
  // started from.
  QString Shown;
  // Returning true counts as OK, so the edit command carries on with the reply and no modal box
  // blocks the test.
  bool EditLinesDialog(QString& text) override {
    Shown = text;
    text = Typed;
    return true;
  }
};

// A change on LOCAL only (first line), a conflict (fourth) and a change on
// REMOTE only (last). (A change of case alone is minor under the default
// rules set, so the changes change letters.)
const char* const kBase = "a\nb\nc\nd\ne\nf\n";
// Merged with the base and REMOTE, this gives X, b, c, then the conflict of L against R over d,
// then e and Y.
const char* const kLocal = "X\nb\nc\nL\ne\nf\n";
const char* const kRemote = "a\nb\nc\nR\ne\nY\n";

// Members are built in this order and destroyed in reverse, so the configuration folder and the
// scripted prompt exist before the form does and outlast it.
class MergeFormTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  std::string local, base, remote, out;
  TTestMergeForm form;

  void SetUp() override {
    local = dir.Write("local.txt", kLocal);
    base = dir.Write("base.txt", kBase);
    remote = dir.Write("remote.txt", kRemote);
    // Only the path is made here; the closing test relies on no file being there until a save.
    out = dir / "out.txt";
  }
  // For the tests that need a visible window, such as those sending keys. A failed assertion in
  // here leaves only this helper, not the test that called it.
  void OpenAll(const std::string& output) {
    ASSERT_TRUE(form.Open(local, base, remote, output));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
};

TEST_F(MergeFormTest, EachResolutionIsSaved) {
  struct Case {
    const char* name;
    TMergeResolution how;
    const char* middle;  // the conflict's lines in the saved file
  } const cases[] = {
      {"local", TMergeResolution::Local, "L\n"},
      {"remote", TMergeResolution::Remote, "R\n"},
      {"local then remote", TMergeResolution::LocalThenRemote, "L\nR\n"},
      {"remote then local", TMergeResolution::RemoteThenLocal, "R\nL\n"},
      {"edited", TMergeResolution::Edited, "mine\nand more\n"},
  };
  // A new form for each case keeps undo steps and saved state from carrying over, while the output
  // file is the same one and is overwritten each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestMergeForm f;
    ASSERT_TRUE(f.Open(local, base, remote, out));
    EXPECT_EQ(f.StatusLeft->text(), QStringLiteral("1 unresolved conflict of 1 | Modified"));
    ASSERT_TRUE(f.Merge().Chunks()[static_cast<size_t>(f.CurrentChunk())].Kind == TMergeKind::Conflict)
        << "the window opens at the conflict";
    // The edit goes through its action and the scripted box; the other choices call Resolve
    // directly. The box must open on the marked conflict, since nothing has been chosen yet.
    if (c.how == TMergeResolution::Edited) {
      f.Typed = QStringLiteral("mine\nand more\n");
      f.EditAct->trigger();
      EXPECT_TRUE(f.Shown.startsWith(QStringLiteral("<<<<<<< local.txt\nL\n||||||| base.txt\nd\n")))
          << f.Shown.toStdString();
    } else {
      f.Resolve(c.how);
    }
    EXPECT_EQ(f.StatusLeft->text(), QStringLiteral("All conflicts resolved | Modified"));
    // Resolving alone does not change the exit code; it depends on what was last saved.
    EXPECT_EQ(f.ExitCode(), 1) << "nothing saved yet";
    ASSERT_TRUE(f.Save());
    // For "local then remote" the file is X, b, c, L, R, e, Y: the one-sided changes are in it
    // without any command.
    EXPECT_EQ(test::ReadFileBytes(out), std::string("X\nb\nc\n") + c.middle + "e\nY\n");
    EXPECT_EQ(f.ExitCode(), 0);
    EXPECT_EQ(test::ReadFileBytes(local), kLocal) << "LOCAL is left alone";
  }
  EXPECT_TRUE(prompt.Texts().empty()) << "a clean result to OUT is written without asking";
}

TEST_F(MergeFormTest, UndoTakesBackOneStepAtATime) {
  OpenAll(out);
  // The index stays good through the test, because resolving changes a chunk's lines and not the
  // list of chunks.
  const auto chunk = static_cast<size_t>(form.CurrentChunk());
  form.TakeLocalAct->trigger();
  form.Typed = QStringLiteral("typed");
  form.EditAct->trigger();
  EXPECT_EQ(form.ResultLines(chunk), std::vector<std::string>{"typed"});
  EXPECT_EQ(form.Shown, QStringLiteral("L")) << "the box starts from the result shown";
  // Two steps are on the undo list, taking LOCAL and then the edit; this removes the edit and must
  // bring back L, not the markers.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.ResultLines(chunk), std::vector<std::string>{"L"});
  form.Undo();
  EXPECT_EQ(form.Merge().UnresolvedCount(), 1);
  // With both steps taken back the list is empty, so the action is disabled.
  EXPECT_FALSE(form.UndoAct->isEnabled());
  // Saving the markers asks first; the exit code then says conflicts remain.
  prompt.Then(Answer::Yes);
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(prompt.Texts().back(), "1 conflict is not resolved. Save the result with conflict markers?");
  // The markers carry the file names without their folder, and the base line d stands between the
  // two sides.
  EXPECT_EQ(
      test::ReadFileBytes(out),
      "X\nb\nc\n<<<<<<< local.txt\nL\n||||||| base.txt\nd\n=======\nR\n>>>>>>> remote.txt\ne\nY\n");
  EXPECT_EQ(form.ExitCode(), 1);
}

TEST_F(MergeFormTest, PanesShowEveryChunkLevelInItsColours) {
  // Written before opening, because the files are read in Open. Two LOCAL lines against one REMOTE
  // line make the panes differ in length within the conflict.
  dir.Write("local.txt", "X\nb\nc\nL1\nL2\ne\nf\n");
  OpenAll(out);
  form.SetShowBase(true);
  const auto& rows = form.ChunkRows();
  // The last entry of the row list is the total, so equal block counts mean that no pane is short
  // or has a stray block at its end.
  for (QPlainTextEdit* p : {form.LocalPane, form.BasePane, form.ResultPane, form.RemotePane})
    EXPECT_EQ(p->document()->blockCount(), rows.back()) << p->objectName().toStdString();
  // The expected colours pass through the same adjustment to the pane's background, so the
  // comparison holds under a light or a dark palette.
  const QColor different = ReadableOn(ToQColor(form.Settings.DifferentColor),
                                      form.ResultPane->palette().color(QPalette::Base));
  const QColor similar =
      ReadableOn(ToQColor(form.Settings.SimilarColor), form.ResultPane->palette().color(QPalette::Base));
  auto colourAt = [](QPlainTextEdit* p, int row) {
    return p->document()->findBlockByNumber(row).charFormat().foreground().color();
  };
  // Taken as a number, not looked up again: the rows above the conflict do not change when it is
  // resolved, so it still finds the first row after REMOTE is taken.
  const int conflict = rows[static_cast<size_t>(form.CurrentChunk())];
  EXPECT_EQ(form.ResultPane->document()->findBlockByNumber(conflict).text(),
            QStringLiteral("<<<<<<< local.txt"));
  EXPECT_EQ(colourAt(form.ResultPane, conflict), different);
  EXPECT_EQ(colourAt(form.LocalPane, conflict), different);
  EXPECT_EQ(colourAt(form.ResultPane, 0), similar) << "the line taken from LOCAL by itself";
  EXPECT_EQ(colourAt(form.LocalPane, 0), similar);
  // The remote pane's one line of the conflict is filled out to the chunk's rows.
  EXPECT_EQ(form.RemotePane->document()->findBlockByNumber(conflict + 1).blockFormat().background(),
            QBrush(ToQColor(form.Settings.MissingColor)));
  form.TakeRemoteAct->trigger();
  EXPECT_EQ(form.ResultPane->document()->findBlockByNumber(conflict).text(), QStringLiteral("R"));
  EXPECT_EQ(colourAt(form.ResultPane, conflict), similar) << "a resolved conflict";
  test::Grab(&form, QStringLiteral("merge-window"));
}

TEST_F(MergeFormTest, TheViewersKeysStepThroughConflicts) {
  dir.Write("base.txt", "1\nx\n3\n4\n5\ny\n7\n8\n9\nz\n");
  dir.Write("local.txt", "1\nxl\n3\n4\n5\ny\n7\n8\n9\nzl\n");
  dir.Write("remote.txt", "1\nxr\n3\n4\n5\nyr\n7\n8\n9\nzr\n");
  OpenAll(out);
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Conflict 1 of 2: unresolved"));
  const int first = form.CurrentChunk();
  // Passes over the REMOTE-only change between the two conflicts.
  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Conflict 2 of 2: unresolved"));
  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Conflict 2 of 2: unresolved"))
      << "stays at the last";
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(form.CurrentChunk(), first);
  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Changed in REMOTE only: taken"))
      << "Next Change stops at the chunk merged by itself";
  // From the REMOTE-only chunk this goes back to the first conflict, which the next key resolves
  // with LOCAL first.
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.StatusLeft->text(), QStringLiteral("1 unresolved conflict of 2 | Modified"));
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Conflict 1 of 2: both taken, LOCAL first"));
  // A click on a row makes its chunk the current one.
  QTextCursor c(form.RemotePane->document()->findBlockByNumber(form.ChunkRows().back() - 1));
  form.RemotePane->setTextCursor(c);
  EXPECT_EQ(form.StatusRight->text(), QStringLiteral("Conflict 2 of 2: unresolved"));
}

TEST_F(MergeFormTest, ClosingAsksAboutTheUnsavedResultAndOpenConflicts) {
  OpenAll(out);
  // Cancel at the first question stops the closing, so the one about conflicts is not reached.
  prompt.Then(Answer::Cancel);
  form.reject();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(prompt.Texts().back(), "Save changes to " + out + "?");
  // The first No declines saving and the second declines closing with the conflict open.
  prompt.Then(Answer::No).Then(Answer::No);
  // Goes through the close event where the other two attempts use reject; both ways must ask the
  // same questions.
  form.close();
  EXPECT_TRUE(form.isVisible()) << "No to closing with a conflict open";
  EXPECT_EQ(prompt.Texts().back(), "1 conflict is not resolved. Close the merge window?");
  prompt.Then(Answer::No).Then(Answer::Yes);
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.ExitCode(), 1);
  // Declining to save must not leave a file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST_F(MergeFormTest, SavingAtCloseEndsTheQuestions) {
  OpenAll(out);
  form.Resolve(TMergeResolution::Remote);
  prompt.Then(Answer::Yes);
  form.reject();
  EXPECT_FALSE(form.isVisible());
  // The conflict is resolved and the save succeeds, so neither the question about conflicts nor a
  // second one about saving follows.
  EXPECT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(form.ExitCode(), 0);
  EXPECT_EQ(test::ReadFileBytes(out), "X\nb\nc\nR\ne\nY\n");
}

TEST_F(MergeFormTest, WithoutOutputTheResultGoesOverLocalAfterAsking) {
  OpenAll("");
  form.Resolve(TMergeResolution::Local);
  // LOCAL is an input file, so writing over it needs a Yes; after a No the save reports false and
  // the file keeps its bytes.
  prompt.Then(Answer::No);
  EXPECT_FALSE(form.Save());
  EXPECT_EQ(prompt.Texts().back(), "Write the merged result over " + local + "?");
  EXPECT_EQ(test::ReadFileBytes(local), kLocal);
  EXPECT_EQ(form.ExitCode(), 1);
  prompt.Then(Answer::Yes);
  EXPECT_TRUE(form.Save());
  // Y comes from REMOTE although LOCAL was chosen: the choice covers only the conflict, not the
  // chunks merged by themselves.
  EXPECT_EQ(test::ReadFileBytes(local), "X\nb\nc\nL\ne\nY\n");
  EXPECT_EQ(form.ExitCode(), 0);
}

TEST_F(MergeFormTest, FilesThatCannotBeMergedAreRefused) {
  struct Case {
    const char* name;
    // A string object and not a char pointer, because the binary row holds a NUL; the length 4
    // given there keeps the bytes after it.
    std::string text;  // "" for a missing base
    std::string message;
  } const cases[] = {
      {"binary", std::string("a\0b\n", 4), " is a binary file: not merged"},
      {"missing", "", "Error loading "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "missing.txt";
    if (!c.text.empty()) path = dir.Write("binary.bin", c.text);
    TTestMergeForm f;
    EXPECT_FALSE(f.Open(local, path, remote, out));
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_NE(prompt.Texts().back().find(c.message), std::string::npos) << prompt.Texts().back();
    EXPECT_EQ(f.ExitCode(), 2);
    // Although a form starts out as modified, one that opened nothing has no result to save and
    // may close.
    EXPECT_TRUE(f.CanClose());
  }
}

TEST_F(MergeFormTest, AnEmptyBaseMakesDifferentSidesAConflict) {
  // git passes an empty base for a file both sides added.
  dir.Write("base.txt", "");
  OpenAll(out);
  // With no base line to align on, the two whole files face each other as one conflict, so taking
  // both writes all of REMOTE and then all of LOCAL.
  EXPECT_EQ(form.Merge().ConflictCount(), 1);
  form.Resolve(TMergeResolution::RemoteThenLocal);
  ASSERT_TRUE(form.Save());
  EXPECT_EQ(test::ReadFileBytes(out), std::string(kRemote) + kLocal);
}

TEST(MergeStartTest, ThreeFilesStartTheMergeWindow) {
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  const std::string a = dir.Write("a", "x\n"), b = dir.Write("b", "x\n"), c = dir.Write("c", "x\n");
  // The option is not counted as a file: three paths choose the merge.
  InitializeApplication({a, b, c, "--mergeoutput=o"});
  EXPECT_EQ(StartMode, kStartMerge);
  EXPECT_EQ(ThirdParam, c);
  InitializeApplication({a, b});
  EXPECT_EQ(StartMode, kStartFiles);
  // The second start must also clear the third path left by the first, since these values outlive
  // the call.
  EXPECT_EQ(ThirdParam, "");
}

}  // namespace
}  // namespace qv::gui
