/*
 * Drives real Qt dialogs, windows and painting from code and checks what they show and return. A
 * modal call blocks in its own event loop, so a zero-delay timer is queued before it; the callback
 * runs inside that loop, notes what is on screen and closes the dialog, and most checks follow
 * once the call has returned. The tests need the QApplication that main() creates. Some also write
 * program-wide state such as CancelRequested and ActiveSide, and put it back at the end for the
 * tests that follow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "cli/core/Startup.h"
#include "rules/core/FolderCompareRules.h"
#include "session/core/Session.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/CompareFilesOnly.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv::gui {
namespace {

// Runs `inspect` on the first modal box that opens, then presses `button`.
template <class F>
void WhenBoxOpens(F inspect) {
  // Call this before the box is opened. The timer fires after this function has returned, so
  // `inspect` is copied into it, and anything it refers to must live until the box closes.
  // `inspect` has to press a button itself, or the blocking call goes on waiting.
  QTimer::singleShot(0, [inspect] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return inspect(box);
    ADD_FAILURE() << "no message box";
  });
}

TEST(QtPrompt, MessageBoxShowsTextButtonsAndAnswers) {
  TQtPrompt prompt;
  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    Answer expected;
    int count;
  } cases[] = {
      {MsgButtons::OK, QMessageBox::Ok, Answer::OK, 1},
      {MsgButtons::YesNoCancel, QMessageBox::No, Answer::No, 3},
      {MsgButtons::YesNoCancelAll, QMessageBox::YesToAll, Answer::All, 4},
      {MsgButtons::YesNoCancelRetry, QMessageBox::Retry, Answer::Retry, 4},
      {MsgButtons::YesCancel, QMessageBox::Cancel, Answer::Cancel, 2},
  };
  for (const auto& c : cases) {
    QString text, allText;
    int count = 0;
    WhenBoxOpens([&, press = c.press](QMessageBox* box) {
      text = box->text();
      count = static_cast<int>(box->buttons().size());
      // button() gives null when the box lacks that button, so allText stays empty for the other
      // rows.
      if (QAbstractButton* all = box->button(QMessageBox::YesToAll)) allText = all->text();
      box->button(press)->click();
    });
    Message m;
    m.kind = MsgKind::Confirmation;
    // Message texts separate lines with "\r"; the prompt has to turn it into "\n" for Qt.
    m.text = "Line one\rLine two";
    m.buttons = c.buttons;
    EXPECT_EQ(prompt.Show(m), c.expected);
    EXPECT_EQ(text, QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(count, c.count);
    if (c.buttons == MsgButtons::YesNoCancelAll) {
      EXPECT_EQ(allText, QStringLiteral("&All"));
    }
  }
}

// `path` goes in as the suggestion and comes back as the edited text if the dialog is accepted.
// When it is rejected, the result is false and `path` stays as it was.
TEST(QtPrompt, PathWarningReturnsTheEditedFolder) {
  TQtPrompt prompt;
  QString shownMissing;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TPathWarning*>(w); dlg && dlg->isVisible()) {
        shownMissing = dlg->OldPath->text();
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Path Not Found"));
        EXPECT_EQ(dlg->NewPathEdit->text(), QStringLiteral("/suggested/"));
        dlg->NewPathEdit->setText(QStringLiteral("/typed/instead"));
        dlg->accept();
      }
  });
  std::string path = "/suggested/";
  EXPECT_TRUE(prompt.PathWarning("/gone/folder", path));
  EXPECT_EQ(path, "/typed/instead");
  EXPECT_EQ(shownMissing, QStringLiteral("/gone/folder"));

  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TPathWarning*>(w); dlg && dlg->isVisible()) dlg->reject();
  });
  // The first call replaced the path, so the suggestion is set again before checking that a
  // rejected dialog leaves it alone.
  path = "/suggested/";
  EXPECT_FALSE(prompt.PathWarning("/gone/folder", path));
  EXPECT_EQ(path, "/suggested/");
}

// The progress window does not block: ProgressShow returns with it on screen, so it is looked up
// directly and no timer is needed.
TEST(QtPrompt, ProgressCancelSetsTheStopFlag) {
  TQtPrompt prompt;
  CancelRequested = false;
  prompt.ProgressShow("Copying...");
  prompt.ProgressItem("/some/file");
  TShowProgress* progress = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TShowProgress*>(w); p && p->isVisible()) progress = p;
  // The lines below use the pointer, so the test must end here if no window was found.
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->windowTitle(), QStringLiteral("Copying..."));
  EXPECT_EQ(progress->DisplayLabel->text(), QStringLiteral("/some/file"));
  progress->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
  EXPECT_TRUE(CancelRequested);
  prompt.ProgressHide();
  EXPECT_FALSE(progress->isVisible());
  CancelRequested = false;
}

// The form takes its files from FirstParam and SecondParam, so a new form is built in its own
// scope after each change to them.
TEST(CompareFilesOnly, ShowsTheQuickCompareResult) {
  test::TempDir dir;
  FirstParam = dir.Write("a", "same");
  SecondParam = dir.Write("b", "same");
  // Sets the rule explicitly, so the outcome does not hang on what an earlier test left in the
  // session.
  CurrentSession.FolderRules.SetUseTextBasedQC(false);
  {
    TCompareFilesOnly form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorva Compare"));
    EXPECT_EQ(form.Status->text(), QStringLiteral("Files are identical"));
    EXPECT_TRUE(form.FirstFile->text().endsWith(QStringLiteral("/a")));
  }
  SecondParam = dir.Write("c", "other");
  {
    TCompareFilesOnly form;
    form.show();
    EXPECT_EQ(form.Status->text(), QStringLiteral("Files DO NOT match"));
  }
  SecondParam.clear();
  {
    TCompareFilesOnly form;
    form.show();
    EXPECT_EQ(form.Status->text(), QString()) << "one file alone is not compared";
  }
}

TEST(GuiProcs, FontsColoursAndWindowPositions) {
  TStoredFont stored;
  StrToFont("Courier New;9;B;$FF0000", stored);
  QFont f = ToQFont(stored);
  EXPECT_EQ(f.family(), QStringLiteral("Courier New"));
  EXPECT_EQ(f.pointSize(), 9);
  EXPECT_TRUE(f.bold());
  // A QFont carries no colour, so the stored one is passed along to complete the text.
  EXPECT_EQ(FontToStr(FromQFont(f, stored.Color)), "Courier New;9;B;$FF0000");
  EXPECT_EQ(ToQColor(255), QColor(Qt::red));
  // The stored colour has red in its lowest byte, then green, then blue: red 0x80 and green 0x80
  // give 0x008080, and plain 255 is red.
  EXPECT_EQ(FromQColor(QColor(0x80, 0x80, 0)), 0x008080u);

  QWidget w;
  ApplyWindowPos(&w, "281 122 640 451");
  EXPECT_EQ(w.geometry(), QRect(281, 122, 640, 451));
  EXPECT_EQ(WindowPosOf(&w), "281 122 640 451");
  ApplyWindowPos(&w, "10 20");  // no size: the window keeps its bounds
  EXPECT_EQ(w.geometry(), QRect(281, 122, 640, 451));
  ApplyWindowPos(&w, "MAXIMIZE");
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST(GuiProcs, PathHeadersHighlightTheActiveSideOnly) {
  QPalette pal;
  pal.setColor(QPalette::Highlight, QColor(10, 20, 200));
  pal.setColor(QPalette::Button, QColor(200, 200, 200));
  QImage img(400, 24, QImage::Format_RGB32);
  // The painter is local to the lambda, so painting has ended before the pixels are read. The
  // white fill lets the unpainted gap at x = 202 show.
  auto paint = [&](bool highlight) {
    img.fill(Qt::white);
    QPainter p(&img);
    PaintPathHeaders(p, img.rect(), 400, QStringLiteral("/left"), highlight, QStringLiteral("/right"),
                     pal);
  };
  ActiveSide = TSide::Right;
  paint(true);
  // The split is at 400 / 2 + 2 = 202: panels end at 200 and start at 204.
  EXPECT_EQ(img.pixelColor(300, 12), QColor(10, 20, 200));
  EXPECT_EQ(img.pixelColor(150, 12).rgb(), QColor(200, 200, 200).rgb()) << "inactive side";
  EXPECT_EQ(img.pixelColor(202, 12).rgb(), QColor(Qt::white).rgb()) << "gap between the panels";
  paint(false);
  EXPECT_EQ(img.pixelColor(300, 12).rgb(), QColor(Qt::white).rgb()) << "no highlight: bar colours";
  // ActiveSide is program-wide, and Left is its start value.
  ActiveSide = TSide::Left;
}

TEST(GuiProcs, AboutBoxNamesTheProgramAndVersion) {
  QString title, text;
  // ShowAboutBox returns after the box is closed, so the texts are copied out while it is open and
  // compared afterwards.
  WhenBoxOpens([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  ShowAboutBox(nullptr);
  EXPECT_EQ(title, QStringLiteral("About Quorva Compare"));
  EXPECT_TRUE(text.contains(QStringLiteral(QUORVA_VERSION))) << text.toStdString();
}

// An object whose events fail the way an engine call can.
class TThrower : public QObject {
 public:
  // Throws for QEvent::User alone; other events take their normal way.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Line out of bounds");
    return QObject::event(e);
  }
};

// sendEvent passes through the application object's notify(), which is where an exception from a
// handler can be stopped. The event then counts as not handled, hence false, and the exception's
// text arrives as an error message.
TEST(QuorvaApplication, AnEscapedErrorIsShownNotFatal) {
  // Installs itself as the program-wide prompt, so it must exist before the event is sent. The
  // error is then recorded and no modal box waits for a click.
  test::TScriptedPrompt prompt;
  TThrower thrower;
  QEvent e(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &e));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[0].text, "Line out of bounds");
}

// The non-ASCII letters check that the lines are decoded as UTF-8; read as Latin-1, each of them
// would turn into two characters.
TEST(GuiProcs, LinesGoToTheClipboardWithCrLf) {
  CopyLinesToClipboard({"first", "", "ünïcode"});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first\r\n\r\nünïcode\r\n"));
}

}  // namespace
}  // namespace qv::gui
