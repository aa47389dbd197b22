#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/gui/MainForm.h"
#include "platform/Paths.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "toolbar/gui/ToolbarConfig.h"

namespace qv::gui {
namespace {

class MainFormTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;

  // These files give four rows: changed.txt and same.txt on both sides, only-left.txt on the left,
  // and the folder sub on the right. The left side has three files; the right has two, since
  // inner.txt lies a level down.
  void SetUp() override {
    dir.Write("left/same.txt", "same");
    dir.Write("right/same.txt", "same");
    dir.Write("left/only-left.txt", "x");
    dir.Write("right/sub/inner.txt", "y");
    dir.Write("left/changed.txt", "short");
    dir.Write("right/changed.txt", "longer text");
    // The ini has to be on disk before InitializeApplication runs, or the start would not see
    // these values.
    test::WriteFileBytes(cfg.IniPath(), "[Directory Window]\nAutoPick=0\nCutoff=0\n");
    InitializeApplication({dir / "left", dir / "right"});
  }
  // TreeCompare is a global that outlives the fixture. TearDown runs before the members are
  // destroyed, so the bases are cleared while the temporary folders still exist.
  void TearDown() override { TreeCompare.SetBases("", ""); }

  // Row names as "left|right".
  static std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int i = 0; i < TreeCompare.Display.Count(); ++i) {
      const TEntryCompare* p = TreeCompare.Display.Row(i);
      // A one-sided row has a null entry on the other side, which becomes an empty name: "|sub" is
      // right-only and "only-left.txt|" left-only.
      out.push_back((p->Left ? p->Left->Name : "") + "|" + (p->Right ? p->Right->Name : ""));
    }
    return out;
  }
};

TEST_F(MainFormTest, TwoFoldersOnTheCommandLineAreCompared) {
  ASSERT_EQ(StartMode, kStartFolders);
  TMainForm form;
  form.show();
  // Lets the event loop run, so that work queued by showing the window is done before the checks.
  QTest::qWait(50);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorva Compare - \"<untitled>\""));
  EXPECT_EQ(CurrentSession.LeftFolder, dir / "left");
  EXPECT_EQ(form.Model()->rowCount(), 4);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"|sub", "changed.txt|changed.txt", "only-left.txt|",
                                              "same.txt|same.txt"}));
  // rfind with position 0 is a starts-with test; the rest of the status text is left unchecked.
  EXPECT_EQ(form.LeftStatusText().rfind("3 file(s), ", 0), 0u) << form.LeftStatusText();
  EXPECT_EQ(form.RightStatusText().rfind("2 file(s), ", 0), 0u) << form.RightStatusText();
  EXPECT_TRUE(form.Header1->Text->toolTip().endsWith(QStringLiteral("/left/")));
  EXPECT_FALSE(form.Header1->TimeZoneAdjust->isVisible());

  // Selecting one row limits the status texts to it.
  form.ListBox->selectionModel()->select(form.Model()->index(1), QItemSelectionModel::Select);
  form.ListBox->setCurrentIndex(form.Model()->index(1));
  form.UpdateStatusTexts();
  // Row 1 is changed.txt, whose left file holds "short", hence one file and 5 bytes.
  EXPECT_EQ(form.LeftStatusText().rfind("Selected: 1 file(s), 5 bytes", 0), 0u) << form.LeftStatusText();
  // Kept for a look at the window when QUORVA_GRAB_DIR names a folder.
  test::Grab(&form, QStringLiteral("quorva-mainform"));
}

// The scratch session seeded at the first start compares the starting
// folder with itself, by its absolute path.
TEST_F(MainFormTest, TheSeededSessionNamesTheStartingFolderAbsolutely) {
  // The working directory belongs to the whole process, so it is kept here and put back at the end
  // of the test.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir((dir / "left").c_str()), 0);
  InitializeApplication({});
  // The stored line keeps the folders relative: left ".", right "." and the filter "*.*", parted
  // by slashes. The absolute path appears in CurrentSession, checked below.
  ASSERT_EQ(SessionList.Lines(), std::vector<std::string>{"<untitled>=././*.*"});
  {
    // The inner block destroys the window before the working directory changes back.
    TMainForm form;
    form.show();
    QTest::qWait(50);
    EXPECT_EQ(CurrentSession.Name, "<untitled>");
    EXPECT_EQ(CurrentSession.LeftFolder, platform::AbsolutePath(dir / "left"));
    EXPECT_EQ(CurrentSession.RightFolder, platform::AbsolutePath(dir / "left"));
  }
  ASSERT_EQ(::chdir(old), 0);
}

