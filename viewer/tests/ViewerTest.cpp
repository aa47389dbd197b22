#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "folders/core/FoldMech.h"
#include "openwith/core/OpenWith.h"
#include "platform/FileSystem.h"
#include "report/gui/PrintReport.h"
#include "report/gui/ReportDlg.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/CompareFilesOnly.h"
#include "shell/gui/GuiProcs.h"
#include "shell/testsupport/Palettes.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "toolbar/gui/ToolbarControl.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// A viewer whose dialogs answer from the test.
class TTestViewer : public TViewerForm {
 public:
  std::deque<std::string> SaveNames;  // empty name: the dialog is cancelled
  bool RealSaveDialog = false;        // the program's own save dialog
  std::string OpenName;
  TClipboardChoice ClipboardChoice = TClipboardChoice::None;
  int ClipboardAsked = 0;
  int GoLine = 0;
  TSide GoSide = TSide::Left;
  TReportDest ReportDest = TReportDest::None;
  std::string ReportFile;
  std::string PatchFile, PatchOffered;  // empty PatchFile: the dialog is cancelled
  TCounts Info;

 protected:
  bool AskSaveFileName(TSide side, std::string& name) override {
    if (RealSaveDialog) return TViewerForm::AskSaveFileName(side, name);
    if (SaveNames.empty()) return false;
    name = SaveNames.front();
    SaveNames.pop_front();
    return !name.empty();
  }
  bool AskOpenFileName(TSide, std::string& name) override {
    name = OpenName;
    return !name.empty();
  }
  TClipboardChoice AskClipboardChoice() override {
    ++ClipboardAsked;
    return ClipboardChoice;
  }
  bool AskGoToLine(int& number, TSide& side) override {
    number = GoLine;
    side = GoSide;
    return true;
  }
  TReportDest AskReportDestination(std::string& file) override {
    file = ReportFile;
    return ReportDest;
  }
  bool AskPatchFileName(std::string& name) override {
    PatchOffered = name;
    name = PatchFile;
    return !name.empty();
  }

 public:
  // Public, unlike the other answers, so a test can call it directly. It keeps the counts instead
  // of opening a window.
  void ShowComparisonInfo(const TCounts& c) override { Info = c; }
};

// Each test gets its own configuration folder, file folder and prompt log. The text rules belong
// to the whole program, so they are saved before the test and put back after it, and a test may
// change them freely.
class ViewerTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  TRulesObject savedRules;

  void SetUp() override {
    savedRules = CurrentSession.TextRules;
    // The expected alignments, such as the lone "keep" between two differences, are taken under an
    // initial match of 1.
    CurrentSession.TextRules.SetInitialMatch(1);
    CommandOptions.clear();
  }
  void TearDown() override {
    CurrentSession.TextRules = savedRules;
    // Several tests request a cancel; left set, the flag would carry over into the next test's
    // comparison.
    CancelRequested = false;
  }

  // Opens a viewer that has finished reading both files. Names, NoEdit and MergeOutput are set
  // before show(), because showing the window is what starts the load. The caller closes it with
  // reject(), or with CloseQuietly when edits are left on the rows.
  std::unique_ptr<TTestViewer> Open(const std::string& left, const std::string& right,
                                    bool noEdit = false, const std::string& merge = "") {
    auto v = std::make_unique<TTestViewer>();
    v->FileName[TSide::Left] = left;
    v->FileName[TSide::Right] = right;
    v->NoEdit = noEdit;
    v->MergeOutput = merge;
    // Tests about backups switch them on again after Open returns.
    v->Settings.MakeBackups = false;
    QFont f = v->ListBox->font();
    // Without antialiasing each text pixel has exactly the text's colour, which the pixel counts
    // below depend on.
    f.setStyleStrategy(QFont::NoAntialias);
    v->ListBox->setFont(f);
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    // Delivers the events still posted to the viewer, so the load is over and not merely queued
    // when the test goes on.
    QCoreApplication::sendPostedEvents(v.get());
    EXPECT_FALSE(v->LoadPending());
    return v;
  }

  // Displayed rows as their kinds (M S D L R), a "*" before a section start.
  static std::string Shown(TViewerForm& v) {
    // The row kind is used directly as an index into "MSDLR", so the order of the letters has to
    // follow the order of the kinds. "M*DD" is a matching row, then a section of two differing
    // rows.
    std::string out;
    for (const TDisplayItem& i : v.Items())
      out += std::string(i.SectionStart ? "*" : "") + "MSDLR"[v.Comparison().RowKind(i.Row)];
    return out;
  }
  // Each displayed row as its left/right line numbers.
  static std::string LinePairs(TViewerForm& v) {
    std::string pairs;
    for (const TDisplayItem& i : v.Items())
      pairs += std::to_string(v.Comparison().LeftLineNumber(i.Row)) + "/" +
               std::to_string(v.Comparison().RightLineNumber(i.Row)) + " ";
    return pairs;
  }
  static void Select(TViewerForm& v, std::initializer_list<int> items) {
    // The selection is replaced, not extended, so an empty list deselects everything.
    v.ListBox->selectionModel()->clearSelection();
    for (int i : items)
      v.ListBox->selectionModel()->select(v.Model->index(i, 0), QItemSelectionModel::Select);
  }
  // A side given on disk or by the prompt log: closes without questions.
  static void CloseQuietly(TViewerForm& v) {
    // Taking back the edits of every row leaves no side modified, so the close below has nothing
    // to ask.
    for (int32_t r = 0; r < v.Comparison().RowCount(); ++r) v.Comparison().SetRowEdit(r, leNone);
    v.reject();
  }
};

// One pair with every sort of section: two changed lines, a line only on the left, and "Case"
// against "case", which counts as a minor change. The modes hide rows without comparing again, so
// coming back to ShowAll needs no reload.
TEST_F(ViewerTest, RowsSectionsModesAndSummary) {
  auto v = Open(dir.Write("a.txt", "same\nx1\nx2\nkeep\nonly left\nend\nCase\n"),
                dir.Write("b.txt", "same\ny1\ny2\nkeep\nend\ncase\n"));
  EXPECT_EQ(Shown(*v), "M*DD*M*L*M*S");
  // The sections are "*DD", "*L" and "*S". The stars before matching rows mark where a section
  // ends and are not counted.
  EXPECT_EQ(v->Summary->text(), QStringLiteral("3 section(s) different"));
  v->SetDisplayMode(TReportDisplay::JustChanges);
  EXPECT_EQ(Shown(*v), "*DD*L*S");
  v->SetDisplayMode(TReportDisplay::JustMajorChanges);
  EXPECT_EQ(Shown(*v), "*DD*L");
  EXPECT_TRUE(v->JustMajorChangesAct->isChecked());
  v->ShowComparisonInfo(v->ComparisonCounts());  // counts over the displayed items
  v->SetDisplayMode(TReportDisplay::ShowAll);
  // Taken while only major changes were shown: the two D rows are the mismatches, and the matching
  // rows do not count because they were hidden.
  EXPECT_EQ(v->Info.Mismatches, 2);
  EXPECT_EQ(v->Info.LeftOnly, 1);
  EXPECT_EQ(v->Info.Matches, 0);
  EXPECT_TRUE(prompt.Asked().empty());
  v->reject();
}

// The rules dialog is modal, so its handling is registered before the button is clicked, and the
// checks run after it has closed.
TEST_F(ViewerTest, TheRulesCommandComparesAgainUnderTheNewRules) {
  // The named rules start empty, so the value found under "<default>" at the end can only come
  // from the dialog's OK.
  NamedRules.Clear();
  CurrentSession.TextRules.Name = "<default>";
  auto v = Open(dir.Write("a.txt", "same\nCase\n"), dir.Write("b.txt", "same\ncase\n"));
  EXPECT_EQ(Shown(*v), "M*S");
  QToolButton* button = v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("RulesBtn"));
  ASSERT_NE(button, nullptr);
  test::WhenOpens<TRulesProperties>([](TRulesProperties* d) {
    d->IgnoreMinorDiff->setChecked(true);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  button->click();
  EXPECT_TRUE(CurrentSession.TextRules.IgnoreMinorDiff());
  EXPECT_EQ(Shown(*v), "MM") << "a minor difference now matches";
  // Accepting the dialog also stores the rules under their name, folder and text rules together in
  // one value.
  EXPECT_EQ(NamedRules.Value("<default>"),
            StoredRulesValue(CurrentSession.FolderRules, CurrentSession.TextRules));
  EXPECT_TRUE(prompt.Asked().empty());
  v->reject();
}

// A PNG's header holds a ^Z, which ends the text only as a file's last byte:
// two different images are different files.
TEST_F(ViewerTest, DifferentFilesBehindACtrlZDoNotMatch) {
  using namespace std::string_literals;
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  auto v = Open(dir.Write("a.png", png + "\x01\x02"), dir.Write("b.png", png + "\x01\x03"));
  EXPECT_NE(v->Summary->text(), QStringLiteral("Files match"));
  CloseQuietly(*v);
  auto same = Open(dir.Write("c.txt", "a\nb\n"), dir.Write("d.txt", "a\nb\n\x1A"));
  EXPECT_EQ(same->Summary->text(), QStringLiteral("Files match"));
  CloseQuietly(*same);
}

// The change of window state reaches the other window through the event loop, so the test waits
// for it, for two seconds at most, instead of checking at once.
TEST_F(ViewerTest, MinimisingTheViewerMinimisesTheOtherWindows) {
  QWidget folderWindow;
  folderWindow.show();
  auto v = Open(dir.Write("a.txt", "1\n"), dir.Write("b.txt", "2\n"));
  v->setWindowState(v->windowState() | Qt::WindowMinimized);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return bool(folderWindow.windowState() & Qt::WindowMinimized); }, 2000));
  CloseQuietly(*v);
}

TEST_F(ViewerTest, IdenticalFilesMatchAndJustDifferencesIsEmpty) {
  auto v = Open(dir.Write("a.txt", "1\n2\n"), dir.Write("b.txt", "1\n2\n"));
  EXPECT_EQ(Shown(*v), "MM");
  EXPECT_EQ(v->Summary->text(), QStringLiteral("Files match"));
  EXPECT_TRUE(prompt.Asked().empty()) << "no difference to open at, and nothing said about it";
  EXPECT_EQ(v->CurrentItem(), 0);
  v->SetDisplayMode(TReportDisplay::JustChanges);
  EXPECT_TRUE(v->Items().empty());
  v->reject();
}

// A side that cannot be read does not stop the viewer: it reports the error once and shows the
// readable side alone.
TEST_F(ViewerTest, UnreadableSideGivesAnErrorAndAOneSidedDisplay) {
  const std::string missing = dir / "nothere.txt";
  auto v = Open(dir.Write("a.txt", "one\ntwo\n"), missing);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[0].text, "Error loading " + missing + "\r\r" + DosErrorText(2));
  // Rows of a one-sided display have the kind of matching rows, so there is no section and no
  // summary text.
  EXPECT_EQ(Shown(*v), "MM");
  EXPECT_TRUE(v->Summary->text().isEmpty());
  EXPECT_TRUE(v->Comparison().OneSided());
  // The missing half is filled with MissingColor (silver) on every row.
  QImage img = v->ListBox->viewport()->grab().toImage();
  for (int item = 0; item < 2; ++item) {
    QRect r = v->ListBox->visualRect(v->Model->index(item, 0));
    // The sample lies 20 pixels right of the divider at the middle of the row, inside the empty
    // half and clear of the divider itself.
    EXPECT_EQ(img.pixelColor(v->DividerX() + 20, r.center().y()), QColor(0xC0, 0xC0, 0xC0));
  }
  v->reject();
}

// A FIFO with no writer is refused by its type, never waited on; the alarm
// fails the test rather than letting it hang. Its side stays unread and
// cannot be saved over.
TEST_F(ViewerTest, AFifoIsRefusedWithoutWaiting) {
  const std::string fifo = dir / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(20);
  auto v = Open(dir.Write("a.txt", "one\ntwo\n"), fifo);
  ::alarm(0);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(
      prompt.Asked()[0].text,
      "Error loading " + fifo + "\r\rIt is a FIFO (named pipe), not a regular file, and is not read.");
  EXPECT_TRUE(v->Comparison().OneSided());
  EXPECT_FALSE(v->Editable[TSide::Right]);
  v->reject();
}

