/*
 * Drives the real Qt dialogs behind TQtPrompt and checks what they show, which button has the
 * focus and which answer each way of closing gives. A modal call blocks until its dialog closes,
 * so every test first arms WhenOpens, whose timer fires inside the dialog's own event loop, and
 * then asks the question. The callback inspects the dialog and must close it, or the call would
 * not return. What it stores in local variables is compared after the call. The last two tests run
 * whole file operations with the Qt prompt installed in place of the scripted one.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "fileops/gui/FileOpsDialogs.h"
#include "fileops/tests/DialogTestSupport.h"
#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/EntryCompare.h"
#include "platform/FileSystem.h"
#include "shell/gui/QtPrompt.h"

namespace qv::test {
namespace {

using gui::TCopyWarning;
using gui::TDeleteConfirm;
using gui::TDeleteWarning;
using gui::TQtPrompt;
using gui::TRenameDlg;

// Looks the button up by object name. EXPECT_NE records a failure but does not stop, so a wrong
// name still hands null to the caller.
QPushButton* Button(QWidget* dlg, const char* name) {
  auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

TEST(CopyWarningDialog, ShowsBothFilesAndAnswersEachButton) {
  TQtPrompt prompt;
  struct Case {
    const char* button;  // nullptr: Escape
    Answer expected;
  } cases[] = {{"YesBtn", Answer::Yes},       {"YesToAllBtn", Answer::All},
               {"NoBtn", Answer::No},         {"NoToAllBtn", Answer::NoToAll},
               {"CancelBtn", Answer::Cancel}, {nullptr, Answer::Cancel}};
  for (const Case& c : cases) {
    QStringList seen;
    // Capturing by reference is sound because the callback runs during the blocking prompt call
    // below, while seen and c are still alive.
    WhenOpens<TCopyWarning>([&](TCopyWarning* d) {
      seen = {d->windowTitle(), d->TargetLabel->text(), d->TargetFileDate->text(),
              d->SourceLabel->text(), d->SourceFileDate->text()};
      QStringList captions;
      for (const char* n : {"YesBtn", "YesToAllBtn", "NoBtn", "NoToAllBtn", "CancelBtn"})
        captions << Button(d, n)->text();
      EXPECT_EQ(captions.join('|'), QStringLiteral("&Yes|Yes to &All|&No|N&o to All|Cancel"));
      // No has the focus and is the default, so a hasty Enter does not overwrite the target.
      EXPECT_EQ(d->focusWidget(), Button(d, "NoBtn"));
      EXPECT_TRUE(Button(d, "NoBtn")->isDefault());
      Grab(d, QStringLiteral("CopyWarning"));
      if (c.button) Button(d, c.button)->click();
      else QTest::keyClick(d, Qt::Key_Escape);
    });
    // The target and its date come first, then the source; the labels compared below follow the
    // same order.
    EXPECT_EQ(prompt.CopyWarning("/r/a.txt", "1/2/20 3:04:05 pm", "/l/a.txt", "1/1/20 1:00:00 am"),
              c.expected)
        << (c.button ? c.button : "Escape");
    EXPECT_EQ(seen.join('|'), QStringLiteral("Confirm Copy Operation|/r/a.txt|1/2/20 3:04:05 pm|"
                                             "/l/a.txt|1/1/20 1:00:00 am"));
  }
}

TEST(CopyWarningDialog, LongPathsAreShortenedInTheMiddle) {
  const QString longPath =
      QStringLiteral("/home/user/") + QString(300, QLatin1Char('x')) + QStringLiteral("/end-of-it.txt");
  TCopyWarning d(longPath, QStringLiteral("d"), QStringLiteral("/short"), QStringLiteral("d"));
  d.show();
  // The label's width is settled only once the window is laid out and shown, and the shortening
  // depends on that width.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // text() would return the full path; ShownText() is what fits on screen.
  const QString shown = d.TargetLabel->ShownText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/user/"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("end-of-it.txt"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  // The shortened text, ellipsis included, has to fit with two pixels to spare.
  EXPECT_LE(d.TargetLabel->fontMetrics().horizontalAdvance(shown), d.TargetLabel->width() - 2);
  EXPECT_EQ(d.SourceLabel->ShownText(), QStringLiteral("/short"));
  EXPECT_LT(d.width(), 900);  // the path does not stretch the dialog
}

TEST(DeleteWarningDialog, ShowsCaptionPathAndMessageAndAnswers) {
  TQtPrompt prompt;
  // The first element names std::pair so that its type can be deduced; the plain braces after it
  // are converted to that type.
  for (auto [button, expected] : {std::pair{"YesBtn", Answer::Yes},
                                  {"YesToAllBtn", Answer::All},
                                  {"NoBtn", Answer::No},
                                  {"CancelBtn", Answer::Cancel}}) {
    QStringList seen;
    // The init-capture makes an ordinary variable of button, because C++17 does not let a lambda
    // capture a structured binding directly.
    WhenOpens<TDeleteWarning>([&, button = button](TDeleteWarning* d) {
      seen = {d->windowTitle(), d->FileSpecLabel->text(), d->Msg->text()};
      EXPECT_EQ(d->focusWidget(), Button(d, "NoBtn"));
      EXPECT_EQ(Button(d, "YesToAllBtn")->text(), QStringLiteral("Yes to &All"));
      Grab(d, QStringLiteral("DeleteWarning"));
      Button(d, button)->click();
    });
    EXPECT_EQ(prompt.DeleteWarning("Confirm Delete Folder", "/l/sub",
                                   "and ALL ITS CONTENTS will be removed.\r\rAre you sure?"),
              expected);
    // The carriage returns of the message have become line feeds, so the blank line between the
    // sentences is kept.
    EXPECT_EQ(seen.join('|'), QStringLiteral("Confirm Delete Folder|/l/sub|and ALL ITS CONTENTS "
                                             "will be removed.\n\nAre you sure?"));
  }
}

// What the confirmation shows: check marks, glyphs, prompt, Yes state.
QString State(TDeleteConfirm* d) {
  // "-R -r yes=1" reads as only the right box checked, only the right glyph visible and Yes
  // enabled. The three texts go in through one arg call, so a percent sign in one of them is not
  // taken for a placeholder of the next.
  return QStringLiteral("%1%2 %3%4 yes=%5 %6 / %7 | %8")
      .arg(d->DeleteLeft->isChecked() ? 'L' : '-')
      .arg(d->DeleteRight->isChecked() ? 'R' : '-')
      .arg(d->DeleteLeftGlyph->isVisible() ? 'l' : '-')
      .arg(d->DeleteRightGlyph->isVisible() ? 'r' : '-')
      .arg(d->YesBtn->isEnabled() ? 1 : 0)
      .arg(d->LeftItems->text(), d->RightItems->text(), d->Prompt->text());
}

TEST(DeleteConfirmDialog, PreChecksShowsGlyphsAndTogglesByThePicture) {
  TQtPrompt prompt;  // one dialog, reused for every question
  // opened and after are State strings from before and after act; a null after skips the second
  // comparison. outLeft and outRight are the choices handed back to the caller.
  struct Case {
    int left, right;
    const char* opened;
    std::function<void(TDeleteConfirm*)> act;
    const char* after;
    Answer expected;
    bool outLeft, outRight;
  } cases[] = {
      {2, 0, "L- l- yes=1 2 item(s) / 0 item(s) | Are you sure you want to delete these 2 items?",
       [](TDeleteConfirm* d) { d->YesBtn->click(); }, nullptr, Answer::Yes, true, false},
      {2, 3, "-- -- yes=0 2 item(s) / 3 item(s) | Select side to delete items from",
       [](TDeleteConfirm* d) { QTest::mouseClick(d->RightPanel, Qt::LeftButton); },
       "-R -r yes=1 2 item(s) / 3 item(s) | Are you sure you want to delete these 3 items?", Answer::No,
       false, true},
      // A click on the glyph toggles too; with Shift held the panel does nothing.
      {1, 4, "-- -- yes=0 1 item(s) / 4 item(s) | Select side to delete items from",
       [](TDeleteConfirm* d) {
         // The panel click checks the left side and the glyph click unchecks it again. The Shift
         // click and the right-button click change nothing, so the two check box clicks start from
         // "--" and end at "LR", with 1 + 4 = 5 items.
         QTest::mouseClick(d->LeftPanel, Qt::LeftButton);
         QTest::mouseClick(d->DeleteLeftGlyph, Qt::LeftButton);
         QTest::mouseClick(d->LeftPanel, Qt::LeftButton, Qt::ShiftModifier);
         QTest::mouseClick(d->RightPanel, Qt::RightButton);
         d->DeleteLeft->click();
         d->DeleteRight->click();
       },
       "LR lr yes=1 1 item(s) / 4 item(s) | Are you sure you want to delete these 5 items?", Answer::No,
       true, true},
  };
  for (const Case& c : cases) {
    QString opened, after;
    WhenOpens<TDeleteConfirm>([&](TDeleteConfirm* d) {
      opened = State(d);
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Confirm File Deletion"));
      EXPECT_EQ(d->DeleteLeft->text(), QStringLiteral("on &LEFT side"));
      EXPECT_EQ(d->DeleteRight->text(), QStringLiteral("on &RIGHT side"));
      // With no side chosen Yes is disabled and can take neither focus nor Enter, so this holds
      // for the pre-checked case only.
      if (d->YesBtn->isEnabled()) {
        EXPECT_TRUE(d->YesBtn->isDefault());
        EXPECT_EQ(d->focusWidget(), d->YesBtn);
      }
      c.act(d);
      // Once act has closed the dialog, its glyphs no longer count as visible. That is why the
      // case that clicks Yes gives no after string.
      after = State(d);
      Grab(d, QStringLiteral("DeleteConfirm-%1-%2").arg(c.left).arg(c.right));
      // Ends the modal call for the cases whose act left the dialog open, which is why they expect
      // No.
      if (d->isVisible()) d->NoBtn->click();
    });
    TDeleteConfirmState pre(c.left, c.right);
    bool l = pre.DeleteLeft, r = pre.DeleteRight;
    // l and r carry the pre-checks in and the user's choice out. The choice is written back even
    // when the answer is No, as the last two cases show.
    EXPECT_EQ(prompt.DeleteConfirm(c.left, c.right, l, r), c.expected);
    EXPECT_EQ(opened.toStdString(), c.opened);
    if (c.after) {
      EXPECT_EQ(after.toStdString(), c.after);
    }
    EXPECT_EQ(l, c.outLeft);
    EXPECT_EQ(r, c.outRight);
  }
}

TEST(DeleteConfirmDialog, GlyphIsPaintedWhereItsSideIsChosen) {
  TDeleteConfirm d;
  // Armed before Execute, as d already exists but counts as opened only when it becomes visible.
  WhenOpens<TDeleteConfirm>([](TDeleteConfirm* shown) {
    QTest::qWait(20);
    const QImage picture = shown->grab().toImage();
    const QImage base = shown->grab(shown->LeftPanel->geometry()).toImage();
    // The right panel is blank; the left one carries the glyph's colours.
    const QColor blank = shown->RightPanel->palette().color(QPalette::Base);
    // Counts the pixels that differ from the panel's background, leaving out a 4 pixel margin so
    // that the frame does not count.
    auto distinctFromBlank = [&](const QImage& img) {
      int n = 0;
      for (int y = 4; y < img.height() - 4; ++y)
        for (int x = 4; x < img.width() - 4; ++x) n += img.pixelColor(x, y) != blank;
      return n;
    };
    EXPECT_GT(distinctFromBlank(base), 30);
    // The right side is not chosen, so not a single inner pixel may differ.
    EXPECT_EQ(distinctFromBlank(shown->grab(shown->RightPanel->geometry()).toImage()), 0);
    (void)picture;
    shown->NoBtn->click();
  });
  // Only the left side goes in as checked, so only its glyph should be painted.
  bool l = true, r = false;
  d.Execute(1, 1, l, r);
}

TEST(VXLogo, BottomLeftColourIsTransparentAndTranslate3DUsesThePalette) {
  QImage glyph(4, 2, QImage::Format_RGB32);
  // The fill also sets the bottom left pixel (0, 1), whose colour decides what becomes
  // transparent. (0, 0) shares that colour and has to vanish as well.
  glyph.fill(QColor(255, 0, 255));            // the transparent colour
  glyph.setPixel(1, 0, qRgb(255, 255, 255));  // white
  glyph.setPixel(2, 0, qRgb(128, 128, 128));  // mid grey
  glyph.setPixel(3, 0, qRgb(10, 20, 30));
  gui::TVXLogo logo;
  QPalette pal = logo.palette();
  // Unusual colours, so that a pixel taken from the palette cannot be mistaken for one kept from
  // the glyph.
  pal.setColor(QPalette::Light, QColor(1, 2, 3));
  pal.setColor(QPalette::Dark, QColor(4, 5, 6));
  logo.setPalette(pal);
  logo.SetGlyph(glyph);
  EXPECT_EQ(logo.sizeHint(), QSize(100, 75));
  // With translation on, white turns into Light and mid grey into Dark; with it off both stay. The
  // fourth pixel matches neither and keeps its colour in both rounds.
  for (bool translate : {true, false}) {
    logo.Translate3D = translate;
    // The flag changes on a logo that already has its glyph, so the picture has to follow the
    // current flag and not an earlier result.
    const QImage img = logo.Prepared();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(0, 1)), 0);
    EXPECT_EQ(QColor(img.pixel(1, 0)), translate ? QColor(1, 2, 3) : QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(2, 0)), translate ? QColor(4, 5, 6) : QColor(128, 128, 128));
    EXPECT_EQ(QColor(img.pixel(3, 0)), QColor(10, 20, 30));
  }
}

TEST(RenameDialog, StartsWithTheOldNameAndGivesBackTheTypedOne) {
  TQtPrompt prompt;
  struct Case {
    std::string oldName;
    const char* typed;  // nullptr: left as it is
    bool ok;
    std::string expected;
  } cases[] = {
      {"old.txt", "new name.txt", true, "new name.txt"},
      {"old.txt", "ignored", false, ""},
      // Bytes that are not UTF-8 survive an untouched OK.
      {"caf\xe9.txt", nullptr, true, "caf\xe9.txt"},
  };
  // The Latin-1 name cannot be shown as valid UTF-8, so converting the edit's text back would
  // change its bytes. An untouched name must therefore come back as the original string.
  for (const Case& c : cases) {
    WhenOpens<TRenameDlg>([&](TRenameDlg* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Rename File"));
      EXPECT_TRUE(d->OldName->isReadOnly());
      EXPECT_EQ(d->NewName->text(), d->OldName->text());
      EXPECT_EQ(d->focusWidget(), d->NewName);
      EXPECT_TRUE(d->OKBtn->isDefault());
      Grab(d, QStringLiteral("RenameFile"));
      if (c.typed) {
        QTest::keyClicks(d->NewName, QString::fromUtf8(c.typed));  // replaces the selection
        EXPECT_EQ(d->NewName->text(), QString::fromUtf8(c.typed));
      }
      // Return inside the edit reaches OK because that is the default button.
      if (c.ok) QTest::keyClick(d->NewName, Qt::Key_Return);
      else d->CancelBtn->click();
    });
    std::string got;
    EXPECT_EQ(prompt.RenameDialog(c.oldName, got), c.ok);
    // After Cancel the typed "ignored" is dropped and got stays empty.
    EXPECT_EQ(got, c.expected);
  }
}

TEST(QtPromptDialogs, OpenEnabledOverAWindowThatALongOperationDisabled) {
  TQtPrompt prompt;
  QWidget window;
  window.show();
  window.activateWindow();
  // The window is made active before it is disabled, so the dialogs open over the same state as
  // during a long operation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.setEnabled(false);
  std::vector<std::function<void()>> asks = {
      [&] { prompt.CopyWarning("/r/a", "d", "/l/a", "d"); },
      [&] { prompt.DeleteWarning("Confirm Delete Readonly", "/l/a", "is READONLY."); },
      [&] { ShowMessage(MsgKind::Warning, "Target file is ReadOnly", MsgButtons::YesNoCancelAll); },
  };
  // ShowMessage takes no prompt argument and uses the installed one, whereas the other two
  // questions call prompt directly.
  IPrompt* previous = SetPrompt(&prompt);
  for (auto& ask : asks) {
    // Starts as false, so the check after the call also fails when the callback never ran.
    bool enabled = false;
    WhenOpens<QDialog>([&](QDialog* d) {
      enabled = d->isEnabled();
      d->reject();
    });
    ask();
    EXPECT_TRUE(enabled);
  }
  // prompt is a local object, so the earlier one must be back in place before it goes out of
  // scope.
  SetPrompt(previous);
}

// The dialogs as the file operations meet them, answered on screen.
class FileOpsDialogsTest : public FileOpsTest {
 protected:
  // The base class is complete by now, so SetPrompt returns the prompt in use before. The
  // destructor body puts that one back before qt_ is destroyed.
  FileOpsDialogsTest() { scripted_ = SetPrompt(&qt_); }
  ~FileOpsDialogsTest() override { SetPrompt(scripted_); }
  TQtPrompt qt_;
  IPrompt* scripted_;
};

TEST_F(FileOpsDialogsTest, OlderSourceAsksAndNoToAllKeepsTheNewerTarget) {
  // The source is 100,000,000 seconds older than the target. That alone raises the question, since
  // the fixture has switched ConfirmCopy off.
  File(L("a.txt"), "old", 1'500'000'000);
  File(R("a.txt"), "new", 1'600'000'000);
  Load();
  const int row = RowOf("a.txt");
  // Taken from the loaded row before the copy, so that it is the time the dialog had to show.
  const std::string targetDate = FormatFileTime(tree.Display.Row(row)->Right->Time);
  QString target, date;
  WhenOpens<TCopyWarning>([&](TCopyWarning* d) {
    target = d->TargetLabel->text();
    date = d->TargetFileDate->text();
    Button(d, "NoToAllBtn")->click();
  });
  TRowSelection sel{row};
  CopySelection(tree, sel, TSide::Left);
  EXPECT_EQ(target.toStdString(), R("a.txt"));
  EXPECT_EQ(date.toStdString(), targetDate);
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "new");
}

TEST_F(FileOpsDialogsTest, DeleteOfALeftOnlyFileConfirmedOnScreen) {
  File(L("gone.txt"), "x");
  File(L("kept.txt"), "y");
  Load();
  WhenOpens<TDeleteConfirm>([](TDeleteConfirm* d) {
    EXPECT_TRUE(d->DeleteLeft->isChecked());
    d->YesBtn->click();
  });
  TRowSelection sel{RowOf("gone.txt")};
  DeleteSelection(tree, sel);
  EXPECT_FALSE(platform::FileExists(L("gone.txt")));
  EXPECT_TRUE(platform::FileExists(L("kept.txt")));
  // The file had no right side, so its row has to leave together with it.
  EXPECT_EQ(RowOf("gone.txt"), -1);
}

}  // namespace
}  // namespace qv::test