TEST_F(MainFormTest, ClosingWritesTheWindowSettings) {
  {
    TMainForm form;
    form.show();
    QTest::qWait(20);
    form.close();
  }
  TIniFile ini = ConfigIni();
  // The default "?" tells a missing key from a stored "0".
  EXPECT_EQ(ini.ReadString("Directory Window", "Cutoff", "?"), "0");
  // SetUp wrote no WindowPos, so a value found here was stored while the window ran or closed.
  EXPECT_FALSE(ini.ReadString("Directory Window", "WindowPos", "").empty());
}

TEST_F(MainFormTest, DroppedFoldersBecomeBaseFolders) {
  TMainForm form;
  form.show();
  QTest::qWait(20);
  std::string other = dir.MakeDir("other");
  // The drop point decides the side. DropFolders takes it in window coordinates, so the header's
  // centre is mapped to the form.
  QPoint overRightHeader = form.Header2->mapTo(&form, form.Header2->rect().center());
  form.DropFolders({QString::fromStdString(other)}, overRightHeader);
  EXPECT_EQ(ActiveSide, TSide::Right);
  EXPECT_EQ(CurrentSession.RightFolder, other);
  EXPECT_EQ(CurrentSession.LeftFolder, dir / "left");
  EXPECT_EQ(CurrentSession.Filters, std::vector<std::string>{"*.*"});
  // The new right folder is empty and the row for sub went with the old one, which leaves the
  // three left files.
  EXPECT_EQ(form.Model()->rowCount(), 3) << "everything is left-only now";
}

// A snapshot file dropped from a file manager is told by its content and
// opens as that side's snapshot; a folder dropped after it is a folder again.
TEST_F(MainFormTest, ADroppedSnapshotFileBecomesASnapshotSide) {
  TMainForm form;
  form.show();
  QTest::qWait(20);
  TFolder taken(nullptr, dir / "right");
  ReadWholeTree(&taken);
  const std::string snap = dir.Write("right-taken.dat", SnapshotBytes(&taken));
  auto drop = [&](const std::string& path, QWidget* over) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPointF at = over->mapTo(&form, over->rect().center());
    QDropEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's handler: the application hands a drop only to
    // the target of a drag the platform is running.
    static_cast<QObject&>(form).event(&e);
  };
  drop(snap, form.Header1);
  EXPECT_EQ(CurrentSession.LeftFolder, snap);
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Snapshot);
  EXPECT_EQ(CurrentSession.Kind.Right, TSideKind::Folder);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
  // The snapshot of the right folder against that folder: the same rows.
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"sub|sub", "changed.txt|changed.txt", "same.txt|same.txt"}));
  EXPECT_EQ(ToEngine(form.Header1->Text->toolTip()).rfind(snap + " (snapshot written ", 0), 0u);
  if (std::getenv("QUORVA_GRAB_DIR")) {
    form.resize(1100, 360);  // wide enough for the whole header
    QTest::qWait(20);
    form.UpdateHeaders();
    test::Grab(&form, QStringLiteral("folder-window-snapshot"));
  }
  drop(dir / "left", form.Header1);
  EXPECT_EQ(CurrentSession.LeftFolder, dir / "left");
  EXPECT_EQ(CurrentSession.Kind.Left, TSideKind::Folder);
  EXPECT_EQ(form.Model()->rowCount(), 4);
}

// A snapshot side that is a FIFO with no writer is refused by its type, never
// opened for a read that would wait for ever; the alarm fails the test
// rather than letting it hang.
TEST_F(MainFormTest, AFifoAsTheSnapshotSideIsRefusedAndNothingWaits) {
  const std::string fifo = dir / "taken.snp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TMainForm form;
  form.show();
  QTest::qWait(20);
  ::alarm(20);
  CurrentSession.SetSide(TSide::Right, fifo, TSideKind::Snapshot);
  form.RefreshComparison();
  ::alarm(0);
  EXPECT_EQ(prompt.Texts(), std::vector<std::string>{fifo + ": not a snapshot file"});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"changed.txt|", "only-left.txt|", "same.txt|"}));
}