// Saving a side writes only its rows: a file that exists but could not be
// read must not be editable, a file not there yet may be created.
TEST_F(ViewerTest, SideThatCouldNotBeReadIsEditableOnlyWhenMissing) {
  // Each case gives the right side another reason to fail, and the left side has to stay editable
  // in all of them.
  struct Case {
    const char* name;
    std::string path;
    bool editable;
  };
  std::vector<Case> cases = {
      {"missing", dir / "nothere.txt", true},
      {"folder", dir.MakeDir("sub"), false},
  };
  // Permission bits do not stop the superuser from reading, so this case would prove nothing when
  // the tests run as root.
  if (::geteuid() != 0) {
    const std::string unreadable = dir.Write("wo.txt", "keep\n");
    ::chmod(unreadable.c_str(), 0200);
    cases.push_back({"write-only file", unreadable, false});
  }
  for (const Case& c : cases) {
    // Answers the error message about the unreadable side, which appears while Open loads the
    // pair.
    prompt.Then(Answer::OK);
    auto v = Open(dir.Write("a.txt", "one\n"), c.path);
    EXPECT_EQ(v->Editable[TSide::Right], c.editable) << c.name;
    EXPECT_EQ(v->CopyRightAct->isEnabled(), c.editable) << c.name;
    EXPECT_TRUE(v->Editable[TSide::Left]) << c.name;
    v->reject();
  }
}

// A command is judged by the side it would change: "copy left" needs a writable left file, while
// "copy right" stays available although its text comes from the read-only side.
TEST_F(ViewerTest, ReadOnlyAndNoEditSidesCannotBeChanged) {
  const std::string ro = dir.Write("ro.txt", "a\nb\n");
  ::chmod(ro.c_str(), 0444);
  auto v = Open(ro, dir.Write("b.txt", "a\nc\n"));
  EXPECT_EQ(v->Info1->text(), QStringLiteral("Readonly"));
  EXPECT_FALSE(v->Editable[TSide::Left]);
  EXPECT_TRUE(v->Editable[TSide::Right]);
  EXPECT_FALSE(v->CopyLeftAct->isEnabled());
  EXPECT_FALSE(v->DeleteLeftAct->isEnabled());
  EXPECT_TRUE(v->CopyRightAct->isEnabled());
  v->reject();

  auto n = Open(dir / "b.txt", dir.Write("c.txt", "z\n"), /*noEdit=*/true);
  EXPECT_FALSE(n->Editable[TSide::Left] || n->Editable[TSide::Right]);
  EXPECT_FALSE(n->UndoAct->isEnabled());
  Select(*n, {0});
  // Called directly, past the disabled menu items, to show that marking itself refuses when
  // neither side is editable.
  n->MarkRows(leToRight);
  EXPECT_EQ(n->Comparison().RowEdit(n->Items()[0].Row), leNone);
  EXPECT_FALSE(n->SaveAct->isEnabled());
  n->reject();
}

// The left file has CR LF line ends and the right one LF, so the final bytes show that a copied
// line takes the line end of the file it goes to.
TEST_F(ViewerTest, EditsThenSaveWritesEachSideByteForByte) {
  const std::string a = dir.Write("a.txt", "one\r\ntwo\r\nthree\r\n");
  const std::string b = dir.Write("b.txt", "one\nTWO!\nfour\n");
  auto v = Open(a, b);
  ASSERT_EQ(Shown(*v), "M*DD");
  Select(*v, {1});
  // Marks change no file yet; they are kept on the rows until a save.
  v->MarkRows(leToRight);  // right gets "two"
  Select(*v, {2});
  v->MarkRows(leDelLeft);  // left loses "three"
  EXPECT_EQ(v->Info1->text(), QStringLiteral("Modified"));
  EXPECT_EQ(v->Info2->text(), QStringLiteral("Modified"));
  EXPECT_TRUE(v->SaveAct->isEnabled());
  EXPECT_TRUE(v->SelectedItems().empty());  // marking deselects
  // Undo of row 2 takes the left side's modification back.
  Select(*v, {2});
  // leNone removes the mark of this row only: the left side is unmodified again, while the copy on
  // row 1 still stands.
  v->MarkRows(leNone);
  EXPECT_TRUE(v->Info1->text().isEmpty());
  Select(*v, {2});
  v->MarkRows(leDelLeft);

  // Two answers, because both sides are modified; the left side is asked about first.
  prompt.Then(Answer::Yes).Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(prompt.Texts(),
            (std::vector<std::string>{"Save changes to " + a + "?", "Save changes to " + b + "?"}));
  EXPECT_EQ(ReadFileBytes(a), "one\r\ntwo\r\n");
  // "TWO!" became "two" with the right file's LF. "four" stays, since deleting the left line of
  // its row does not touch the right side.
  EXPECT_EQ(ReadFileBytes(b), "one\ntwo\nfour\n");
  EXPECT_FALSE(platform::FileExists(BackupName(a)));
  EXPECT_TRUE(v->SavedSomething);
  // Saving reads both files again: no edits are left.
  EXPECT_FALSE(v->Modified[TSide::Left] || v->Modified[TSide::Right]);
  EXPECT_FALSE(v->SaveAct->isEnabled());
  // The files now hold one, two and one, two, four: two matching rows, then a line only on the
  // right.
  EXPECT_EQ(Shown(*v), "MM*R");
  v->reject();
}

// A UTF-16 file from another system against the same text in UTF-8: the
// lines match, the status bar names the encoding, and an edited side is
// written back in UTF-16 with its mark.
TEST_F(ViewerTest, Utf16SideMatchesItsUtf8TwinAndIsSavedInUtf16) {
  using namespace std::string_literals;
  const std::string a = dir.Write("a.txt",
                                  "\xFF\xFE"
                                  "o\0n\0e\0\r\0\n\0"
                                  "\x2D\x4E\r\0\n\0"
                                  "x\0\r\0\n\0"s);
  const std::string b = dir.Write("b.txt", "one\r\n\u4e2d\r\ny\r\n");
  auto v = Open(a, b);
  ASSERT_EQ(Shown(*v), "MM*D");
  EXPECT_EQ(v->Info1->text(), QStringLiteral("UTF-16 LE"));
  EXPECT_TRUE(v->Info2->text().isEmpty());
  EXPECT_GE(v->Info1->width(), v->Info1->sizeHint().width());
  Select(*v, {2});
  v->MarkRows(leToLeft);
  EXPECT_EQ(v->Info1->text(), QStringLiteral("Modified UTF-16 LE"));
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(ReadFileBytes(a),
            "\xFF\xFE"
            "o\0n\0e\0\r\0\n\0"
            "\x2D\x4E\r\0\n\0"
            "y\0\r\0\n\0"s);
  EXPECT_EQ(Shown(*v), "MMM");
  EXPECT_EQ(v->Info1->text(), QStringLiteral("UTF-16 LE"));
  v->reject();
}

// A Windows-1252 side without a mark is bytes until the user chooses its
// encoding from the View menu: then it matches its UTF-8 twin, the status
// bar names it, and a save writes Windows-1252 again.
TEST_F(ViewerTest, AnEncodingChosenFromTheMenuReadsASideWithoutAMark) {
  const std::string a = dir.Write("a.txt", "caf\xE9 \x80 5\r\nx\r\n");
  const std::string b = dir.Write("b.txt", "caf\u00e9 \u20ac 5\r\ny\u00e9\r\n");
  auto v = Open(a, b);
  ASSERT_EQ(Shown(*v), "*DD");
  EXPECT_TRUE(v->Info1->text().isEmpty());
  QAction* cp1252 = nullptr;
  for (QAction* act : v->EncodingMenu->actions())
    if (act->text() == QStringLiteral("Windows-1252")) cp1252 = act;
  ASSERT_NE(cp1252, nullptr);
  cp1252->trigger();
  EXPECT_EQ(v->ChosenEncoding(), TTextEncoding::Windows1252);
  EXPECT_TRUE(cp1252->isChecked());
  EXPECT_EQ(Shown(*v), "M*D");
  EXPECT_EQ(v->Info1->text(), QStringLiteral("Windows-1252"));
  // The UTF-8 side is valid UTF-8 and stays as it is.
  EXPECT_TRUE(v->Info2->text().isEmpty());
  Select(*v, {1});
  v->MarkRows(leToLeft);
  // Choosing again with edits asks first; No keeps the edits and the choice.
  prompt.Then(Answer::No);
  v->EncodingMenu->actions().front()->trigger();
  EXPECT_EQ(v->ChosenEncoding(), TTextEncoding::Windows1252);
  EXPECT_TRUE(cp1252->isChecked());
  EXPECT_TRUE(v->Modified[TSide::Left]);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(ReadFileBytes(a), "caf\xE9 \x80 5\r\ny\xE9\r\n");
  EXPECT_EQ(Shown(*v), "MM");
  v->reject();
}

// The backup's name puts "~" before the extension and keeps three characters in all: "a.pas" gives
// "a.~pa", and "a.txt" elsewhere gives "a.~tx".
TEST_F(ViewerTest, SaveWithBackupKeepsTheOldFile) {
  const std::string a = dir.Write("a.pas", "x\ny\n");
  auto v = Open(a, dir.Write("b.pas", "x\nz\n"));
  v->Settings.MakeBackups = true;
  Select(*v, {1});
  v->MarkRows(leToLeft);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(ReadFileBytes(a), "x\nz\n");
  EXPECT_EQ(ReadFileBytes(dir / "a.~pa"), "x\ny\n");
  EXPECT_EQ(ReadFileBytes(dir / "b.pas"), "x\nz\n");  // not modified, not written
  v->reject();
}

TEST_F(ViewerTest, SaveIntoAFolderSwappedForALinkWritesNothingThere) {
  // The left file's folder becomes a link to another folder that holds a
  // file of the same name and an old "backup" of it.
  const std::string a = dir.Write("work/a.pas", "x\ny\n");
  const std::string victim = dir.Write("victim/a.pas", "theirs\n");
  dir.Write("victim/a.~pa", "their backup\n");
  for (bool backups : {true, false}) {
    SCOPED_TRACE(backups);
    auto v = Open(a, dir.Write("b.pas", "x\nz\n"));
    v->Settings.MakeBackups = backups;
    Select(*v, {1});
    v->MarkRows(leToLeft);
    ASSERT_EQ(::rename((dir / "work").c_str(), (dir / "work.moved").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "work").c_str()), 0);
    prompt.Then(Answer::Yes).Then(Answer::OK);
    v->SaveBtnClick();
    EXPECT_EQ(ReadFileBytes(victim), "theirs\n");
    EXPECT_EQ(ReadFileBytes(dir / "victim/a.~pa"), "their backup\n");
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_NE(prompt.Texts().back().find("is no longer the one the file was read from"),
              std::string::npos)
        << prompt.Texts().back();
    EXPECT_TRUE(v->Modified[TSide::Left]);  // the edits stay for another try
    ASSERT_EQ(::unlink((dir / "work").c_str()), 0);
    ASSERT_EQ(::rename((dir / "work.moved").c_str(), (dir / "work").c_str()), 0);
    v->Modified[TSide::Left] = false;
    v->reject();
  }
}

// Choosing a name already is the confirmation, so Save As asks no further question. Backups are
// switched on here to show that neither the old name nor the new one gets one.
TEST_F(ViewerTest, SaveAsNeverBacksUpAndNamesTheNewFile) {
  const std::string a = dir.Write("a.c", "x\n");
  auto v = Open(a, dir.Write("b.c", "y\n"));
  v->Settings.MakeBackups = true;
  Select(*v, {0});
  v->MarkRows(leToLeft);
  v->SaveNames = {dir / "new.c"};
  v->SaveBtnClick(true);
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(ReadFileBytes(dir / "new.c"), "y\n");
  EXPECT_EQ(ReadFileBytes(a), "x\n");
  // The side carries the new name from now on, so the reload after the save and any later save use
  // that file.
  EXPECT_EQ(v->FileName[TSide::Left], dir / "new.c");
  EXPECT_FALSE(platform::FileExists(dir / "a.~c"));
  EXPECT_FALSE(platform::FileExists(dir / "new.~c"));
  v->reject();
}

