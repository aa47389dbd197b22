/*
 * Opens the real session dialog on a small session list, works its controls, and compares what
 * they show with SessionList in memory, the configuration file and CurrentSession. The fixture
 * resets the globals that the dialog reads and supplies two folders that exist. Questions are
 * answered by a script, and nested dialogs by a callback; both must be set up before the click
 * that triggers them, because that click returns only when the question or dialog is finished.
 * Dialogs are opened with show() rather than exec(), so the test body keeps control between steps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "rules/core/BuiltinRules.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Switches.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "sides/core/RemoteSide.h"

namespace qv::gui {
namespace {

// Runs `act` on the first visible top-level widget of type W once the modal
// loop that is about to start is running.
template <class W>
void WhenShown(std::function<void(W*)> act) {
  // A zero timer fires only when an event loop runs, which here is the loop of the dialog opened
  // after this call. The callback is captured by value because WhenShown has returned by then.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) return act(d);
    // Reached only if no visible W was found, since the loop returns after the first match.
    ADD_FAILURE() << "the dialog did not open";
  });
}

// Base of the tests: holds the scratch folders and scripted prompt, and has helpers to build
// session lines and read them back from the list, the file or the controls.
class SessionSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rules sets, sessions and options are globals shared by the tests in the process, so each
    // test starts by refilling them. A rules set is stored as Name=Value, like a session line.
    NamedRules.Clear();
    for (const auto& r : kBuiltinRules) NamedRules.Add(std::string(r.Name) + "=" + std::string(r.Value));
    SessionList.Clear();
    CurrentSession = TSession();
    AutoPick = true;
    FlatButtons = true;
    // Both folders really exist, so OK and Use Untitled raise no missing-folder question unless a
    // test puts another path in.
    left_ = dir_.MakeDir("left");
    right_ = dir_.MakeDir("right");
  }
  // Undoes the change made by the start-up test, so that code running later in the same process
  // does not inherit raised buttons.
  void TearDown() override { FlatButtons = true; }

  // A session line with the given fields.
  void AddSession(const std::string& name, const std::string& left, const std::string& right,
                  const std::string& rules = "<default>", int leftZone = 0, int rightZone = 0,
                  uint32_t flags = 0) {
    TSession s;
    s.Name = name;
    s.LeftFolder = left;
    s.RightFolder = right;
    // The filters are the same for each session built here, which is why the expected texts
    // contain "*.cpp,*.h".
    s.Filters = {"*.cpp", "*.h"};
    s.TextRules.Name = rules;
    s.LeftTimeZone = leftZone;
    s.RightTimeZone = rightZone;
    // The display filter sits in the second byte and the two option buttons in the lowest bits:
    // 0x103 is filter 1 with expand and backup, 0x401 is filter 4 with expand.
    s.Flags = flags;
    // The first equals sign separates the name from the encoded fields, so a name passed in here
    // must not contain one.
    SessionList.Add(name + "=" + s.Encode());
  }

  // Decodes the line in memory, not the one in the file. The lookup ignores letter case:
  // Stored("Old") still finds a line whose name has become "old".
  static TSession Stored(const std::string& name) {
    TSession s;
    s.LoadFromList(SessionList.IndexOfName(name));
    return s;
  }
  static std::string InFile(const std::string& name) {
    return ConfigIni().ReadString("Sessions", name, "<none>");
  }
  static std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> items;
    for (int i = 0; i < c->count(); ++i) items.push_back(ToEngine(c->itemText(i)));
    return items;
  }
  // What the session's controls show, in one line.
  static std::string Shown(const TSessionSettings& dlg) {
    // Collects the object names of the pressed filter buttons. Exactly one should be down; a
    // second one would add its name and make the comparison fail.
    std::string filter;
    // Expand and backup are tool buttons too, but they toggle independently of the filter, so they
    // are skipped here and appended as separate words at the end.
    for (QToolButton* b : dlg.findChildren<QToolButton*>())
      if (b->isChecked() && b != dlg.ExpandBtn && b != dlg.BackupBtn)
        filter += ToEngine(b->objectName());
    // The filter box holds one filter per line; commas keep the result on a single line. The side
    // kinds and the git ignore box are not included, so tests about those read the controls
    // directly.
    QString filters = dlg.Filters->toPlainText();
    filters.replace(QLatin1Char('\n'), QLatin1Char(','));
    return ToEngine(QStringList({dlg.LeftPathEdit->text(), dlg.RightPathEdit->text(), filters,
                                 dlg.RulesPick->currentText(), dlg.LeftTimeZoneEdit->text(),
                                 dlg.RightTimeZoneEdit->text()})
                        .join(QStringLiteral(" | "))) +
           " | " + filter + (dlg.ExpandBtn->isChecked() ? " expand" : "") +
           (dlg.BackupBtn->isChecked() ? " backup" : "");
  }
  // The user picks line `index` of the session list.
  static void Pick(TSessionSettings& dlg, int index) {
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to imitate the pick.
    dlg.SessionChoices->setCurrentIndex(index);
    emit dlg.SessionChoices->activated(index);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    FillSessionNames(names);
    return names;
  }

  // Declared first, so the configuration directory is set up before the other members and outlives
  // them.
  test::ScopedConfigDir cfg_;
  test::TempDir dir_;
  // Replies queued with Then are used up in order, and Asked keeps the questions in the order they
  // came.
  test::TScriptedPrompt prompt_;
  std::string left_, right_;
};

// With no current session name, the dialog falls back to the first line of the list.
TEST_F(SessionSettingsTest, RightAfterStartUpShowsSessionZero) {
  AddSession("Web", left_, right_, "Quick", 0, -5, 0x103);
  AddSession("Other", "/nowhere", "/else");
  CurrentSession.Name.clear();  // nothing chosen yet
  AutoPick = false;
  FlatButtons = false;

  TSessionSettings dlg;
  // Showing the dialog is what fills the controls, so the checks come after it.
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Session Settings"));
  EXPECT_EQ(Items(dlg.SessionChoices), (std::vector<std::string>{"Web", "Other"}));
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 0);
  EXPECT_EQ(dlg.EditSession.Name, "Web");
  // Flags 0x103 read as filter 1, the Mismatches button, plus bits 0 and 1 for expand and backup.
  // The zones 0 and -5 appear as plain numbers.
  EXPECT_EQ(Shown(dlg),
            left_ + " | " + right_ + " | *.cpp,*.h | Quick | 0 | -5 | ShowMismatchesBtn expand backup");
  EXPECT_EQ(dlg.RulesPick->count(), NamedRules.Count());
  EXPECT_FALSE(dlg.SessionsOnStartup->isChecked()) << "mirrors AutoPick";
  EXPECT_FALSE(dlg.ShowAnyBtn->autoRaise()) << "FlatButtons off: raised buttons";
  EXPECT_FALSE(dlg.Modified);
  EXPECT_TRUE(dlg.OKBtn->isDefault());
  EXPECT_EQ(dlg.focusWidget(), dlg.SessionChoices);
  dlg.reject();

  // The flat setting is applied each time the dialog is shown.
  FlatButtons = true;
  dlg.show();
  EXPECT_TRUE(dlg.ShowAnyBtn->autoRaise());
  EXPECT_TRUE(dlg.BackupBtn->autoRaise());
}

TEST_F(SessionSettingsTest, AChangedBaseFolderShowsUnderUntitledAtTheTop) {
  AddSession("Web", left_, right_);
  CurrentSession.LoadFromList(0);
  CurrentSession.SetLeftFolder("/dropped/here");  // as a folder dropped on the window

  TSessionSettings dlg;
  dlg.show();
  EXPECT_EQ(Items(dlg.SessionChoices), (std::vector<std::string>{"<untitled>", "Web"}));
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 0);
  EXPECT_EQ(dlg.LeftPathEdit->text(), QStringLiteral("/dropped/here"));
  EXPECT_EQ(Stored("<untitled>").LeftFolder, "/dropped/here");
  EXPECT_NE(InFile("<untitled>"), "<none>") << "the new line is saved at once";
  EXPECT_EQ(Stored("Web").LeftFolder, left_);
}

// Runs the same cycle for one edit at a time: the edit locks the dialog, Escape restores it, and
// the next edit starts from the clean state.
TEST_F(SessionSettingsTest, EditingLocksTheSessionAndEscapeRestoresIt) {
  AddSession("Web", left_, right_, "Quick", 2, -5, 0x001);
  CurrentSession.LoadFromList(0);
  TSessionSettings dlg;
  // The stored session is chosen so that each action is a real change: zone 2 becomes 7, -5
  // becomes 1, rules leave "Quick", and filter 0 gives way to Singles or Newer. An action that
  // left its control as it was would not set Modified.
  struct Edit {
    const char* what;
    std::function<void()> act;
  } edits[] = {
      {"left folder", [&] { dlg.LeftPathEdit->setText("/x"); }},
      {"right folder", [&] { dlg.RightPathEdit->setText("/y"); }},
      {"filters", [&] { dlg.Filters->setPlainText("*.txt"); }},
      {"all files", [&] { dlg.AllFilesBtn->click(); }},
      {"rules", [&] { dlg.RulesPick->setCurrentIndex(0); }},
      {"left zone", [&] { dlg.LeftTimeZoneEdit->setText("7"); }},
      {"right zone", [&] { dlg.RightTimeZoneEdit->setText("1"); }},
      {"filter button", [&] { dlg.ShowSinglesBtn->click(); }},
      {"newer button", [&] { dlg.ShowNewerBtn->click(); }},
      {"expand", [&] { dlg.ExpandBtn->click(); }},
      {"backup", [&] { dlg.BackupBtn->click(); }},
      {"git ignore", [&] { dlg.GitIgnoreCheck->click(); }},
  };
  dlg.show();
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    e.act();
    EXPECT_TRUE(dlg.Modified);
    // While edits are pending, the user can't switch, add or delete sessions, nor leave with OK or
    // Cancel. The edits must first be saved, used or discarded, so they are not lost by accident.
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.SessionChoices, dlg.NewBtn, dlg.DeleteBtn,
                                                      dlg.OKBtn, dlg.CancelBtn})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w :
         std::initializer_list<QWidget*>{dlg.SaveBtn, dlg.SaveAsBtn, dlg.UseBtn, dlg.DiscardBtn})
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The default button moves along with the lock, so Enter applies the edits instead of aiming
    // at a disabled OK.
    EXPECT_TRUE(dlg.UseBtn->isDefault());
    EXPECT_FALSE(dlg.OKBtn->isDefault());

    // The key goes to a line edit, as it would for a user who is typing, and must travel on to the
    // dialog to be handled there.
    QTest::keyClick(dlg.LeftPathEdit, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "Escape undoes the edits first";
    EXPECT_FALSE(dlg.Modified);
    // Flags 0x001 give filter 0, the Any button, with expand down and backup up.
    EXPECT_EQ(Shown(dlg), left_ + " | " + right_ + " | *.cpp,*.h | Quick | 2 | -5 | ShowAnyBtn expand");
    EXPECT_TRUE(dlg.SessionChoices->isEnabled());
    EXPECT_FALSE(dlg.SaveBtn->isEnabled());
    EXPECT_FALSE(dlg.UseBtn->isEnabled());
    EXPECT_FALSE(dlg.DiscardBtn->isEnabled());
    EXPECT_TRUE(dlg.OKBtn->isDefault());
  }
  EXPECT_EQ(Stored("Web").Encode(), SessionList.Value("Web")) << "nothing was stored";

  // Clean, Escape closes the dialog without touching CurrentSession.
  QTest::keyClick(dlg.LeftPathEdit, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(CurrentSession.LeftFolder, left_);
}

TEST_F(SessionSettingsTest, AcceleratorsReachTheirControls) {
  AddSession("Web", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  // Focus can only be checked in an active window: QApplication::focusWidget() is null while the
  // application has none.
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  struct Case {
    Qt::Key key;
    QWidget* target;
  } cases[] = {
      {Qt::Key_L, dlg.LeftPathEdit}, {Qt::Key_R, dlg.RightPathEdit},  {Qt::Key_F, dlg.Filters},
      {Qt::Key_C, dlg.RulesPick},    {Qt::Key_T, dlg.SessionChoices},
  };
  for (const Case& c : cases) {
    QTest::keyClick(&dlg, c.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), c.target) << c.target->objectName().toStdString();
  }
  EXPECT_FALSE(dlg.Modified) << "moving around changes nothing";
}

// Checks both halves of the Save rule: it stays disabled for the untitled session even with edits,
// and for a named session it overwrites the line without moving or renaming it.
TEST_F(SessionSettingsTest, SaveKeepsTheNameAndIsImpossibleForUntitled) {
  AddSession("Web", left_, right_);
  SessionList.Insert(0, "<untitled>=" + left_ + "/" + right_);
  TSessionSettings dlg;
  dlg.show();
  ASSERT_EQ(dlg.EditSession.Name, "<untitled>");
  dlg.Filters->setPlainText("*.txt");
  EXPECT_FALSE(dlg.SaveBtn->isEnabled()) << "the untitled session cannot be saved";
  EXPECT_TRUE(dlg.SaveAsBtn->isEnabled());
  EXPECT_TRUE(dlg.UseBtn->isEnabled());
  // The session list is disabled while edits are pending, so they are dropped before another
  // session is picked.
  dlg.DiscardBtn->click();

  Pick(dlg, 1);
  ASSERT_EQ(dlg.EditSession.Name, "Web");
  // Changing a folder would make the session untitled; Save keeps its name.
  dlg.LeftPathEdit->setText(QString::fromStdString(right_));
  // The empty line in the middle and the one after the last newline are not filters: the text is
  // stored as the two entries "*.txt" and "*.md".
  dlg.Filters->setPlainText("*.txt\n\n*.md\n");
  ASSERT_TRUE(dlg.SaveBtn->isEnabled());
  dlg.SaveBtn->click();
  EXPECT_FALSE(dlg.Modified);
  EXPECT_FALSE(dlg.SaveBtn->isEnabled());
  EXPECT_TRUE(dlg.OKBtn->isEnabled());
  EXPECT_EQ(dlg.EditSession.Name, "Web");
  EXPECT_EQ(Names(), (std::vector<std::string>{"<untitled>", "Web"})) << "saved in place";
  const TSession web = Stored("Web");
  EXPECT_EQ(web.LeftFolder, right_);
  EXPECT_EQ(web.Filters, (std::vector<std::string>{"*.txt", "*.md"}));
  EXPECT_EQ(InFile("Web"), SessionList.Value("Web"));
}

TEST_F(SessionSettingsTest, SaveAsStoresUnderTheNewNameWithDashForEquals) {
  AddSession("Web", left_, right_);
  AddSession("Old", "/o", "/p");
  TSessionSettings dlg;
  dlg.show();
  dlg.RightTimeZoneEdit->setText("3");

  // Plays one round of Save As. The callback is queued first because the click on the last line
  // blocks until the name dialog has closed.
  auto saveAs = [&](const QString& typed) {
    WhenShown<TSaveSession>([typed](TSaveSession* ask) {
      EXPECT_EQ(ask->windowTitle(), QStringLiteral("Save Session"));
      EXPECT_EQ(ask->SessionNameEdit->currentText(), QString()) << "starts empty";
      EXPECT_EQ(ask->SessionNameEdit->count(), static_cast<int>(SessionList.Count()));
      EXPECT_FALSE(ask->OKBtn->isEnabled()) << "no empty names";
      ask->SessionNameEdit->setEditText(typed);
      ask->OKBtn->click();
    });
    dlg.SaveAsBtn->click();
  };
  // Equals signs would cut the stored line in the wrong place, so each becomes a dash: "a=b=c" is
  // kept as "a-b-c". A new name goes to the top of the list.
  saveAs(QStringLiteral("a=b=c"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a-b-c", "Web", "Old"}));
  EXPECT_EQ(Items(dlg.SessionChoices), Names());
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 0);
  EXPECT_EQ(dlg.EditSession.Name, "a-b-c");
  EXPECT_EQ(Stored("a-b-c").RightTimeZone, 3);
  EXPECT_EQ(Stored("Web").RightTimeZone, 0) << "the session it came from is unchanged";
  EXPECT_NE(InFile("a-b-c"), "<none>");
  EXPECT_FALSE(dlg.Modified);

  // An existing name is overwritten in place, whatever its letter case.
  dlg.LeftTimeZoneEdit->setText("-4");
  // "old" matches the line "Old" at index 2. That line keeps its position, takes the new spelling
  // and receives all the fields shown, so its left folder changes from "/o" to the one of the
  // edited session.
  saveAs(QStringLiteral("old"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a-b-c", "Web", "old"}));
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 2);
  EXPECT_EQ(Stored("Old").LeftTimeZone, -4);
  EXPECT_EQ(Stored("Old").LeftFolder, left_);
  EXPECT_EQ(prompt_.Asked().size(), 0u) << "no question asked";

  // Cancel stores nothing.
  WhenShown<TSaveSession>([](TSaveSession* ask) {
    ask->SessionNameEdit->setEditText(QStringLiteral("never"));
    ask->CancelBtn->click();
  });
  dlg.SaveAsBtn->click();
  EXPECT_EQ(SessionList.IndexOfName("never"), -1);
}

// New starts from the session on display, here "Other", not from empty fields. The copy is placed
// at the top, cannot be saved under its own name, and gets the focus in its left folder.
TEST_F(SessionSettingsTest, NewStoresTheShownSessionAsUntitled) {
  AddSession("Web", left_, right_, "Quick");
  AddSession("Other", "/o", "/p");
  CurrentSession.LoadFromList(1);
  TSessionSettings dlg;
  dlg.show();
  dlg.NewBtn->click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"<untitled>", "Web", "Other"}));
  EXPECT_EQ(dlg.SessionChoices->currentText(), QStringLiteral("<untitled>"));
  EXPECT_EQ(Stored("<untitled>").LeftFolder, "/o");
  EXPECT_FALSE(dlg.SaveBtn->isEnabled());
  EXPECT_EQ(dlg.focusWidget(), dlg.LeftPathEdit);
}

TEST_F(SessionSettingsTest, DeleteAsksAndTheLastOneLeavesTheSeed) {
  AddSession("Web", left_, right_);
  AddSession("Other", "/o", "/p");
  CurrentSession.LoadFromList(1);
  TSessionSettings dlg;
  dlg.show();

  // The answer must be queued before the click, since the question is asked and answered within
  // it.
  prompt_.Then(Answer::No);
  dlg.DeleteBtn->click();
  ASSERT_EQ(prompt_.Asked().size(), 1u);
  EXPECT_EQ(prompt_.Asked()[0].text, "Delete the \"Other\" session?");
  EXPECT_EQ(prompt_.Asked()[0].kind, MsgKind::Confirmation);
  EXPECT_EQ(prompt_.Asked()[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Names().size(), 2u) << "No keeps it";

  // Two replies for the two deletions that follow, first "Other" and then "Web".
  prompt_.Then(Answer::Yes).Then(Answer::Yes);
  dlg.DeleteBtn->click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Web"}));
  // The deleted line was the last one, at index 1, so the selection has to move to index 0 and the
  // controls must be refilled from "Web".
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 0);
  EXPECT_EQ(dlg.EditSession.Name, "Web");
  EXPECT_EQ(ToEngine(dlg.LeftPathEdit->text()), left_);
  EXPECT_EQ(InFile("Other"), "<none>");

  dlg.DeleteBtn->click();
  // The list is never left empty by Delete: removing the last session puts in a seed line, read as
  // "." for the left folder and "*.*" for the filters, and the file gets the same line.
  EXPECT_EQ(SessionList.Lines(), (std::vector<std::string>{"<untitled>=././*.*"}));
  EXPECT_EQ(Items(dlg.SessionChoices), (std::vector<std::string>{"<untitled>"}));
  EXPECT_EQ(dlg.SessionChoices->currentIndex(), 0);
  EXPECT_EQ(dlg.LeftPathEdit->text(), QStringLiteral("."));
  EXPECT_EQ(dlg.Filters->toPlainText(), QStringLiteral("*.*"));
  EXPECT_EQ(InFile("<untitled>"), "././*.*");
}

TEST_F(SessionSettingsTest, OkWithAMissingFolderCancelledStaysOpen) {
  const std::string gone = dir_ / "gone";
  AddSession("Web", gone, right_);
  AddSession("Good", left_, right_);
  CurrentSession.LoadFromList(1);
  AutoPick = true;
  TSessionSettings dlg;
  dlg.show();
  // "Web" has the missing left folder. The current session stays "Good", which shows whether a
  // cancelled OK leaves it alone.
  Pick(dlg, 0);

  prompt_.Then(Answer::Cancel);
  dlg.OKBtn->click();
  ASSERT_EQ(prompt_.Asked().size(), 1u);
  EXPECT_EQ(prompt_.Asked()[0].dialog, "PathWarning");
  EXPECT_EQ(prompt_.Asked()[0].text, gone);
  EXPECT_TRUE(dlg.isVisible()) << "cancelling the check keeps the dialog open";
  EXPECT_EQ(dlg.EditSession.Name, "Web");
  EXPECT_EQ(dlg.EditSession.LeftFolder, gone);
  EXPECT_EQ(CurrentSession.Name, "Good");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Web", "Good"}));

  // A replacement folder is used under the untitled name.
  prompt_.Then(Answer::OK, left_);
  dlg.OKBtn->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(CurrentSession.Name, "<untitled>");
  EXPECT_EQ(CurrentSession.LeftFolder, left_);
  EXPECT_EQ(Stored("Web").LeftFolder, gone) << "the stored session is not changed";
}

TEST_F(SessionSettingsTest, OkUsesTheChosenSessionAndMovesItToTheTop) {
  AddSession("<untitled>", "/u", "/v");
  AddSession("Web", left_, right_);
  // Flags 0x401 hold filter 4 in the second byte, which is the value expected from DisplayFilter
  // below.
  AddSession("Good", left_, right_, "C-C++", 1, 2, 0x401);
  TSessionSettings dlg;
  dlg.show();
  Pick(dlg, 2);
  QTest::keyClick(dlg.SessionChoices, Qt::Key_Return);  // the default button, OK
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_.Asked().empty());
  EXPECT_EQ(CurrentSession.Name, "Good");
  EXPECT_EQ(CurrentSession.TextRules.Name, "C-C++");
  EXPECT_EQ(CurrentSession.DisplayFilter(), 4);
  EXPECT_EQ(CurrentSession.RightTimeZone, 2);
  // "Good" moves from index 2 to the top, and the untitled line goes because a named session was
  // chosen. The file must list the same names in the same order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Good", "Web"})) << "untitled line dropped";
  EXPECT_EQ(ConfigIni().ReadSection("Sessions"), (std::vector<std::string>{"Good", "Web"}));
}

TEST_F(SessionSettingsTest, UseUntitledStoresTheEditsAndCloses) {
  AddSession("Web", left_, right_);
  AddSession("Other", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  Pick(dlg, 1);
  // The left folder is used for both sides because it exists, so the folder check asks nothing and
  // the dialog can close.
  dlg.RightPathEdit->setText(QString::fromStdString(left_));
  dlg.ShowMatchesBtn->click();
  EXPECT_FALSE(dlg.GitIgnoreCheck->isChecked());
  dlg.GitIgnoreCheck->click();
  QTest::keyClick(dlg.RightPathEdit, Qt::Key_Return);  // Enter presses Use Untitled now
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(CurrentSession.Name, "<untitled>");
  EXPECT_EQ(CurrentSession.RightFolder, left_);
  EXPECT_EQ(CurrentSession.DisplayFilter(), 2);
  EXPECT_TRUE(CurrentSession.LeaveOutGitIgnored());
  EXPECT_TRUE(Stored("<untitled>").LeaveOutGitIgnored());
  // The edits were made on "Other" but go to a new untitled line at the top; "Other" keeps its
  // place and its fields.
  EXPECT_EQ(Names(), (std::vector<std::string>{"<untitled>", "Web", "Other"}));
  EXPECT_EQ(Stored("<untitled>").RightFolder, left_);
  EXPECT_EQ(Stored("Other").RightFolder, right_);
}

// Use Untitled adds a line at the top; when the folder check is then
// cancelled, the list of choices must follow, or Delete would remove the
// session above the one chosen.
TEST_F(SessionSettingsTest, UseUntitledCancelledKeepsTheChoicesInStep) {
  AddSession("A", left_, right_);
  AddSession("B", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  Pick(dlg, 1);
  dlg.LeftPathEdit->setText(QString::fromStdString(dir_ / "gone"));
  prompt_.Then(Answer::Cancel);
  dlg.UseBtn->click();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(Items(dlg.SessionChoices), Names());
  EXPECT_EQ(dlg.SessionChoices->currentText(), QStringLiteral("<untitled>"));

  // The list is now untitled, A, B, so index 2 is B. The question below shows that Delete works on
  // the same line as the one picked.
  Pick(dlg, 2);
  prompt_.Then(Answer::Yes);
  dlg.DeleteBtn->click();
  EXPECT_EQ(prompt_.Texts().back(), "Delete the \"B\" session?");
  EXPECT_EQ(Names(), (std::vector<std::string>{"<untitled>", "A"}));
}

TEST_F(SessionSettingsTest, TimeZonesAreClampedAndJunkIsZero) {
  AddSession("Web", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  struct Case {
    const char* text;
    int hours;
  } cases[] = {
      {"5", 5}, {"-7", -7}, {"99", 12}, {"-40", -12}, {"abc", 0}, {"", 0}, {"3h", 0},
  };
  for (const Case& c : cases) {
    dlg.LeftTimeZoneEdit->setText(QString::fromUtf8(c.text));
    // This makes sure that there is an edit in each case; without one Save is disabled and its
    // click would do nothing.
    dlg.RightTimeZoneEdit->setText(QStringLiteral("1"));
    dlg.SaveBtn->click();
    EXPECT_EQ(Stored("Web").LeftTimeZone, c.hours) << c.text;
    EXPECT_EQ(Stored("Web").RightTimeZone, 1);
    EXPECT_EQ(dlg.EditSession.Name, "Web");
    // Both zones go back to 0 and are saved, so that the next case starts from the same stored
    // values.
    dlg.LeftTimeZoneEdit->setText(QStringLiteral("0"));
    dlg.RightTimeZoneEdit->setText(QStringLiteral("0"));
    dlg.SaveBtn->click();
  }
}

TEST_F(SessionSettingsTest, DisplayFiltersAndRulesAsStored) {
  AddSession("Web", left_, right_, "Quick", 0, 0, 0x200);
  AddSession("Gone", left_, right_, "NoSuchRules", 0, 0, 0x600);
  TSessionSettings dlg;
  dlg.show();
  ASSERT_TRUE(dlg.ShowMatchesBtn->isChecked());
  // Older and Newer store no filter of their own: the one read stays.
  dlg.ShowNewerBtn->click();
  dlg.SaveBtn->click();
  EXPECT_EQ(Stored("Web").DisplayFilter(), 2);
  dlg.ShowSinglesBtn->click();
  dlg.SaveBtn->click();
  EXPECT_EQ(Stored("Web").DisplayFilter(), 5);
  // The mask clears the second byte, where the filter lives. With filter 5 the flags are 0x500,
  // and nothing may remain outside that byte.
  EXPECT_EQ(Stored("Web").Flags & 0xFFFF00FFu, 0u);

  // A rules set no longer defined shows no choice; applying gives the default.
  Pick(dlg, 1);
  EXPECT_EQ(dlg.RulesPick->currentIndex(), -1);
  EXPECT_TRUE(dlg.ShowOlderBtn->isChecked()) << "a stored 6 is shown as Older";
  // The click is only there to make an edit, as Save is disabled without one. The filter read as 6
  // must survive it.
  dlg.ExpandBtn->click();
  dlg.SaveBtn->click();
  EXPECT_EQ(Stored("Gone").TextRules.Name, "<default>");
  EXPECT_EQ(Stored("Gone").DisplayFilter(), 6);
  EXPECT_EQ(dlg.EditSession.FolderRules.Flags, Stored("Gone").FolderRules.Flags)
      << "the rules in use are the ones read back";
  EXPECT_EQ(dlg.EditSession.TextRules.SaveToString(), Stored("Gone").TextRules.SaveToString());
}

TEST_F(SessionSettingsTest, UntouchedFoldersKeepTheirBytes) {
  // The single byte E9 is not a complete UTF-8 sequence, so converting the name to a QString and
  // back would not return it. Only the filters are edited below, so the stored path must come back
  // byte for byte.
  const std::string latin1 = dir_.MakeDir("caf\xe9");  // not valid UTF-8
  AddSession("Web", latin1, right_);
  TSessionSettings dlg;
  dlg.show();
  dlg.Filters->setPlainText("*.c");
  dlg.SaveBtn->click();
  EXPECT_EQ(Stored("Web").LeftFolder, latin1);
  EXPECT_EQ(dlg.EditSession.Name, "Web");
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_.Asked().empty()) << "the folder exists, under its own name";
  EXPECT_EQ(CurrentSession.Name, "Web");
}

TEST_F(SessionSettingsTest, ClosingWritesAutoPick) {
  AddSession("Web", left_, right_);
  // The cases cover a change kept on Cancel, a change kept on OK, and no change at all. The box is
  // written whichever way the dialog closes, unlike the session edits.
  struct Case {
    bool before, ticked;
    bool ok;
  } cases[] = {{true, false, false}, {false, true, true}, {true, true, false}};
  for (const Case& c : cases) {
    AutoPick = c.before;
    TSessionSettings dlg;
    dlg.show();
    EXPECT_EQ(dlg.SessionsOnStartup->isChecked(), c.before);
    dlg.SessionsOnStartup->setChecked(c.ticked);
    EXPECT_FALSE(dlg.Modified) << "the check box is not part of the session";
    (c.ok ? dlg.OKBtn : dlg.CancelBtn)->click();
    EXPECT_EQ(AutoPick, c.ticked);
    // The default is the opposite of the expected value, so a key missing from the file fails the
    // check.
    EXPECT_EQ(ConfigIni().ReadBool("Directory Window", "AutoPick", !c.ticked), c.ticked);
  }
}

TEST_F(SessionSettingsTest, BrowsePutsTheChosenFolderIntoTheEdit) {
  AddSession("Web", left_, right_);
  const std::string other = dir_.MakeDir("other");
  TSessionSettings dlg;
  dlg.show();
  QString title, preselected;
  WhenShown<QFileDialog>([&](QFileDialog* fd) {
    title = fd->windowTitle();
    preselected = fd->directory().absolutePath();
    // The folder is entered and then selected itself, so the dialog returns the folder and not
    // something inside it.
    fd->setDirectory(QString::fromStdString(other));
    fd->selectFile(QString::fromStdString(other));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(fd)->accept();
  });
  dlg.Browse2->click();
  EXPECT_EQ(title, QStringLiteral("Select Right Base Folder"));
  EXPECT_EQ(ToEngine(preselected), right_);
  EXPECT_EQ(ToEngine(dlg.RightPathEdit->text()), other);
  EXPECT_TRUE(dlg.Modified);
  EXPECT_TRUE(dlg.UseBtn->isEnabled());

  // A rejected browse must leave the path as it was.
  WhenShown<QFileDialog>([&](QFileDialog* fd) {
    title = fd->windowTitle();
    fd->reject();
  });
  dlg.Browse1->click();
  EXPECT_EQ(title, QStringLiteral("Select Left Base Folder"));
  EXPECT_EQ(ToEngine(dlg.LeftPathEdit->text()), left_);
}

// A side may be a snapshot file: its kind is shown, browsed for as a file,
// stored with the session and handed on by OK without a folder check.
TEST_F(SessionSettingsTest, ASideCanBeASnapshotFile) {
  // The length is given explicitly because the data contains zero bytes, at which a plain C string
  // would end.
  const std::string snap = dir_.Write("taken.snp", std::string("\1\0\0\3", 4));
  AddSession("Web", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  EXPECT_EQ(dlg.RightKind->currentText(), QStringLiteral("Folder"));
  dlg.RightKind->setCurrentIndex(1);
  EXPECT_TRUE(dlg.Modified);
  QString title;
  WhenShown<QFileDialog>([&](QFileDialog* fd) {
    title = fd->windowTitle();
    // For a snapshot the browse must ask for an existing file; a folder chooser could not return
    // one.
    EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFile);
    fd->selectFile(QString::fromStdString(snap));
    static_cast<QDialog*>(fd)->accept();
  });
  dlg.Browse2->click();
  EXPECT_EQ(title, QStringLiteral("Select Right Snapshot File"));
  EXPECT_EQ(ToEngine(dlg.RightPathEdit->text()), snap);
  test::Grab(&dlg, QStringLiteral("session-settings-snapshot"));
  dlg.UseBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_.Asked().empty()) << "an existing snapshot file is not asked for as a folder";
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Snapshot);
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Folder);
  EXPECT_EQ(CurrentSession.RightFolder, snap);
  EXPECT_EQ(Stored("<untitled>").Kind.Right, TSideKind::Snapshot);

  // Shown again from the stored line; back to a folder is a change too.
  TSessionSettings again;
  again.show();
  EXPECT_EQ(again.RightKind->currentIndex(), 1);
  EXPECT_EQ(again.LeftKind->currentIndex(), 0);
  again.RightKind->setCurrentIndex(0);
  again.RightPathEdit->setText(QString::fromStdString(right_));
  again.UseBtn->click();
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Folder);
}

// Every kind is offered, by its number; a revision's browse picks the
// repository and keeps the revision, and the kind is stored with the session.
TEST_F(SessionSettingsTest, EveryKindIsOfferedAndARevisionKeepsItsRevisionWhenBrowsed) {
  AddSession("Web", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  QStringList kinds;
  for (int i = 0; i < dlg.LeftKind->count(); ++i) kinds << dlg.LeftKind->itemText(i);
  // The order matters as well as the texts: the index of an item is the number of its TSideKind,
  // which is how the kind is selected below.
  EXPECT_EQ(kinds, (QStringList{"Folder", "Snapshot file", "Archive", "git revision", "Remote"}));
  dlg.LeftKind->setCurrentIndex(static_cast<int>(TSideKind::Revision));
  dlg.LeftPathEdit->setText(QStringLiteral("/elsewhere@v2.30.0"));
  QString title;
  WhenShown<QFileDialog>([&](QFileDialog* fd) {
    title = fd->windowTitle();
    fd->selectFile(QString::fromStdString(left_));
    static_cast<QDialog*>(fd)->accept();
  });
  dlg.Browse1->click();
  EXPECT_EQ(title, QStringLiteral("Select Left Repository"));
  EXPECT_EQ(ToEngine(dlg.LeftPathEdit->text()), left_ + "@v2.30.0");
  dlg.UseBtn->click();
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Revision);
  EXPECT_EQ(CurrentSession.LeftFolder, left_ + "@v2.30.0");
  EXPECT_EQ(Stored("<untitled>").Kind.Left, TSideKind::Revision);
  TSessionSettings again;
  again.show();
  EXPECT_EQ(again.LeftKind->currentText(), QStringLiteral("git revision"));
}

// A remote's browse offers the remotes of rclone's own configuration.
TEST_F(SessionSettingsTest, ARemotesBrowseOffersTheRemotesRcloneKnows) {
  // A non-zero status means the program can't be run, and the test is skipped instead of failing.
  if (std::system("rclone version >/dev/null 2>&1") != 0) GTEST_SKIP() << "rclone is not installed";
  const std::string conf = dir_.Write("rclone.conf", "[alpha]\ntype = local\n\n[beta]\ntype = local\n");
  const char* before = std::getenv("RCLONE_CONFIG");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable. Afterwards the pointer is only tested for null, to tell an unset variable from an
  // empty one.
  const std::string saved = before ? before : "";
  ::setenv("RCLONE_CONFIG", conf.c_str(), 1);
  // Called after each change of the variable, here and at the end, so that a list of remotes read
  // under one configuration is not offered under another.
  ForgetRemotes();
  AddSession("Web", left_, right_);
  TSessionSettings dlg;
  dlg.show();
  dlg.RightKind->setCurrentIndex(static_cast<int>(TSideKind::Remote));
  QStringList offered;
  WhenShown<QInputDialog>([&](QInputDialog* in) {
    offered = in->comboBoxItems();
    in->setTextValue(QStringLiteral("beta:"));
    in->accept();
  });
  dlg.Browse2->click();
  // The section names of the file are offered with a colon added, the form in which rclone
  // addresses a remote; a path can be typed after it.
  EXPECT_EQ(offered, (QStringList{"alpha:", "beta:"}));
  EXPECT_EQ(dlg.RightPathEdit->text(), QStringLiteral("beta:"));
  dlg.RightPathEdit->setText(QStringLiteral("beta:backup/2026"));
  dlg.UseBtn->click();
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Remote);
  EXPECT_EQ(CurrentSession.RightFolder, "beta:backup/2026");
  EXPECT_TRUE(prompt_.Asked().empty()) << "a remote is not asked for as a missing folder";
  if (before) ::setenv("RCLONE_CONFIG", saved.c_str(), 1);
  else ::unsetenv("RCLONE_CONFIG");
  ForgetRemotes();
}

// A configuration file that refuses writes is reported, and the dialog goes
// on with the list in memory.
TEST_F(SessionSettingsTest, RefusedWritesAreReported) {
  AddSession("Web", left_, right_);
  // A plain file stands where the parent directory should be, so the configuration directory below
  // it cannot be created and writing must fail.
  const std::string blocker = dir_.Write("file", "x");
  ::setenv("QUORVA_CONFIG_DIR", (blocker + "/cfg").c_str(), 1);  // ENOTDIR
  TSessionSettings dlg;
  dlg.show();
  // New adds the untitled line in memory and then tries to save it, which brings up the error.
  dlg.NewBtn->click();
  ASSERT_FALSE(prompt_.Asked().empty());
  EXPECT_EQ(prompt_.Asked()[0].kind, MsgKind::Error);
  EXPECT_NE(prompt_.Asked()[0].text.find("Unable to write to"), std::string::npos)
      << prompt_.Asked()[0].text;
  // The failed write must not undo the change: the choices and the list in memory both contain the
  // new line, and the dialog can still be closed normally.
  EXPECT_EQ(Items(dlg.SessionChoices), Names());
  EXPECT_EQ(dlg.SessionChoices->currentText(), QStringLiteral("<untitled>"));
  dlg.CancelBtn->click();
  EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
}  // namespace qv::gui