// Comparing contents against a snapshot written before strong digests, the
// status bar says that side relies on the weak checksum; with digests it
// does not.
TEST_F(MainFormTest, TheStatusBarTellsASnapshotSideCompareByTheWeakChecksum) {
  TFolder taken(nullptr, dir / "right");
  ReadWholeTree(&taken);
  const std::string bytes = SnapshotBytes(&taken);
  const std::string strong = dir.Write("strong.snp", bytes);
  const std::string old = dir.Write("old.snp", bytes.substr(0, bytes.rfind("\4XXH3-128")));
  TMainForm form;
  form.show();
  QTest::qWait(20);
  CurrentSession.FolderRules.Flags |= TFolderCompareRules::kCheckContents;
  for (const std::string& snap : {old, strong}) {
    CurrentSession.SetSide(TSide::Right, snap, TSideKind::Snapshot);
    form.RefreshComparison();
    form.UpdateStatusTexts();
    const std::string& text = form.RightStatusText();
    const bool weak = text.size() > std::strlen(kWeakChecksumStatus) &&
                      text.substr(text.size() - std::strlen(kWeakChecksumStatus)) == kWeakChecksumStatus;
    EXPECT_EQ(weak, snap == old) << text;
    EXPECT_EQ(form.LeftStatusText().find(kWeakChecksumStatus), std::string::npos);
  }
  EXPECT_TRUE(prompt.Asked().empty());
}

// The session's folder masks and its git option reach the window's tree: a
// folder left out shows no row, and what git ignores neither.
TEST_F(MainFormTest, TheSessionsFolderMasksAndGitOptionLeaveRowsOut) {
  dir.Write("right/build/out.o", "1");
  dir.Write("right/.gitignore", "*.log\n");
  dir.Write("right/debug.log", "1");
  ASSERT_EQ(std::system(("git init -q '" + dir / "right" + "'").c_str()), 0);
  TMainForm form;
  form.show();
  QTest::qWait(20);
  CurrentSession.Filters = {"*.txt", "*.log", "-sub/", "-build/"};
  form.RefreshComparison();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"changed.txt|changed.txt", "|debug.log", "only-left.txt|",
                                              "same.txt|same.txt"}));
  CurrentSession.SetLeaveOutGitIgnored(true);
  form.RefreshComparison();
  EXPECT_TRUE(TreeCompare.LeaveOutGitIgnored);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"changed.txt|changed.txt", "only-left.txt|",
                                              "same.txt|same.txt"}));
  EXPECT_TRUE(prompt.Asked().empty());
  CurrentSession.SetLeaveOutGitIgnored(false);
  CurrentSession.Filters = {"*.*"};
}

TEST_F(MainFormTest, WithoutArgumentsTheSessionDialogChoosesWhatIsCompared) {
  // A slash parts the left and right folders in a session line, so slashes inside a path are
  // stored as backslashes: "/tmp/a" becomes "\tmp\a".
  auto stored = [](std::string p) {
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  };
  // This replaces the whole file SetUp wrote, and the second InitializeApplication then starts
  // from the new one.
  test::WriteFileBytes(cfg.IniPath(),
                       "[Sessions]\nWork=" + stored(dir / "left") + "/" + stored(dir / "right") + "\n");
  InitializeApplication({});
  ASSERT_EQ(StartMode, kStartNothing);
  bool dialogSeen = false;
  // The dialog opens once the window is up; answer it whenever that is.
  QTimer poll;
  // A modal dialog runs its own event loop and holds up the code that opened it. The timer still
  // fires in that loop, so it can find the dialog and answer it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TSessionSettings*>(w); dlg && dlg->isVisible()) {
        dialogSeen = true;
        // Stopped before the click, so that no later tick answers the dialog a second time.
        poll.stop();
        EXPECT_EQ(dlg->SessionChoices->currentText(), QStringLiteral("Work"));
        dlg->OKBtn->click();
      }
  });
  poll.start(10);
  TMainForm form;
  form.show();
  // dialogSeen is set before OK is clicked, so the wait also asks for rows, which show that the
  // comparison was made.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialogSeen && form.Model()->rowCount() > 0; }, 5000));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorva Compare - \"Work\""));
  EXPECT_EQ(form.Model()->rowCount(), 4);
}