// Save As starts beside the side's own file; a side without a file starts
// where the user last saved, else beside the other side's file.
TEST_F(ViewerTest, SaveDialogStartsBesideTheFiles) {
  const std::string l = dir.Write("l/a.txt", "x\n");
  const std::string r = dir.Write("r/b.txt", "y\n");
  const std::string elsewhere = dir.MakeDir("elsewhere");
  struct Case {
    const char* name;
    std::string left;
    std::string last;
    std::string start;
  } cases[] = {
      {"its own file", l, elsewhere, dir / "l"},
      {"no file, saved before", "", elsewhere, elsewhere},
      {"no file, nothing saved yet", "", "", dir / "r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last save folder is shared by the whole program: each case sets it, and it is emptied
    // after the loop.
    LastSaveFolder = QString::fromStdString(c.last);
    auto v = Open(c.left, r);
    v->RealSaveDialog = true;
    Select(*v, {0});
    // The right line is copied to the left, so the side without a file has something to save as
    // well.
    v->MarkRows(leToLeft);
    ASSERT_TRUE(v->Modified[TSide::Left]);
    std::string start;
    // Registered before the save, because SaveBtnClick does not return until the dialog is closed.
    test::WhenOpens<QFileDialog>([&](QFileDialog* f) {
      start = f->directory().absolutePath().toStdString();
      // The rejection is queued, so it takes effect only after this callback has returned to the
      // dialog's own loop.
      QMetaObject::invokeMethod(f, "reject", Qt::QueuedConnection);
    });
    v->SaveBtnClick(true);
    EXPECT_EQ(start, c.start);
    // A cancelled dialog must not change the side's name, even when the side had none.
    EXPECT_EQ(v->FileName[TSide::Left], c.left);
    Select(*v, {0});
    // The cancelled save left the edit in place; it is removed so that closing asks nothing.
    v->MarkRows(leNone);
    v->reject();
  }
  LastSaveFolder.clear();
}

// With a merge output the question names that file, the edited left side is written there, and the
// side's own file keeps its old bytes.
TEST_F(ViewerTest, MergeOutputTakesTheSaveAndLeavesTheFile) {
  const std::string a = dir.Write("a.txt", "1\n2\n");
  const std::string merge = dir / "merged.txt";
  auto v = Open(a, dir.Write("b.txt", "1\n3\n"), false, merge);
  Select(*v, {1});
  v->MarkRows(leToLeft);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Write modified file to " + merge + "?"});
  EXPECT_EQ(ReadFileBytes(merge), "1\n3\n");
  EXPECT_EQ(ReadFileBytes(a), "1\n2\n");
  v->reject();
}

// The process's file size limit makes the write fail part of the way through. The edited side is
// about 19 KB and the limit 1 KB, so the failure comes after some bytes have gone out, which is
// where a half-written target would show.
TEST_F(ViewerTest, FailedWriteLeavesTheOldFileAndSaysSo) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i) + "\n";
  const std::string a = dir.Write("a.txt", big);
  auto v = Open(a, dir.Write("b.txt", "other\n"));
  v->Settings.MakeBackups = true;
  Select(*v, {0});
  v->MarkRows(leDelLeft);
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves the
  // write to fail with an ordinary error.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit and the handler are restored before the first assertion, since a failing ASSERT
  // returns at once and would leave both in force for later tests.
  std::signal(SIGXFSZ, oldHandler);
  // The save question, then the error message. Only the question has a scripted answer.
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[1].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[1].text.rfind("Error saving file\r\r", 0), 0u);
  // The target still holds every old byte, because the new text goes to a temporary file that
  // replaces it only when complete.
  EXPECT_EQ(ReadFileBytes(a), big);
  EXPECT_EQ(ReadFileBytes(dir / "a.~tx"), big);
  EXPECT_FALSE(v->SavedSomething);
  EXPECT_TRUE(v->Modified[TSide::Left]);  // the edits are still there to try again
  // The edit survived the failure, so a plain reject() would ask about it again.
  CloseQuietly(*v);
}

// Cancel leaves the window up with its edits, so the second reject() asks the same question again;
// No closes without writing.
TEST_F(ViewerTest, ClosingWithChangesAsksAndCancelKeepsTheViewer) {
  const std::string a = dir.Write("a.txt", "1\n");
  auto v = Open(a, dir.Write("b.txt", "2\n"));
  Select(*v, {0});
  v->MarkRows(leToLeft);
  prompt.Then(Answer::Cancel);
  v->reject();
  EXPECT_TRUE(v->isVisible());
  prompt.Then(Answer::No);
  v->reject();
  EXPECT_FALSE(v->isVisible());
  EXPECT_EQ(ReadFileBytes(a), "1\n");
  EXPECT_EQ(prompt.Texts().size(), 2u);
}

TEST_F(ViewerTest, OpenAndRefreshAskBeforeLosingEdits) {
  auto v = Open(dir.Write("a.txt", "1\n"), dir.Write("b.txt", "2\n"));
  Select(*v, {0});
  v->MarkRows(leToLeft);
  // Refusing keeps the edit, which is why the Open command further down has to ask once more.
  prompt.Then(Answer::No);
  v->RefreshBtnClick();
  EXPECT_TRUE(v->Modified[TSide::Left]);
  // Open replaces the file of the active side, so the side is chosen before the command runs.
  ActiveSide = TSide::Left;
  // The new left file equals the right one, so "Files match" proves that it was loaded and
  // compared.
  v->OpenName = dir.Write("c.txt", "2\n");
  prompt.Then(Answer::Yes);
  v->OpenFileClick();
  EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Lose modifications?", "Lose modifications?"}));
  EXPECT_EQ(v->FileName[TSide::Left], dir / "c.txt");
  EXPECT_EQ(v->Summary->text(), QStringLiteral("Files match"));
  v->reject();
}

// A link is made in two calls: the first remembers a row of one side, the second, on the other
// side, joins the two and aligns again.
TEST_F(ViewerTest, LinkPairsTheMarkedLines) {
  auto v = Open(dir.Write("a.txt", "a\nb\nc\n"), dir.Write("b.txt", "x\ny\nc\n"));
  ASSERT_EQ(Shown(*v), "*DD*M");
  // Mark left line 1 ("a") and right line 2 ("y").
  int leftItem = -1, rightItem = -1;
  // Looks the items up by line number instead of assuming where the alignment put them.
  for (size_t i = 0; i < v->Items().size(); ++i) {
    int32_t row = v->Items()[i].Row;
    if (v->Comparison().LeftLineNumber(row) == 1) leftItem = static_cast<int>(i);
    if (v->Comparison().RightLineNumber(row) == 2) rightItem = static_cast<int>(i);
  }
  ActiveSide = TSide::Left;
  // ContextRow counts displayed items, whereas LinkLeftRow holds a row of the comparison. The two
  // numberings part as soon as a display mode hides rows.
  ContextRow = leftItem;
  v->Link1Click();
  EXPECT_EQ(v->LinkLeftRow, v->Items()[static_cast<size_t>(leftItem)].Row);
  // The marked half is drawn in lime.
  QImage img = v->ListBox->viewport()->grab().toImage();
  QRect r = v->ListBox->visualRect(v->Model->index(leftItem, 0));
  bool lime = false;
  // One exact lime pixel anywhere in the left half is enough; how much of it the text covers
  // depends on the font.
  for (int x = r.left(); x < v->DividerX(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) lime |= img.pixelColor(x, y) == QColor(0, 255, 0);
  EXPECT_TRUE(lime);
  ActiveSide = TSide::Right;
  ContextRow = rightItem;
  v->Link1Click();
  // -1 means that no half of a link is waiting; completing the link resets it.
  EXPECT_EQ(v->LinkLeftRow, -1);
  // Left "a" now stands beside right "y": right "x" is alone before them.
  EXPECT_EQ(LinePairs(*v), "0/1 1/2 2/0 3/3 ");
  v->reject();
}

// Space links the focused row: the first half from one row, then the arrow
// keys move the focus and the side, and the second Space completes the link.
TEST_F(ViewerTest, LinkFromTheKeyboardUsesTheFocusedRow) {
  auto v = Open(dir.Write("a.txt", "a\nb\nc\n"), dir.Write("b.txt", "x\ny\nc\n"));
  ASSERT_EQ(Shown(*v), "*DD*M");
  const QRect first = v->ListBox->visualRect(v->Model->index(0, 0));
  // The click gives the list the focus and makes item 0 current; 20 pixels from the left edge lies
  // in the left half.
  QTest::mouseClick(v->ListBox->viewport(), Qt::LeftButton, {}, QPoint(20, first.center().y()));
  ASSERT_EQ(v->CurrentItem(), 0);
  QTest::keyClick(v->ListBox, Qt::Key_Left);
  QTest::keyClick(v->ListBox, Qt::Key_Space);
  EXPECT_EQ(v->LinkLeftRow, v->Items()[0].Row);
  QTest::keyClick(v->ListBox, Qt::Key_Down);
  QTest::keyClick(v->ListBox, Qt::Key_Right);
  ASSERT_EQ(v->CurrentItem(), 1);
  QTest::keyClick(v->ListBox, Qt::Key_Space);
  EXPECT_EQ(v->LinkLeftRow, -1);
  // The same pairs as linking through the context row gives.
  EXPECT_EQ(LinePairs(*v), "0/1 1/2 2/0 3/3 ");
  v->reject();
}

// When one of two saves fails, the failed side keeps its edits for another
// try and the side already written is not written (nor asked about) again.
TEST_F(ViewerTest, OneFailedSaveOfTwoKeepsThatSidesEdits) {
  // The files lie in separate folders, so that renaming one folder makes only the right side's
  // save fail.
  const std::string a = dir.Write("l/a.txt", "1\n2\n");
  const std::string b = dir.Write("r/b.txt", "1\n3\n");
  auto v = Open(a, b);
  ASSERT_EQ(Shown(*v), "M*D");
  Select(*v, {1});
  v->MarkRows(leToRight);  // the right side is to get "2"
  Select(*v, {0});
  v->MarkRows(leDelLeft);  // the left side is to lose "1"
  // The right file's folder is gone under its old name, so its save fails after the left side has
  // already been written.
  ASSERT_EQ(::rename((dir / "r").c_str(), (dir / "moved").c_str()), 0);
  prompt.Then(Answer::Yes).Then(Answer::Yes);
  v->SaveBtnClick();
  // Two questions and one error. Nothing was read again, because a reload would have thrown away
  // the right side's edit.
  ASSERT_EQ(prompt.Asked().size(), 3u);
  EXPECT_EQ(prompt.Asked()[2].text.rfind("Error saving file\r\r", 0), 0u);
  EXPECT_EQ(ReadFileBytes(a), "2\n");
  EXPECT_TRUE(v->Modified[TSide::Right]);
  // The left row still carries its delete mark; the side counts as saved because the viewer
  // remembers that it was written.
  EXPECT_FALSE(v->Modified[TSide::Left]);
  EXPECT_EQ(v->Comparison().Row(v->Items()[1].Row).Edit, leToRight);
  EXPECT_TRUE(v->SaveAct->isEnabled());
  // Activating the window does not take the written side for a change on disk.
  v->CheckFilesChanged();
  EXPECT_EQ(prompt.Asked().size(), 3u);

  ASSERT_EQ(::rename((dir / "moved").c_str(), (dir / "r").c_str()), 0);
  // One answer is enough for the second try: the left side is no longer modified and is not asked
  // about.
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(prompt.Texts().back(), "Save changes to " + b + "?");
  // Three prompts from before and one new question. A second write of the left side would have
  // added a fifth.
  EXPECT_EQ(prompt.Asked().size(), 4u);
  EXPECT_EQ(ReadFileBytes(b), "1\n2\n");
  EXPECT_EQ(ReadFileBytes(a), "2\n");
  // With both sides written the files are read again, which clears the marks.
  EXPECT_FALSE(v->Modified[TSide::Left] || v->Modified[TSide::Right]);
  v->reject();
}

// The differences sit at items 1 and 4. Next goes 0, 1, 4 and then reports that there is no more;
// Previous, started at item 5, goes 4, 1 and reports the same. Neither wraps round, unlike Find.
TEST_F(ViewerTest, NextAndPreviousDifference) {
  auto v = Open(dir.Write("a.txt", "s\nd1\ns2\ns3\nd2\ns4\n"),
                dir.Write("b.txt", "s\nD1x\ns2\ns3\nD2x\ns4\n"));
  ASSERT_EQ(Shown(*v), "M*D*MM*D*M");
  v->SetCurrentItem(0, false);
  v->NextBtnClick();
  EXPECT_EQ(v->CurrentItem(), 1);
  EXPECT_TRUE(v->SelectedItems().empty());  // DiffSelectStyle 0: the caret only
  // Style 1 also selects the rows of the difference it moves to.
  v->Settings.DiffSelectStyle = 1;
  v->NextBtnClick();
  EXPECT_EQ(v->CurrentItem(), 4);
  EXPECT_EQ(v->SelectedItems(), std::vector<int>{4});
  v->NextBtnClick();
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Next difference not found"});
  v->SetCurrentItem(5, false);
  v->PrevBtnClick();
  EXPECT_EQ(v->CurrentItem(), 4);
  v->PrevBtnClick();
  EXPECT_EQ(v->CurrentItem(), 1);
  v->PrevBtnClick();
  EXPECT_EQ(prompt.Texts().back(), "Previous difference not found");
  v->reject();
}

// After Next or Previous Difference the rows of that difference carry a bar
// at both ends, whether the select style only moves the caret (0) or
// selects the row (1); their colours stay.
TEST_F(ViewerTest, CurrentDifferenceIsMarkedInBothSelectStyles) {
  test::WriteFileBytes(cfg.IniPath(), "[Viewer Window]\nFirstDifference=0\n");
  auto v = Open(dir.Write("a.txt", "s\nd1\nd1b\ns2\ns3\nd2\ns4\n"),
                dir.Write("b.txt", "s\nD1x\nD1y\ns2\ns3\nD2x\ns4\n"));
  ASSERT_EQ(Shown(*v), "M*DD*MM*D*M");
  const QPalette pal = v->ListBox->palette();
  const QColor similar = ToQColor(v->Settings.SimilarColor);
  EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{-1, -1}));
  for (int style : {0, 1}) {
    SCOPED_TRACE(style);
    v->Settings.DiffSelectStyle = style;
    v->SetCurrentItem(0, false);
    v->ListBox->selectionModel()->clearSelection();
    v->NextBtnClick();
    EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{1, 2}));
    QApplication::processEvents();
    QImage img = v->ListBox->viewport()->grab().toImage();
    auto at = [&](int item, int x) {
      return img.pixelColor(x, v->ListBox->visualRect(v->Model->index(item, 0)).center().y());
    };
    const int right = v->ListBox->viewport()->width() - 2;
    // Item 1 is selected in style 1, so its bars take the selected text's colour.
    const QColor first =
        style == 1 ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Highlight);
    EXPECT_EQ(at(1, 1), first);
    EXPECT_EQ(at(1, right), first);
    EXPECT_EQ(at(2, 1), pal.color(QPalette::Highlight));
    EXPECT_EQ(at(2, right), pal.color(QPalette::Highlight));
    for (int item : {0, 3, 5}) EXPECT_EQ(at(item, 1), pal.color(QPalette::Base)) << item;
    // The marked row not selected keeps its colour coding.
    QRect r = v->ListBox->visualRect(v->Model->index(2, 0));
    int coloured = 0;
    for (int x = 6; x < v->DividerX() - 4; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) coloured += img.pixelColor(x, y) == similar;
    EXPECT_GT(coloured, 0);
    v->NextBtnClick();
    EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{5, 5}));
    v->PrevBtnClick();
    EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{1, 2}));
  }
  // A new display has no current difference.
  v->SetDisplayMode(TReportDisplay::JustChanges);
  EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{-1, -1}));
  v->reject();
}

// A Latin-1 line against the same line in UTF-8: the window draws the stray
// byte as a box of the different colour two columns wide, the UTF-8 letter
// as a letter.
TEST_F(ViewerTest, StrayByteIsDrawnAsABoxInTheWindow) {
  auto v = Open(dir.Write("a.txt", "same\ncaf\xE9 au lait\n"),
                dir.Write("b.txt", "same\ncaf\xC3\xA9 au lait\n"));
  ASSERT_EQ(v->Items().size(), 2u);
  ASSERT_NE(v->Comparison().RowKind(v->Items()[1].Row), lkMatch);
  // Removes the current row, so that no focus or selection colour covers what is measured.
  v->ListBox->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  QImage img = v->ListBox->viewport()->grab().toImage();
  // The painter gives every character a column as wide as "T", so column n of the left text starts
  // at 6 + n * cw.
  const int cw = QFontMetrics(v->ListBox->font()).horizontalAdvance(QLatin1Char('T'));
  const QColor different = ToQColor(v->Settings.DifferentColor);
  const QRect r = v->ListBox->visualRect(v->Model->index(1, 0));
  // Counts exact matches of the different colour with x1 left out, so neighbouring ranges share no
  // pixel.
  auto count = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) n += img.pixelColor(x, y) == different;
    return n;
  };
  const int m = v->DividerX();
  // Left: the box over columns 3 and 4 (its two edges the height of the row
  // and the digits), and nothing of that colour after it.
  EXPECT_GT(count(6 + 3 * cw, 6 + 5 * cw), 2 * (r.height() - 4));
  // The rest of the line is equal on both sides and must not show the different colour.
  EXPECT_EQ(count(6 + 5 * cw, m - 4), 0);
  // Right: one column.
  EXPECT_GT(count(m + 6 + 3 * cw, m + 6 + 4 * cw), 0);
  // Only the accented letter differs on the right. If its two bytes were taken as two columns, the
  // colour would reach into the next one.
  EXPECT_EQ(count(m + 6 + 4 * cw, r.right()), 0);
  // The text of the row for other readers shows the byte too.
  EXPECT_EQ(v->Model->index(1, 0).data().toString(),
            QStringLiteral("caf\\xE9 au lait\tcaf\u00E9 au lait"));
  v->reject();
}

// CJK text in the window: each ideograph is drawn in its own two columns, so
// the letter after it (here the differing middle, in its own colour) starts
// right of them, also behind a tab and after a combining mark.
TEST_F(ViewerTest, WideCharactersKeepTheirTwoColumnsInTheWindow) {
  CurrentSession.TextRules.SetTabWidth(4);
  auto v = Open(dir.Write("a.txt", "same\n\u4e2d\u6587\u5b57X\n\u4e2d\tZ\ncafe\u0301\u4e2dQ\n"),
                dir.Write("b.txt", "same\n\u4e2d\u6587\u5b57Y\n\u4e2d\tW\ncafe\u0301\u4e2dR\n"));
  ASSERT_EQ(v->Items().size(), 4u);
  v->ListBox->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  const QImage img = v->ListBox->viewport()->grab().toImage();
  test::Grab(v->ListBox->viewport(), QStringLiteral("viewer-wide-characters"));
  const int cw = QFontMetrics(v->ListBox->font()).horizontalAdvance(QLatin1Char('T'));
  const QColor similar = ToQColor(v->Settings.SimilarColor);
  const QColor different = ToQColor(v->Settings.DifferentColor);
  const int m = v->DividerX();
  struct Case {
    int item;
    int ink;     // the column after the last ideograph
    int letter;  // the differing letter's column
  } cases[] = {{1, 6, 6}, {2, 2, 4}, {3, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const QRect r = v->ListBox->visualRect(v->Model->index(c.item, 0));
    auto count = [&](const QColor& colour, int x0, int x1) {
      int n = 0;
      for (int x = x0; x < x1; ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) n += img.pixelColor(x, y) == colour;
      return n;
    };
    for (const int x0 : {6, m + 6}) {
      const int ink = x0 + c.ink * cw, letter = x0 + c.letter * cw;
      // The last ideograph is drawn in its two columns, not one column
      // early, and nothing of the similar text goes past them.
      EXPECT_GT(count(similar, ink - 2 * cw, ink), 0);
      EXPECT_EQ(count(similar, ink, x0 == 6 ? m - 4 : r.right()), 0);
      // The letter is in its own column alone.
      EXPECT_GT(count(different, letter, letter + cw), 0);
      EXPECT_EQ(count(different, x0, letter), 0);
      EXPECT_EQ(count(different, letter + cw, x0 == 6 ? m - 4 : r.right()), 0);
    }
  }
  v->reject();
}

// The strip beside the list shows each kind of difference at its place in
// the whole pair, and a click on it scrolls the list there.
TEST_F(ViewerTest, OverviewStripShowsTheDifferencesAndAClickScrollsThere) {
  std::string a, b;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    a += line;
    if (i == 150) b += "only on the right\n";
    b += i >= 300 && i < 310 ? "changed " + std::to_string(i) + "\n" : line;
  }
  test::WriteFileBytes(cfg.IniPath(), "[Viewer Window]\nFirstDifference=0\n");
  auto v = Open(dir.Write("a.txt", a), dir.Write("b.txt", b));
  TOverviewStrip* strip = v->Overview;
  ASSERT_EQ(strip->ItemCount(), static_cast<int>(v->Items().size()));
  ASSERT_GT(strip->height(), 100);
  ASSERT_GT(strip->x(), v->ListBox->geometry().right());  // beside the list and its scroll bar
  int onlyRight = -1, changed = -1;
  for (int i = 0; i < static_cast<int>(v->Items().size()); ++i) {
    const uint8_t k = v->Comparison().RowKind(v->Items()[static_cast<size_t>(i)].Row);
    if (k == lkRightOnly && onlyRight < 0) onlyRight = i;
    if ((k == lkSimilar || k == lkDifferent) && changed < 0) changed = i;
  }
  ASSERT_GE(onlyRight, 0);
  ASSERT_GE(changed, 0);
  const QColor changedColour =
      ToQColor(v->Comparison().RowKind(v->Items()[static_cast<size_t>(changed)].Row) == lkSimilar
                   ? v->Settings.SimilarColor
                   : v->Settings.DifferentColor);
  QImage img = strip->grab().toImage();
  const int x = strip->width() / 2;
  EXPECT_EQ(img.pixelColor(x, strip->YOfItem(onlyRight)), ToQColor(v->Settings.MissingColor));
  EXPECT_EQ(img.pixelColor(x, strip->YOfItem(changed + 5)), changedColour);
  EXPECT_EQ(img.pixelColor(x, strip->YOfItem(220)), strip->palette().color(QPalette::Base));
  EXPECT_EQ(v->ListBox->verticalScrollBar()->value(), 0);

  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->YOfItem(changed + 5)));
  const int top = v->ListBox->verticalScrollBar()->value();
  const int rows =
      v->ListBox->viewport()->height() / v->ListBox->visualRect(v->Model->index(0, 0)).height();
  EXPECT_LE(top, changed + 5);
  EXPECT_GT(top + rows, changed + 5);
  EXPECT_GT(top, 200);
  // Rebuilding the display feeds the strip the rows it shows now.
  v->SetDisplayMode(TReportDisplay::JustChanges);
  EXPECT_EQ(strip->ItemCount(), static_cast<int>(v->Items().size()));
  img = strip->grab().toImage();
  EXPECT_EQ(img.pixelColor(x, strip->height() - 2), changedColour);
  v->reject();
}