TEST_F(MainFormTest, ToolbarTakesItsStoredLayoutAndTheDesignAfterReset) {
  {
    TMainForm form;
    EXPECT_EQ(form.MainToolbar->Align(), kAlignTop);
    EXPECT_EQ(form.SessionBtn->pos(), QPoint(2, 2));
    EXPECT_EQ(form.ExpandBtn->pos(), QPoint(2 + 22 * 11, 2));  // after two gaps
    // The design shows every button but Print, Close and the four sort orders.
    for (QToolButton* b : form.MainToolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
      const QString name = b->objectName();
      const bool hidden = name == QStringLiteral("PrintBtn") || name == QStringLiteral("CloseBtn") ||
                          name.startsWith(QStringLiteral("SortBy"));
      EXPECT_EQ(b->isVisibleTo(form.MainToolbar), !hidden) << name.toStdString();
    }
    EXPECT_EQ(form.RulesBtn->pos(), QPoint(2 + 22 * 22, 2));  // after Backup
    EXPECT_EQ(form.SetPropertiesBtn->pos(), QPoint(2 + 22 * 23, 2));
  }
  test::WriteFileBytes(cfg.IniPath(), test::ReadFileBytes(cfg.IniPath()) +
                                          "[MainToolbar]\nAlign=3\nSessionBtn=0\nShowAnyBtn=33\n"
                                          "ExpandBtn=55\nPrintBtn=77\n");
  TMainForm form;
  form.show();
  QTest::qWait(50);
  EXPECT_EQ(form.MainToolbar->Align(), kAlignLeft);
  EXPECT_EQ(form.MainToolbar->width(), 26);
  EXPECT_EQ(form.MainToolbar->mapTo(&form, QPoint(0, 0)).x(), 0);
  EXPECT_EQ(form.ExpandBtn->pos(), QPoint(2, 55));
  EXPECT_FALSE(form.CollapseBtn->isVisibleTo(form.MainToolbar));
  test::Grab(&form, QStringLiteral("folder-window-left-toolbar"));
  TToolbarConfig dialog(form.MainToolbar, &form);
  dialog.show();
  QTest::qWait(20);
  EXPECT_EQ(dialog.ListBox1->count(), 4 + 1);  // a spacer for the gap
  test::Grab(&dialog, QStringLiteral("toolbar-properties"));
  dialog.DefaultBtn->click();
  EXPECT_EQ(dialog.result(), TToolbarConfig::kResetResult);
  form.MainToolbar->ResetDefaults();
  EXPECT_EQ(form.MainToolbar->Align(), kAlignTop);
  EXPECT_FALSE(ConfigIni().SectionExists("MainToolbar"));
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// With no stored position the window takes two thirds of the screen (never
// less than its design size), centred; a stored one is taken as it is.
TEST_F(MainFormTest, TheFirstWindowUsesTheScreenAndAStoredPlaceIsKept) {
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  {
    TMainForm form;
    const QSize want(std::min(free.width(), std::max(640, free.width() * 2 / 3)),
                     std::min(free.height(), std::max(451, free.height() * 2 / 3)));
    EXPECT_EQ(form.size(), want);
    EXPECT_EQ(form.geometry().center().x() / 2, free.center().x() / 2);
    EXPECT_EQ(form.geometry().center().y() / 2, free.center().y() / 2);
    EXPECT_GE(form.width(), free.width() * 2 / 3);
  }
  ConfigIni().WriteString("Directory Window", "WindowPos", "10 20 300 200");
  TMainForm form;
  EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 200));
}

// Tab and Shift+Tab go round the controls one sees, in any layout of the
// window: never to a hidden, empty or covered widget, nor to a button that
// does not show it has the focus.
TEST_F(MainFormTest, TabReachesOnlyWhatIsShown) {
  TMainForm form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::qWait(50);
  auto walk = [&form](const char* layout) {
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      std::set<QWidget*> seen;
      for (int i = 0; i < 12; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << layout;
        seen.insert(f);
        if (qobject_cast<QAbstractButton*>(f)) {
          // A frame round the button, not a shade one cannot see.
          const QImage focused = f->grab().toImage();
          form.ListBox->setFocus();
          const QImage plain = f->grab().toImage();
          int changed = 0;
          for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
              changed += ContrastRatio(plain.pixelColor(x, y), focused.pixelColor(x, y)) > 2.0;
          EXPECT_GE(changed, plain.width() + plain.height())
              << layout << ": no focus shown on " << f->objectName().toStdString();
          f->setFocus();
        }
        EXPECT_TRUE(f->isVisible() && !f->visibleRegion().isEmpty() &&
                    form.rect().intersects(QRect(f->mapTo(&form, QPoint(0, 0)), f->size())))
            << layout << ": " << f->objectName().toStdString();
        QTest::keyClick(f, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      }
      EXPECT_TRUE(seen.count(form.ListBox)) << layout;
    }
  };
  form.ListBox->setFocus();
  walk("design");
  form.ShowToolbar1->trigger();
  form.ShowStatusbar1->trigger();
  form.ShowLegend1->trigger();
  form.ListBox->setFocus();
  walk("bars hidden");
}

}  // namespace
}  // namespace qv::gui