// A picture of the viewer on a pair of source texts, with its overview strip,
// a stray byte and the current difference, for the design notes
// (docs/viewer-overview.png) when QUORVA_GRAB_DIR names a folder.
TEST_F(ViewerTest, PictureOfTheViewerWithItsOverview) {
  std::string a, b;
  for (int i = 0; i < 600; ++i) {
    // Builds source text in blocks of 25 lines: a comment, a function head, 22 assignments and a
    // closing brace.
    std::string line =
        i % 25 == 0    ? "// Step " + std::to_string(i / 25) + ": the next part of the work\n"
        : i % 25 == 24 ? "}\n"
        : i % 25 == 1
            ? "void Step" + std::to_string(i / 25) + "(TContext& ctx) {\n"
            : "  ctx.Value" + std::to_string(i % 25) + " = Compute(ctx, " + std::to_string(i) + ");\n";
    if (i == 6) {
      a += "  // caf\xE9 au lait: the Latin-1 spelling\n";
      b += "  // caf\xC3\xA9 au lait: the Latin-1 spelling\n";
    }
    // The left text takes the line before it is altered, so the changes below reach the right text
    // only.
    a += line;
    if (i >= 9 && i < 12)
      line =
          "  ctx.Value" + std::to_string(i % 25) + " = Compute(ctx, " + std::to_string(i * 2) + ");\n";
    if (i == 130 || i == 420) b += "  ctx.Extra = Check(ctx);\n  if (!ctx.Extra) return;\n";
    if (i >= 300 && i < 306) continue;
    if (i >= 480 && i < 500) line = "  Log(\"replaced " + std::to_string(i) + "\");\n";
    b += line;
  }
  // The viewer is made here and not through Open, so the text keeps its usual smoothing and the
  // size is set before the window is shown.
  auto v = std::make_unique<TTestViewer>();
  v->FileName[TSide::Left] = dir.Write("Steps.cpp.old", a);
  v->FileName[TSide::Right] = dir.Write("Steps.cpp", b);
  v->resize(1100, 640);
  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  QCoreApplication::sendPostedEvents(v.get());
  v->SetCurrentItem(0, false);
  v->NextBtnClick();
  // The first step stops at the stray byte's line, the second at the three changed assignments.
  v->NextBtnClick();
  EXPECT_NE(v->CurrentDifference().first, -1);
  QApplication::processEvents();
  test::Grab(v.get(), QStringLiteral("viewer-overview"));
  v->reject();
}

TEST_F(ViewerTest, GoToLineAndFind) {
  // "needle" takes characters 1022 to 1027, so it lies across the 1023rd one and is missed by a
  // search that stops there.
  const std::string longLine = std::string(1021, 'x') + "needle";
  auto v = Open(dir.Write("a.txt", "alpha\nabc\nsame\n" + longLine + "\n"),
                dir.Write("b.txt", "beta\nabd\nsame\n" + longLine + "\n"));
  v->GoLine = 3;
  v->GoSide = TSide::Right;
  v->GoToBtnClick();
  EXPECT_EQ(v->CurrentItem(), 2);
  EXPECT_EQ(v->LineNum2->text(), QStringLiteral("3"));
  // Lines count from 1, so 0 is never found.
  v->GoLine = 0;
  v->GoToBtnClick();
  v->SetDisplayMode(TReportDisplay::JustChanges);
  v->GoLine = 3;  // hidden by "Just differences"
  v->GoToBtnClick();
  EXPECT_EQ(prompt.Texts(),
            (std::vector<std::string>{"Line number not found", "Line number not found"}));
  v->SetDisplayMode(TReportDisplay::ShowAll);

  v->SetCurrentItem(0, false);
  // "abd" stands only in the right file, so a match on item 1 also shows that both sides are
  // searched.
  v->FindDialog->FindText->setText(QStringLiteral("ABD"));
  v->FindDialogFind();
  EXPECT_EQ(v->CurrentItem(), 1);
  // With case observed "ABD" occurs nowhere, and even a wrapped search ends in the message.
  v->FindDialog->MatchCase->setChecked(true);
  v->SetCurrentItem(0, false);
  v->FindDialogFind();
  EXPECT_EQ(prompt.Texts().back(), "Match not found");
  EXPECT_EQ(prompt.Asked().back().kind, MsgKind::Information);
  // Past the 1023rd character both searches look.
  v->FindDialog->FindText->setText(QStringLiteral("NEEDLE"));
  v->FindDialog->MatchCase->setChecked(false);
  v->SetCurrentItem(0, false);
  v->FindDialogFind();
  EXPECT_EQ(v->CurrentItem(), 3);
  v->FindDialog->FindText->setText(QStringLiteral("needle"));
  v->FindDialog->MatchCase->setChecked(true);
  v->SetCurrentItem(0, false);
  v->FindDialogFind();
  EXPECT_EQ(v->CurrentItem(), 3);
  // Two line numbers and one text were not found; both searches for "needle" added no message.
  EXPECT_EQ(prompt.Texts().size(), 3u);
  v->reject();
}

// F3 goes down and Shift+F3 up; past either end the search goes on from the
// other end and the status bar says so while the found row is current.
TEST_F(ViewerTest, FindWrapsAtBothEndsAndSaysSo) {
  auto v = Open(dir.Write("a.txt", "one\nMatch a\ntwo\nmatch b\nthree\n"),
                dir.Write("b.txt", "one\nMatch a\ntwo\nmatch b\nthree\n"));
  // The shortcuts work only in the active window, and the list must have the focus for the keys
  // sent to it.
  v->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  ASSERT_TRUE(v->ListBox->hasFocus());
  v->FindDialog->FindText->setText(QStringLiteral("match"));
  // The usual summary, to which the status bar has to return when a search did not wrap.
  const QString base = v->Summary->text();
  struct Step {
    Qt::KeyboardModifiers mods;
    int from, found;
    const char* note;  // nullptr: the usual summary
  } steps[] = {
      {Qt::NoModifier, 0, 1, nullptr},
      {Qt::NoModifier, 3, 1, "Search wrapped to the top"},
      {Qt::NoModifier, 1, 3, nullptr},
      {Qt::ShiftModifier, 3, 1, nullptr},
      {Qt::ShiftModifier, 1, 3, "Search wrapped to the bottom"},
      {Qt::ShiftModifier, 4, 3, nullptr},
  };
  for (const Step& st : steps) {
    const std::string what = std::to_string(st.from) + (st.mods ? " up" : " down");
    v->SetCurrentItem(st.from, true);
    v->UpdateLineNumbers();
    QTest::keyClick(v->ListBox, Qt::Key_F3, st.mods);
    // what names the step, for example "3 down", when a check in the loop fails.
    EXPECT_EQ(v->CurrentItem(), st.found) << what;
    EXPECT_EQ(v->Summary->text(), st.note ? QString::fromLatin1(st.note) : base) << what;
  }
  // The note goes once another row is current.
  v->SetCurrentItem(1, true);
  QTest::keyClick(v->ListBox, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(v->Summary->text(), QStringLiteral("Search wrapped to the bottom"));
  // The wrapped search ended on item 3, so Down goes to item 4 and the note has to disappear.
  QTest::keyClick(v->ListBox, Qt::Key_Down);
  EXPECT_EQ(v->CurrentItem(), 4);
  EXPECT_EQ(v->Summary->text(), base);

  // A match on the current row alone is found again, after wrapping.
  v->FindDialog->FindText->setText(QStringLiteral("three"));
  QTest::keyClick(v->ListBox, Qt::Key_F3);
  // Item 4 holds the only "three" and is already current, so the search goes all the way round and
  // comes back to it.
  EXPECT_EQ(v->CurrentItem(), 4);
  EXPECT_EQ(v->Summary->text(), QStringLiteral("Search wrapped to the top"));
  EXPECT_TRUE(prompt.Texts().empty());
  v->FindDialog->FindText->setText(QStringLiteral("absent"));
  QTest::keyClick(v->ListBox, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Match not found"});

  // The item sits under "Find Again" in the Search menu.
  QMenu* search = nullptr;
  for (QAction* m : v->MainMenu->actions())
    if (m->text() == QStringLiteral("&Search")) search = m->menu();
  ASSERT_NE(search, nullptr);
  const QList<QAction*> items = search->actions();
  const auto at = items.indexOf(v->FindPreviousAct);
  // indexOf answers -1 for a missing action. Asking for more than 0 covers that and makes sure
  // that there is an item before it to look at.
  ASSERT_GT(at, 0);
  EXPECT_EQ(items[at - 1]->text(), QStringLiteral("Find &Again"));
  EXPECT_EQ(v->FindPreviousAct->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  v->reject();
}

// The viewer's Help menu: "&Help Topics" and "&About".
TEST_F(ViewerTest, HelpMenuOffersAbout) {
  auto v = Open(dir.Write("a.txt", "1\n"), dir.Write("b.txt", "1\n"));
  QStringList texts;
  for (QAction* m : v->MainMenu->actions())
    if (m->text() == QStringLiteral("&Help"))
      for (QAction* a : m->menu()->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("&About"))) << texts.join(QLatin1Char('|')).toStdString();
  v->reject();
}

// A comparison cut at the row limit says in the status bar where it
// stopped, and goes on saying it while the viewer shows it.
TEST_F(ViewerTest, CutComparisonSaysWhereItStopped) {
  // Stored before the viewer is made, because the settings are read at its creation.
  ConfigIni().WriteInteger("Viewer Window", "MaxRows", 6);
  std::string left, right;
  for (int i = 1; i <= 10; ++i) left += "line " + std::to_string(i) + "\n";
  right = "extra\n" + left;
  prompt.Then(Answer::OK);
  auto v = Open(dir.Write("a.txt", left), dir.Write("b.txt", right));
  v->resize(1000, 400);
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Too many lines!"});
  ASSERT_EQ(v->Comparison().RowCount(), 6);
  const QString cut = QStringLiteral("Too many lines: stopped at line 5 | 6");
  EXPECT_EQ(v->Summary->text(), cut);
  v->SetDisplayMode(TReportDisplay::JustChanges);
  EXPECT_EQ(v->Summary->text(), cut);
  v->SetDisplayMode(TReportDisplay::ShowAll);
  v->SelectRow(3, false);
  // Moving to another row refreshes the status bar, and the note has to outlast that too.
  EXPECT_EQ(v->Summary->text(), cut);
  QApplication::processEvents();
  test::Grab(v.get(), QStringLiteral("viewer-cut"));

  // Without the limit the same pair is whole and the usual summary is back.
  ConfigIni().WriteInteger("Viewer Window", "MaxRows", 0);
  auto whole = Open(dir.path() + "/a.txt", dir.path() + "/b.txt");
  // A limit of 0 means none: ten paired rows and the extra line alone.
  EXPECT_EQ(whole->Comparison().RowCount(), 11);
  EXPECT_EQ(whole->Summary->text(), QStringLiteral("1 section(s) different"));
  whole->reject();
  v->reject();
}

// After a save the files are read again; Escape closes the viewer at once,
// the viewer and its list having the keyboard again.
TEST_F(ViewerTest, EscapeClosesAfterASave) {
  // Long enough for the display's progress window to come and go.
  std::string same;
  for (int i = 0; i < 3000; ++i) same += "same " + std::to_string(i) + "\n";
  const std::string b = dir.Write("b.txt", "right\n" + same);
  auto v = Open(dir.Write("a.txt", "left\n" + same), b);
  v->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  // When a progress window closes, the desktop may give the keyboard to
  // another window of the program (the folder window under the viewer).
  QWidget other;
  other.resize(200, 100);
  other.show();
  // Called while the progress window is up, this gives the keyboard to the other window, so the
  // viewer has to take it back itself after the save.
  prompt.onProcessMessages = [&] {
    // Acts only while a progress window is shown; "hide" as the last entry means that it has
    // closed.
    if (prompt.Progress().empty() || prompt.Progress().back() == "hide") return;
    if (!other.isActiveWindow()) {
      other.activateWindow();
      (void)QTest::qWaitForWindowActive(&other);
    }
  };
  Select(*v, {0});
  v->MarkRows(leToRight);
  prompt.Then(Answer::Yes);
  QWidget* save = v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("SaveBtn"));
  ASSERT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(ReadFileBytes(b), "left\n" + same);
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  EXPECT_EQ(QApplication::focusWidget(), v->ListBox);
  // Checked before the key is sent, because the next line uses the focus widget without looking.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(v->isVisible());
}

// Each edit command is one action in the Edit menu and the popup, so a
// state set once holds in both; a failed relink turns them all off.
TEST_F(ViewerTest, EachEditCommandHasOneStateEverywhere) {
  auto v = Open(dir.Write("a.txt", "a\nb\nc\nd\n"), dir.Write("b.txt", "a\nx\nc\nd\n"));
  QMenu* edit = nullptr;
  for (QAction* m : v->MainMenu->actions())
    if (m->text() == QStringLiteral("&Edit")) edit = m->menu();
  ASSERT_NE(edit, nullptr);
  // The same action objects are looked for in the menu and in the popup; equal captions would not
  // show that they share one state.
  const QList<QAction*> commands = {v->CopyRightAct, v->CopyLeftAct, v->DeleteLeftAct, v->DeleteRightAct,
                                    v->UndoAct};
  for (QAction* a : commands) {
    EXPECT_TRUE(edit->actions().contains(a)) << a->text().toStdString();
    EXPECT_TRUE(v->FunctionsPopup->actions().contains(a)) << a->text().toStdString();
    EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  }
  EXPECT_TRUE(v->FunctionsPopup->actions().contains(v->OpenWithAct));
  // No popup item stands in for an Edit menu item under the same caption.
  for (QAction* p : v->FunctionsPopup->actions())
    for (QAction* e : edit->actions())
      if (!p->text().isEmpty() && p->text() == e->text() && p->text() != QStringLiteral("Link")) {
        EXPECT_EQ(p, e) << p->text().toStdString();
      }

  // Relinking past the row limit stops the alignment: nothing is editable.
  v->Comparison().MaxRows = 3;
  prompt.Then(Answer::OK);
  ActiveSide = TSide::Left;
  ContextRow = 0;
  v->Link1Click();
  ActiveSide = TSide::Right;
  ContextRow = 2;
  v->Link1Click();
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Too many lines!"});
  // Saving a side writes only its rows, so a cut alignment must not be editable: its files would
  // lose the lines after the cut.
  EXPECT_FALSE(v->Editable[TSide::Left] || v->Editable[TSide::Right]);
  for (QAction* a : commands) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(v->Summary->text().startsWith(QStringLiteral("Too many lines: stopped at line ")));
  v->reject();
}

// A matching row has the same text on both sides, so there is nothing to choose; the question
// comes once the selection contains a row that differs.
TEST_F(ViewerTest, CopyToClipboardAsksOnlyForMismatches) {
  auto v = Open(dir.Write("a.txt", "same\tx\nleft\n"), dir.Write("b.txt", "same\tx\nright\n"));
  Select(*v, {0});
  v->CopyRowsToClipboard();
  EXPECT_EQ(v->ClipboardAsked, 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("same\tx\r\n"));
  Select(*v, {0, 1});
  v->ClipboardChoice = TClipboardChoice::BothSides;
  v->CopyRowsToClipboard();
  EXPECT_EQ(v->ClipboardAsked, 1);
  // A tab separates the sides here, so the tab inside "same x" becomes a space. In the one-sided
  // copy above it was kept.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("same x\tsame x\r\nleft\tright\r\n"));
  v->ClipboardChoice = TClipboardChoice::None;
  // Emptied first, so the check shows that a cancelled copy writes nothing.
  QGuiApplication::clipboard()->clear();
  v->CopyRowsToClipboard();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  v->reject();

  // The dialog by itself: the choice stays None until a button sets it, and the button accepts the
  // dialog as well.
  TClipboardDlg dlg;
  EXPECT_EQ(dlg.Choice, TClipboardChoice::None);
  dlg.findChild<QPushButton*>(QStringLiteral("Choice2"))->click();
  EXPECT_EQ(dlg.Choice, TClipboardChoice::RightSide);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The same report goes to a file and to the clipboard. A changed line appears as side letter and
// line number, a tab, then the text: "L2", tab, "old".
TEST_F(ViewerTest, DifferencesReportToFileAndClipboard) {
  const std::string a = dir.Write("a.txt", "same\nold\n");
  const std::string b = dir.Write("b.txt", "same\nnew\n");
  auto v = Open(a, b);
  v->ReportDest = TReportDest::File;
  v->ReportFile = dir / "Report.prn";
  v->ReportBtnClick();
  const std::string text = ReadFileBytes(dir / "Report.prn");
  // The file has Linux line ends; the clipboard's text keeps CR LF.
  EXPECT_EQ(text.rfind("Comparison of " + a + " and " + b + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nL2\told\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nR2\tnew\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  v->ReportDest = TReportDest::Clipboard;
  v->ReportBtnClick();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("R2\tnew\r\n")));
  v->reject();
}

// The File menu's patch is the files' unified diff, as saved on disk.
TEST_F(ViewerTest, SaveAsPatchWritesTheFilesUnifiedDiff) {
  const std::string a = dir.Write("a.txt", "same\nold\n");
  const std::string b = dir.Write("b.txt", "same\nnew");
  auto v = Open(a, b);
  v->SavePatchAct->trigger();  // cancelled
  EXPECT_EQ(v->PatchOffered, "a.txt.patch");
  EXPECT_FALSE(platform::FileExists(dir / "a.txt.patch"));
  v->PatchFile = dir / "out.patch";
  v->SavePatchAct->trigger();
  const std::string text = ReadFileBytes(dir / "out.patch");
  EXPECT_EQ(text.rfind("--- " + a + "\t", 0), 0u) << text;
  EXPECT_NE(text.find("\n@@ -1,2 +1,2 @@\n same\n-old\n+new\n\\ No newline at end of file\n"),
            std::string::npos)
      << text;
  // A file that went away since it was shown: an error, nothing written.
  ASSERT_EQ(::unlink(b.c_str()), 0);
  v->PatchFile = dir / "gone.patch";
  v->SavePatchAct->trigger();
  EXPECT_FALSE(platform::FileExists(dir / "gone.patch"));
  ASSERT_FALSE(prompt.Texts().empty());
  EXPECT_NE(prompt.Texts().back().find("b.txt"), std::string::npos) << prompt.Texts().back();
  v->reject();
}

// The hook stands in for the print dialog and sends the output to a PDF file, whose text is then
// read back.
TEST_F(ViewerTest, DifferencesReportToThePrinter) {
  const std::string a = dir.Write("a.txt", "same\nold\n");
  const std::string b = dir.Write("b.txt", "same\nnew\n");
  auto v = Open(a, b);
  int asked = 0;
  // Read by the hook through its reference: false plays a cancelled dialog, true an accepted one.
  bool ok = false;
  gui::PrintDialogHook = [&](QWidget*, QPrinter& printer, int, int, int& from, int& to) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir / "d.pdf"));
    // Prints the first page only.
    from = 1;
    to = 1;
    return ok;
  };
  v->ReportDest = TReportDest::Printer;
  v->ReportBtnClick();  // cancelled in the print dialog: nothing printed
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(platform::FileExists(dir / "d.pdf"));
  ok = true;
  v->Settings.ReportStyle = 1;  // side by side
  v->ReportBtnClick();
  // The hook refers to variables of this test, so it must be gone before they are.
  gui::PrintDialogHook = nullptr;
  std::string text;
  // pdftotext has to be installed. The shell starts without it too, but text then stays empty and
  // the checks below fail.
  if (FILE* p = popen(("pdftotext -layout '" + dir / "d.pdf" + "' - 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  for (const std::string& s : {std::string("FILE COMPARISON"), a, b, std::string("old"),
                               std::string("<>"), std::string("new"), std::string("Quorva Compare")})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  v->reject();
}

TEST_F(ViewerTest, PaintedColoursOfRows) {
  auto v =
      Open(dir.Write("a.txt", "abc\nsame\nabc\nxyz\n"), dir.Write("b.txt", "abd\nsame\nABC\nuvw\n"));
  ASSERT_EQ(Shown(*v), "*D*M*SD");
  Select(*v, {3});
  v->MarkRows(leToRight);  // right half shows the left text in teal, with the mark
  v->ListBox->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  QImage img = v->ListBox->viewport()->grab().toImage();
  // Counts one half of an item, 1 being the left and anything else the right. The few pixels
  // around the divider are left out, since the copy mark is drawn there.
  auto count = [&](int item, int side, QColor c) {
    QRect r = v->ListBox->visualRect(v->Model->index(item, 0));
    int x0 = side == 1 ? r.left() : v->DividerX() + 3, x1 = side == 1 ? v->DividerX() - 4 : r.right();
    int n = 0;
    for (int x = x0; x <= x1; ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) n += img.pixelColor(x, y) == c;
    return n;
  };
  // Blue and red are the default similar and different colours; their stored numbers have the red
  // byte lowest.
  const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), teal(0, 128, 128);
  // "abc" against "abd": "ab" similar (blue), "c" and "d" different (red).
  EXPECT_GT(count(0, 1, blue), 0);
  EXPECT_GT(count(0, 1, red), 0);
  EXPECT_GT(count(0, 2, red), 0);
  // Matching text in the font colour.
  EXPECT_GT(count(1, 1, black), 0);
  EXPECT_EQ(count(1, 1, red) + count(1, 1, blue), 0);
  // "abc" against "ABC": similar all through.
  EXPECT_GT(count(2, 1, blue), 0);
  EXPECT_EQ(count(2, 1, red) + count(2, 2, red), 0);
  // Copied text is teal.
  EXPECT_GT(count(3, 2, teal), 0);
  // A half filled by copying no longer shows where it differed.
  EXPECT_EQ(count(3, 2, red), 0);
  img.save(QString::fromStdString(dir / "rows.png"));
  CloseQuietly(*v);
}

// Under a dark palette matching text takes the palette's text colour (the
// stored list font has none) and the stored status colours stand 3:1 on the
// list; the list font's own colour, when stored, is kept.
TEST_F(ViewerTest, RowsAreReadableUnderADarkPalette) {
  auto v =
      Open(dir.Write("a.txt", "abc\nsame\nabc\nxyz\n"), dir.Write("b.txt", "abd\nsame\nABC\nuvw\n"));
  ASSERT_EQ(Shown(*v), "*D*M*SD");
  const QPalette dark = test::DarkPalette();
  v->setPalette(dark);
  // A picture in the stored colours, the whole desktop dark.
  if (std::getenv("QUORVA_GRAB_DIR")) {
    // The picture needs the whole application dark. The old palette is put back afterwards,
    // because the application outlives this test.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(dark);
    v->resize(900, 400);
    Select(*v, {2});
    QApplication::processEvents();
    test::Grab(v.get(), QStringLiteral("viewer-dark"));
    QApplication::setPalette(saved);
    // Sets the viewer's own dark palette again after the application's palette has changed back.
    v->setPalette(dark);
    // The measurements below expect unselected rows.
    v->ListBox->clearSelection();
  }
  // Blue is the high byte, so 0x800000 is QColor(0, 0, 128).
  v->Settings.DifferentColor = 0x800000;  // navy: 1.3:1 on the dark list as stored
  v->ListBox->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  const QImage img = v->ListBox->viewport()->grab().toImage();
  const QColor base = dark.color(QPalette::Base);
  // Every colour of the text in an item's left half, with its pixel count.
  auto colours = [&](int item) {
    std::map<QRgb, int> n;
    QRect r = v->ListBox->visualRect(v->Model->index(item, 0));
    // The margins keep the bar, the divider and the row's edges out of the count, so only text
    // colours remain.
    for (int x = r.left() + 6; x <= v->DividerX() - 4; ++x)
      for (int y = r.top() + 2; y <= r.bottom() - 2; ++y)
        if (img.pixelColor(x, y) != base) ++n[img.pixel(x, y)];
    return n;
  };
  const auto matching = colours(1);
  ASSERT_FALSE(matching.empty());
  // Without antialiasing the text of a matching row has a single colour, so every pixel found must
  // be the palette's.
  for (auto [c, k] : matching) EXPECT_EQ(QColor(c), dark.color(QPalette::Text));
  for (int item : {0, 2, 3})
    for (auto [c, k] : colours(item)) {
      // Slightly below 3, since rounding a colour to whole channel values can cost a little
      // contrast.
      EXPECT_GE(ContrastRatio(QColor(c), base), 2.99) << item << " " << QColor(c).name().toStdString();
    }
  // "c" of the first row: the navy lightened, still blue.
  bool lightBlue = false;
  // The same hue with more blue than 128 means that the colour was lightened, not swapped for
  // another.
  for (auto [c, k] : colours(0))
    lightBlue |= QColor(c).hue() == QColor(0, 0, 128).hue() && QColor(c).blue() > 128;
  EXPECT_TRUE(lightBlue);

  // Low byte red, next byte green: 0x00C0C0 paints as QColor(0xC0, 0xC0, 0), which is looked for
  // below.
  v->Settings.Font.Color = 0x00C0C0;  // a stored olive
  v->ListBox->viewport()->repaint();
  const QImage stored = v->ListBox->viewport()->grab().toImage();
  QRect r = v->ListBox->visualRect(v->Model->index(1, 0));
  int olive = 0;
  for (int x = r.left(); x < v->DividerX(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      olive += stored.pixelColor(x, y) == QColor(0xC0, 0xC0, 0);
  EXPECT_GT(olive, 0);
  v->Settings.Font.Color = 0;
  CloseQuietly(*v);
}

TEST_F(ViewerTest, GuideLinesAtTheStartAndStopColumnsAndTheCopyMark) {
  // The rules are shared by the program; the fixture puts the old ones back after the test.
  CurrentSession.TextRules.SetStartCol(5);
  CurrentSession.TextRules.SetStopCol(20);
  auto v =
      Open(dir.Write("a.txt", "same line here\nleft\n"), dir.Write("b.txt", "same line here\nright\n"));
  Select(*v, {1});
  v->MarkRows(leToRight);
  v->ListBox->setCurrentIndex(QModelIndex());
  QApplication::processEvents();
  QImage img = v->ListBox->viewport()->grab().toImage();
  const int cw = QFontMetrics(v->ListBox->font()).horizontalAdvance(QLatin1Char('T'));
  const int y = v->ListBox->visualRect(v->Model->index(0, 0)).center().y();
  const int m = v->DividerX();
  const QColor silver(0xC0, 0xC0, 0xC0);
  // Text starts at pixel 6, so column 5 starts at 6 + 4 * cw and its guide lies one pixel before
  // it. The second guide lies just after column 20. Both halves have the same pair.
  for (int x : {cw * 4 + 5, cw * 20 + 5}) {
    EXPECT_EQ(img.pixelColor(x, y), silver) << x;
    EXPECT_EQ(img.pixelColor(m + x, y), silver) << x;
  }
  // The "COPYRT" mark straddles the divider of the copied row.
  QRect r = v->ListBox->visualRect(v->Model->index(1, 0));
  int black = 0;
  // Looks at a strip of nine pixels around the divider, in which only the mark can bring this much
  // black.
  for (int x = m - 4; x < m + 5; ++x)
    for (int yy = r.top(); yy <= r.bottom(); ++yy) black += img.pixelColor(x, yy) == QColor(Qt::black);
  EXPECT_GT(black, 10);
  CloseQuietly(*v);
}

TEST_F(ViewerTest, SavedBytesAreTheBytesRead) {
  // A Latin-1 line, a UTF-8 line and control bytes: shown as they can be,
  // written back unchanged.
  const std::string left = "caf\xE9\n\xC3\xA9t\xC3\xA9\nx\x01\x7F\xFFy\nkeep\n";
  const std::string b = dir.Write("b.txt", "other\nkeep\n");
  auto v = Open(dir.Write("a.txt", left), b);
  // Marks all rows, so the right file has to become the left one byte by byte, including the byte
  // that is no valid UTF-8 and the control characters.
  for (int item = 0; item < static_cast<int>(v->Items().size()); ++item) {
    Select(*v, {item});
    v->MarkRows(leToRight);
  }
  // One answer: the left side only supplied text and is not modified.
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(ReadFileBytes(b), left);
  v->reject();
}

// A line longer than a chunk shows as several rows; copying the row of one
// piece to the other side and saving keeps that side's line whole.
TEST_F(ViewerTest, CopiedPieceOfALongLineStaysInsideItsLine) {
  // Each letter fills one piece of 200000 characters, so the long line becomes three pieces, and
  // with "head" and "tail" there are five rows.
  const std::string P(200000, 'p'), Q(200000, 'q'), K(200000, 'k'), L(200000, 'l');
  const std::string a = dir.Write("a.txt", "head\n" + P + Q + "end\ntail");
  const std::string b = dir.Write("b.txt", "head\n" + K + L + "END\ntail");
  auto v = Open(a, b);
  ASSERT_EQ(v->Comparison().RowCount(), 5);
  int piece = -1;
  // Each piece has a number of its own: "head" is 1, the p's are 2 and the q's are 3.
  for (int item = 0; item < static_cast<int>(v->Items().size()); ++item)
    if (v->Comparison().LeftLineNumber(v->Items()[static_cast<size_t>(item)].Row) == 3) piece = item;
  ASSERT_GE(piece, 0);
  Select(*v, {piece});
  v->MarkRows(leToRight);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  // Compared inside EXPECT_TRUE, so that a failure prints the size and not 400000 characters. No
  // line end may appear between the pieces.
  EXPECT_TRUE(ReadFileBytes(b) == "head\n" + K + Q + "END\ntail") << ReadFileBytes(b).size();
  v->reject();
}

TEST_F(ViewerTest, LongTextsShowProgressAndCancelStopsEditing) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  // Requests the cancel the first time the viewer lets events through, which is in the middle of
  // the alignment.
  prompt.onProcessMessages = [] { CancelRequested = true; };
  auto v = Open(dir.Write("a.txt", text), dir.Write("b.txt", text));
  EXPECT_LT(v->Comparison().RowCount(), 400);
  // The rows stop where the alignment did, and saving them would cut off the rest of the files.
  EXPECT_FALSE(v->Editable[TSide::Left] || v->Editable[TSide::Right]);
  EXPECT_FALSE(v->CopyRightAct->isEnabled());
  EXPECT_FALSE(v->SyncProgress->isVisible());
  v->reject();
}

TEST_F(ViewerTest, DisplayOfManyRowsShowsPercentages) {
  // Rows held one by one (a straight stretch of matching rows is taken at once).
  std::string text, other;
  for (int i = 0; i < 2100; ++i) {
    text += std::to_string(i) + "\n";
    other += std::to_string(i) + (i % 7 ? "\n" : "x\n");
  }
  prompt.CancelAfterItems(50);
  auto v = Open(dir.Write("a.txt", text), dir.Write("b.txt", other));
  ASSERT_GE(prompt.Progress().size(), 3u);
  EXPECT_EQ(prompt.Progress()[0], "show:Formatting Text for Display...");
  EXPECT_EQ(prompt.Progress()[1], "item:0% complete");
  EXPECT_EQ(prompt.Progress().back(), "hide");
  // Cancelled half-way: the rows so far, nothing editable.
  EXPECT_LT(v->Items().size(), 2100u);
  EXPECT_FALSE(v->Editable[TSide::Left] || v->Editable[TSide::Right]);
  v->reject();
}

TEST_F(ViewerTest, ChangedFilesAndDroppedFiles) {
  const std::string a = dir.Write("a.txt", "1\n");
  auto v = Open(a, dir.Write("b.txt", "1\n"));
  // Sets only the modification time and leaves the access time alone. Fixed times make the change
  // certain, where two quick writes might end up with the same time.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
  WriteFileBytes(a, "2\n");
  ::utimensat(AT_FDCWD, a.c_str(), times, 0);
  prompt.Then(Answer::No);
  v->CheckFilesChanged();
  // The first check remembered the new time although the answer was No, so the same change is not
  // offered twice.
  v->CheckFilesChanged();  // same time: not asked again
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"File(s) changed on disk.  Reload?"});
  EXPECT_EQ(v->Summary->text(), QStringLiteral("Files match"));
  // Another modification time counts as another change and brings the question back.
  times[1].tv_sec = 2000;
  ::utimensat(AT_FDCWD, a.c_str(), times, 0);
  prompt.Then(Answer::Yes);
  v->CheckFilesChanged();
  EXPECT_EQ(v->Summary->text(), QStringLiteral("1 section(s) different"));

  // Two files dropped on the right half: the first goes right, the second left.
  v->DropFiles({dir.Write("r.txt", "r\n"), dir.Write("l.txt", "l\n")},
               v->ListBox->viewport()->width() - 5);
  EXPECT_EQ(v->FileName[TSide::Right], dir / "r.txt");
  EXPECT_EQ(v->FileName[TSide::Left], dir / "l.txt");
  v->reject();
}

TEST_F(ViewerTest, SettingsAreReadAtCreationAndWrittenAtClose) {
  // Written before the viewer exists, because the settings are read when it is created.
  WriteFileBytes(cfg.IniPath(),
                 "[Viewer Window]\nDifferentColor=32768\nMissingStyle=0\nMakeBackups=0\n");
  auto v = Open(dir.Write("a.txt", "1\n"), dir.Write("b.txt", "1\n"));
  // 32768 is 0x8000, a colour with only its middle byte set.
  EXPECT_EQ(v->Settings.DifferentColor, 0x8000u);
  EXPECT_EQ(v->Settings.MissingStyle, TMissingStyle::Blank);
  v->Settings.HorizLines = true;
  v->reject();
  // Opened after the close, so it reads what the viewer has just written.
  TIniFile ini = ConfigIni();
  EXPECT_EQ(ini.ReadInteger("Viewer Window", "DifferentColor", 0), 32768);
  EXPECT_TRUE(ini.ReadBool("Viewer Window", "HorizLines", false));
  EXPECT_FALSE(ini.ReadBool("Viewer Window", "MakeBackups", true));
  // The window's place was not in the file at the start; closing the viewer adds it.
  EXPECT_FALSE(ini.ReadString("Viewer Window", "WindowPos", "").empty());
}

TEST_F(ViewerTest, DoubleClickSelectsTheSection) {
  auto v = Open(dir.Write("a.txt", "s\nx1\nx2\ns2\n"), dir.Write("b.txt", "s\ny1\ny2\ns2\n"));
  ASSERT_EQ(Shown(*v), "M*DD*M");
  QRect r = v->ListBox->visualRect(v->Model->index(2, 0));
  // Clicks 30 pixels left of the centre, to stay off the divider. The second row of the section is
  // used, so the selection also has to reach back to the first.
  QTest::mouseDClick(v->ListBox->viewport(), Qt::LeftButton, {}, r.center() + QPoint(-30, 0));
  EXPECT_EQ(v->SelectedItems(), (std::vector<int>{1, 2}));
  v->reject();
}

TEST_F(ViewerTest, KeysMoveTheSideTheDividerAndScroll) {
  // The long left line gives the list something to scroll sideways.
  auto v = Open(dir.Write("a.txt", std::string(300, 'a') + "\n"), dir.Write("b.txt", "b\n"));
  v->ListBox->setFocus();
  v->SetCurrentItem(0, false);
  QTest::keyClick(v->ListBox, Qt::Key_Right);
  EXPECT_EQ(ActiveSide, TSide::Right);
  QTest::keyClick(v->ListBox, Qt::Key_Left);
  EXPECT_EQ(ActiveSide, TSide::Left);
  QTest::keyClick(v->ListBox, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(v->DividerOffset, 100);
  QApplication::processEvents();  // paints, so MaxWidth is known
  QTest::keyClick(v->ListBox, Qt::Key_Right, Qt::ControlModifier);
  // Control with an arrow key scrolls both texts by a page of columns, and the opposite key brings
  // them back to 0.
  EXPECT_EQ(v->ScrollCol, v->PageStep());
  QTest::keyClick(v->ListBox, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(v->ScrollCol, 0);
  v->reject();
}

TEST_F(ViewerTest, MouseDragsTheDividerAndRightClickOffersTheEditableSides) {
  const std::string ro = dir.Write("ro.txt", "a\nb\n");
  ::chmod(ro.c_str(), 0444);
  auto v = Open(ro, dir.Write("b.txt", "a\nc\n"));
  QWidget* port = v->ListBox->viewport();
  const int y = v->ListBox->visualRect(v->Model->index(0, 0)).center().y();
  const int m = v->DividerX();
  // Pressing within a pixel or so of the divider takes hold of it, and moving 40 pixels shifts the
  // offset by the same 40.
  QTest::mousePress(port, Qt::LeftButton, {}, QPoint(m + 1, y));
  QTest::mouseMove(port, QPoint(m + 41, y));
  QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(m + 41, y));
  EXPECT_EQ(v->DividerOffset, 40);
  EXPECT_TRUE(v->SelectedItems().empty());  // a drag selects nothing

  // The divider has moved, so its place is asked for again before clicking to the right of it.
  QTest::mouseClick(port, Qt::RightButton, {}, QPoint(v->DividerX() + 30, y));
  EXPECT_EQ(ActiveSide, TSide::Right);
  EXPECT_EQ(ContextRow, 0);
  EXPECT_EQ(v->SelectedItems(), std::vector<int>{0});
  EXPECT_TRUE(v->CopyRightAct->isEnabled());
  // The left file is read-only, so the commands that would change it are off. Undo stays on
  // because the right side can be edited.
  EXPECT_FALSE(v->CopyLeftAct->isEnabled());
  EXPECT_FALSE(v->DeleteLeftAct->isEnabled());
  EXPECT_TRUE(v->UndoAct->isEnabled());
  v->FunctionsPopup->hide();
  v->reject();
}

TEST_F(ViewerTest, GoToLineDialogTakesDigitsOnly) {
  TGoToLine dlg;
  // The letter is refused while typing, so the digits around it join to 12.
  QTest::keyClicks(dlg.LineNumberEdit, QStringLiteral("1x2"));
  EXPECT_EQ(dlg.LineNumber(), 12);
  EXPECT_TRUE(dlg.LeftSide->isChecked());
}

TEST_F(ViewerTest, SyncProgressBarAndCancel) {
  TSyncProgress p;
  p.show();
  // Left: 520 lines at 2 per pixel, aligned to line 100, trying line 200
  // under requirement 2 (red). Right: nothing aligned yet.
  p.SetCounts(520, 520, 100, -1, 200, 0, 2);
  QImage img = p.Bar->grab().toImage();
  const QColor highlight = p.palette().color(QPalette::Highlight);
  EXPECT_EQ(img.pixelColor(10, 2), highlight);
  EXPECT_EQ(img.pixelColor(49, 2), highlight);
  EXPECT_EQ(img.pixelColor(60, 2), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(120, 2), p.palette().color(QPalette::Button));
  EXPECT_EQ(img.pixelColor(10, 10), p.palette().color(QPalette::Button));
  // Cleared first, so that only the button can have set it.
  CancelRequested = false;
  p.CancelBtn->click();
  EXPECT_TRUE(CancelRequested);
}

// Runs `body` on the modal viewer once it is up and has read its files.
void OnModalViewer(std::function<void(TViewerForm&)> body) {
  // To be called before the modal call it serves. The body has to close the viewer, or that call
  // does not return.
  test::WhenOpens<TViewerForm>([body](TViewerForm* v) { body(*v); },
                               [](TViewerForm* v) { return !v->LoadPending(); });
}

// The answer tells the caller whether a file was written: 1 after the merge output was saved, 0
// when the viewer closed without a save.
TEST_F(ViewerTest, ViewFilePairAnswersOneAfterASaveAndTakesTheOptions) {
  const std::string a = dir.Write("a.txt", "1\n");
  const std::string b = dir.Write("b.txt", "2\n");
  const std::string merge = dir / "out.txt";
  PluginList = TNameValueList({"<default>=*"});
  // The options are taken over when the viewer is opened, so they are set before each call.
  CommandOptions = {"mergeoutput=" + merge};
  prompt.Then(Answer::Yes);
  OnModalViewer([&](TViewerForm& v) {
    EXPECT_EQ(v.FileName[TSide::Left], a);
    EXPECT_EQ(v.MergeOutput, merge);
    EXPECT_FALSE(v.NoEdit);
    v.ListBox->selectionModel()->select(v.Model->index(0, 0), QItemSelectionModel::Select);
    v.MarkRows(leToLeft);
    v.reject();  // asks to write the merge output: Yes
  });
  // Runs the viewer modally; the body above has finished by the time it returns.
  EXPECT_EQ(ViewFilePair(a, b), 1);
  EXPECT_EQ(ReadFileBytes(merge), "2\n");

  CommandOptions = {"noedit"};
  OnModalViewer([&](TViewerForm& v) {
    EXPECT_TRUE(v.NoEdit);
    EXPECT_FALSE(v.Editable[TSide::Left] || v.Editable[TSide::Right]);
    v.reject();
  });
  EXPECT_EQ(ViewFilePair(a, b), 0);
  // The options and the plug-in list are shared by the program and are emptied for the tests that
  // follow.
  CommandOptions.clear();
  PluginList.Clear();
}

TEST_F(ViewerTest, OpenWithRunsTheApplicationOnTheCurrentSideAndLine) {
  const std::string copy = dir / "copy-%l.txt";
  SendToList = TNameValueList({"Copier=cp %f '" + copy + "'"});
  const std::string b = dir.Write("b.txt", "1\n2\n3\n");
  auto v = Open(dir.Write("a.txt", "1\n3\n"), b);
  EXPECT_EQ(v->OpenWithAct->text(), QStringLiteral("Open &With Copier"));
  EXPECT_TRUE(v->OpenWithAct->isVisible());
  ActiveSide = TSide::Right;
  v->SetCurrentItem(2, true);
  v->OpenWithAct->trigger();
  // The command runs as a separate process, so the test waits for its result. The content is
  // compared too, since a copy exists before it is complete.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::string c = dir / "copy-3.txt";
        return platform::FileExists(c) && ReadFileBytes(c) == "1\n2\n3\n";
      },
      5000));
  SendToList.Clear();
  v->reject();

  // Nothing to open with: the item is hidden.
  auto w = Open(dir / "a.txt", b);
  EXPECT_FALSE(w->OpenWithAct->isVisible());
  w->reject();
}

TEST_F(ViewerTest, TwoFilesFormViewsThePair) {
  // The form takes the pair from these two program-wide names when it is used.
  FirstParam = dir.Write("a.txt", "1\n");
  SecondParam = dir.Write("b.txt", "1\n");
  bool viewed = false;
  TCompareFilesOnly form;
  form.show();
  EXPECT_EQ(form.ViewBtn->text(), QStringLiteral("&View Files"));
  EXPECT_TRUE(form.ViewBtn->isDefault());
  OnModalViewer([&](TViewerForm& v) {
    viewed = v.FileName[TSide::Right] == SecondParam;
    v.reject();
  });
  form.ViewBtn->click();
  EXPECT_TRUE(viewed);
  // Closing the viewer also closes the form that opened it.
  EXPECT_FALSE(form.isVisible());
}

// The alignment's progress window belongs to the viewer, which is up and
// modal by then, and the two-files form that opened it takes no clicks.
TEST_F(ViewerTest, ProgressOfTheFirstAlignmentStandsOverTheViewerAndTheFormIsDisabled) {
  // Two files of 400 lines with nothing in common make the first alignment long enough for its
  // progress window to appear.
  std::string a, b;
  for (int i = 0; i < 400; ++i)
    a += "left " + std::to_string(i) + "\n", b += "r" + std::to_string(i) + "\n";
  FirstParam = dir.Write("a.txt", a);
  SecondParam = dir.Write("b.txt", b);
  TCompareFilesOnly form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Watches every event of the application and notes the state of things at the moment a progress
  // window is shown, which cannot be asked for later.
  struct TWatch : QObject {
    TCompareFilesOnly* form = nullptr;
    int shown = 0;
    bool overViewer = false, viewerUp = false, formEnabled = true;
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* p = qobject_cast<TSyncProgress*>(o);
      if (p && e->type() == QEvent::Show) {
        ++shown;
        auto* v = qobject_cast<TViewerForm*>(p->parentWidget());
        overViewer = v != nullptr;
        viewerUp = v && v->isVisible() && QApplication::activeModalWidget() == v;
        // The enabled state is asked for directly, because a modal window in Qt blocks input to
        // other windows without disabling them.
        formEnabled = form->isEnabled();
      }
      // Nothing is filtered out; each event goes on to its receiver.
      return false;
    }
  } watch;
  watch.form = &form;
  qApp->installEventFilter(&watch);
  bool enabledInViewer = true;
  OnModalViewer([&](TViewerForm& v) {
    enabledInViewer = form.isEnabled();
    v.reject();
  });
  form.ViewBtn->click();
  // Removed while watch and form still exist, so that no event reaches the filter once the test
  // ends.
  qApp->removeEventFilter(&watch);
  ASSERT_GE(watch.shown, 1);
  EXPECT_TRUE(watch.overViewer);
  EXPECT_TRUE(watch.viewerUp);
  EXPECT_FALSE(watch.formEnabled);
  EXPECT_FALSE(enabledInViewer);
  // The form is usable again once the viewer has closed.
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(ViewerTest, ToolbarTakesTheStoredLayoutOfItsOwnSection) {
  // Remembers whether the Close button shows under the built-in layout, where it is hidden; the
  // stored layout further down brings it out.
  bool v0CloseShown = true;
  {
    auto v = Open(dir.Write("a.txt", "1\n"), dir.Write("b.txt", "2\n"));
    EXPECT_EQ(v->ViewerToolbar->Align(), kAlignTop);
    EXPECT_EQ(v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("ShowAllBtn"))->pos(),
              QPoint(2 + 44 + 11, 2));
    v0CloseShown = v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("CloseBtn"))
                       ->isVisibleTo(v->ViewerToolbar);
  }
  EXPECT_FALSE(v0CloseShown);
  // The main toolbar's section has another alignment, which the viewer must not take. The numbers
  // of the buttons are places along the bar: 22 puts the Save button at (2, 22), and its name is
  // found although it is stored in lower case.
  test::WriteFileBytes(
      cfg.IniPath(),
      "[MainToolbar]\nAlign=2\n[ViewerToolbar]\nAlign=4\nFindBtn=0\nsavebtn=22\nCloseBtn=44\n");
  auto v = Open(dir / "a.txt", dir / "b.txt");
  EXPECT_EQ(v->ViewerToolbar->Align(), kAlignRight);
  EXPECT_EQ(v->ViewerToolbar->width(), 26);
  // The bar's right edge, mapped into the viewer, has to fall on the viewer's own right edge.
  EXPECT_EQ(v->ViewerToolbar->mapTo(v.get(), QPoint(26, 0)).x(), v->width());
  EXPECT_EQ(v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("SaveBtn"))->pos(), QPoint(2, 22));
  // A button that the stored section does not list is not shown.
  EXPECT_FALSE(v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("ReportBtn"))
                   ->isVisibleTo(v->ViewerToolbar));
  // A button hidden in the design closes the viewer from the bar.
  QToolButton* close = v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("CloseBtn"));
  EXPECT_EQ(close->pos(), QPoint(2, 44));
  v->show();
  QTest::mouseClick(close, Qt::LeftButton);
  // The button goes the same way as Escape, through reject().
  EXPECT_EQ(v->result(), QDialog::Rejected);
  EXPECT_FALSE(v->isVisible());
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// A pair that differs opens at its first difference, marked and scrolled
// into view; with the setting off (stored in the file) at the top row.
TEST_F(ViewerTest, OpensAtTheFirstDifferenceUnlessTheSettingIsOff) {
  std::string a, b;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    a += line;
    b += i == 250 ? "changed\n" : line;
  }
  const std::string left = dir.Write("a.txt", a), right = dir.Write("b.txt", b);
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    test::WriteFileBytes(cfg.IniPath(), on ? "" : "[Viewer Window]\nFirstDifference=0\n");
    auto v = Open(left, right);
    EXPECT_EQ(v->Settings.FirstDifference, on);
    ASSERT_EQ(v->Items().size(), 400u);
    if (on) {
      EXPECT_EQ(v->CurrentItem(), 250);
      EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{250, 250}));
      const int top = v->ListBox->verticalScrollBar()->value();
      EXPECT_GT(top, 0);
      EXPECT_LE(top, 250);
      EXPECT_TRUE(v->SelectedItems().empty()) << "the caret only, as Next Difference marks it";
    } else {
      EXPECT_EQ(v->CurrentItem(), 0);
      EXPECT_EQ(v->ListBox->verticalScrollBar()->value(), 0);
      EXPECT_EQ(v->CurrentDifference(), (std::pair<int, int>{-1, -1}));
    }
    EXPECT_TRUE(prompt.Asked().empty());
    v->reject();
    EXPECT_EQ(ConfigIni().ReadString("Viewer Window", "FirstDifference", "<none>"), on ? "1" : "0");
  }
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// Tab and Shift+Tab never take the focus to a widget one cannot see, with
// the bars shown or hidden.
TEST_F(ViewerTest, TabReachesOnlyWhatIsShown) {
  auto v = Open(dir.Write("a.txt", "x\ny\n"), dir.Write("b.txt", "x\nz\n"));
  QApplication::setActiveWindow(v.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
  for (bool bars : {true, false}) {
    v->ViewerToolbar->setVisible(bars);
    v->ListBox->setFocus();
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab})
      for (int i = 0; i < 8; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible() && !f->visibleRegion().isEmpty()) << f->objectName().toStdString();
        QTest::keyClick(f, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      }
  }
  EXPECT_TRUE(prompt.Asked().empty());
  v->reject();
}

}  // namespace
}  // namespace qv::gui
