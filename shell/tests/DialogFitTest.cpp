// Every dialog of the program is wide enough for its caption and its texts,
// its buttons look like buttons and its icons are sharp on a screen of twice
// the density. The whole program runs at that density (see kScaled).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "cli/core/Startup.h"
#include "fileops/gui/FileOpsDialogs.h"
#include "fileops/tests/DialogTestSupport.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/gui/ComparisonInfo.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/FindFilename.h"
#include "mainwin/gui/PairList.h"
#include "mainwin/gui/ReportForm.h"
#include "report/gui/ReportDlg.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Prompt.h"
#include "shell/core/Switches.h"
#include "shell/gui/CompareFilesOnly.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "viewer/gui/ViewerDialogs.h"
#include "viewer/gui/ViewerForm.h"

namespace {
// Before main() creates the application, which reads it once.
const bool kScaled = (::setenv("QT_SCALE_FACTOR", "2", 1), true);
}  // namespace

namespace qv::gui {
namespace {

// What a window manager needs at the least: the caption in the bold title
// font beside a close, a maximise and a minimise button of the bar's height.
int LeastCaptionWidth(const QString& caption) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return QFontMetrics(font).horizontalAdvance(caption) + 3 * bar;
}

// The dialog's caption and every button's text fit in it as shown.
void ExpectFits(QWidget* d, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(d->isVisible());
  const QString caption = d->windowTitle();
  EXPECT_FALSE(caption.isEmpty());
  EXPECT_GE(d->width(), LeastCaptionWidth(caption)) << caption.toStdString();
  EXPECT_GE(d->width(), CaptionWidth(caption)) << caption.toStdString();
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    if (b->isVisible() && !text.isEmpty()) {
      EXPECT_LE(b->fontMetrics().horizontalAdvance(text), b->contentsRect().width())
          << text.toStdString();
    }
  }
}

struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
};

TEST(DialogFit, EveryDialogIsWideEnoughForItsCaption) {
  test::TempDir dir;
  TTreeCompare tree;
  TPairListModel model(tree);
  QListView list;
  list.setModel(&model);
  TViewerForm viewer;
  // Two files and the confirmation on: the form compares and waits.
  FirstParam = dir.Write("a", "same");
  SecondParam = dir.Write("b", "same");
  ConfirmFileView = true;

  const DialogCase cases[] = {
      {"path warning", [] { return std::make_unique<TPathWarning>("/gone", "/here"); }},
      {"progress",
       [] {
         auto p = std::make_unique<TShowProgress>();
         p->setWindowTitle(QStringLiteral("Comparing Folder Contents..."));
         return p;
       }},
      {"copy warning",
       [] { return std::make_unique<TCopyWarning>("/t/a", "1/1/21", "/s/a", "1/1/20", nullptr); }},
      {"delete warning",
       [] {
         return std::make_unique<TDeleteWarning>(QStringLiteral("Confirm Read-Only File Deletion"), "/a",
                                                 "is read-only", nullptr);
       }},
      {"delete confirm", [] { return std::make_unique<TDeleteConfirm>(); }},
      {"rename", [] { return std::make_unique<TRenameDlg>(QStringLiteral("a")); }},
      {"cutoff", [] { return std::make_unique<TCutOffForm>(); }},
      {"find filename", [&] { return std::make_unique<TFindFilename>(&list, tree); }},
      {"comparison info", [] { return std::make_unique<TComparisonInfo>(TComparisonCounts{}); }},
      {"summary",
       [] {
         auto f = std::make_unique<TReportForm>();
         f->setWindowTitle(QStringLiteral("Quick Compare"));
         return f;
       }},
      {"folder report destination",
       [] {
         auto d = std::make_unique<TReportDlg>();
         d->setWindowTitle(QStringLiteral("Folder Compare Report"));
         return d;
       }},
      {"differences report destination", [] { return std::make_unique<TReportDlg>(); }},
      {"session settings", [] { return std::make_unique<TSessionSettings>(); }},
      {"save session", [] { return std::make_unique<TSaveSession>(std::vector<std::string>{"one"}); }},
      {"compare files only", [] { return std::make_unique<TCompareFilesOnly>(); }},
      {"synchronizing", [] { return std::make_unique<TSyncProgress>(); }},
      {"go to line", [] { return std::make_unique<TGoToLine>(); }},
      {"viewer clipboard", [] { return std::make_unique<TClipboardDlg>(); }},
      {"viewer find", [&] { return std::make_unique<TFindDialog>(&viewer); }},
  };
  for (const DialogCase& c : cases) {
    std::unique_ptr<QWidget> d = c.make();
    d->show();
    QApplication::processEvents();
    ExpectFits(d.get(), c.name);
    test::Grab(d.get(), QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    // A longer caption set later widens the shown dialog too.
    d->setWindowTitle(d->windowTitle() + QStringLiteral(" of a much longer caption than before"));
    QApplication::processEvents();
    ExpectFits(d.get(), c.name);
  }
  FirstParam.clear();
  SecondParam.clear();
}

// The dialogs that only live inside their own exec().
TEST(DialogFit, ModalBoxesAreWideEnoughForTheirCaptions) {
  TQtPrompt prompt;
  // The test's screen is 400 units wide, the most a box may take.
  const std::string caption = "Cannot Write the Report File";
  test::WhenOpens<QMessageBox>([](QMessageBox* box) {
    ExpectFits(box, "message box");
    box->button(QMessageBox::Ok)->click();
  });
  prompt.Show(Message{MsgKind::Error, "x", MsgButtons::OK, caption});

  test::WhenOpens<QMessageBox>([](QMessageBox* box) {
    ExpectFits(box, "message box with the program's name");
    test::Grab(box, QStringLiteral("message-box"));
    EXPECT_EQ(box->windowTitle(), QApplication::applicationName());
    box->button(QMessageBox::Ok)->click();
  });
  prompt.Show(Message{MsgKind::Information, "x", MsgButtons::OK, ""});

  // Texts set after the fitting may rebuild the box's layout.
  {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Quorva Compare"));
    FitCaption(&box);
    box.setText(QStringLiteral("x"));
    box.setInformativeText(QStringLiteral("y"));
    box.setCheckBox(new QCheckBox(QStringLiteral("z")));
    box.setWindowTitle(QStringLiteral("Quorva Compare Report"));
    box.show();
    QApplication::processEvents();
    ExpectFits(&box, "message box set up after fitting");
  }

  test::WhenOpens<QMessageBox>([](QMessageBox* box) {
    ExpectFits(box, "about");
    box->button(QMessageBox::Ok)->click();
  });
  ShowAboutBox(nullptr);

  test::WhenOpens<QDialog>(
      [](QDialog* d) {
        ExpectFits(d, "viewer comparison info");
        d->accept();
      },
      [](QDialog* d) { return d->windowTitle() == QStringLiteral("Comparison Info"); });
  ExecComparisonInfo(nullptr, TRowKindCounts{});
}

// The small dialogs of the reports, the clipboard and the comparison info
// keep one size and stand in the middle of the screen, wherever their
// parent is.
void ExpectFixedAndCentred(QWidget* d, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(d->minimumSize(), d->maximumSize());
  const QPoint centre = d->screen()->availableGeometry().center();
  EXPECT_LE((d->frameGeometry().center() - centre).manhattanLength(), 2)
      << d->frameGeometry().center().x() << "," << d->frameGeometry().center().y();
}

TEST(DialogFit, SmallFixedDialogsStandInTheMiddleOfTheScreen) {
  QWidget owner;
  owner.setGeometry(5, 5, 120, 80);
  owner.show();
  const DialogCase cases[] = {
      {"viewer clipboard", [&] { return std::make_unique<TClipboardDlg>(&owner); }},
      {"report destination", [&] { return std::make_unique<TReportDlg>(&owner); }},
      {"comparison info",
       [&] {
         auto d = std::make_unique<TComparisonInfo>(TComparisonCounts{});
         d->setParent(&owner, d->windowFlags());
         return d;
       }},
  };
  for (const DialogCase& c : cases) {
    std::unique_ptr<QWidget> d = c.make();
    d->show();
    QApplication::processEvents();
    ExpectFixedAndCentred(d.get(), c.name);
  }
  test::WhenOpens<QDialog>(
      [](QDialog* d) {
        ExpectFixedAndCentred(d, "viewer comparison info");
        d->accept();
      },
      [](QDialog* d) { return d->windowTitle() == QStringLiteral("Comparison Info"); });
  ExecComparisonInfo(&owner, TRowKindCounts{});
}

// A picture drawn from a bitmap of the ordinary density has as many pixels
// as units; a sharp one has twice as many each way here.
void ExpectSharp(const QPixmap& shown, const char* where) {
  SCOPED_TRACE(where);
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.devicePixelRatio(), 2.0);
  const QSizeF units = shown.deviceIndependentSize();
  EXPECT_EQ(shown.size(), (units * 2).toSize());
}

TEST(DialogFit, IconsAreDrawnForTheScreensDensity) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  for (QStyle::StandardPixmap which :
       {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_MessageBoxInformation}) {
    const QIcon icon = MessageIcon(which);
    ASSERT_FALSE(icon.isNull());
    // Scalable: drawn at any size asked, beyond any bitmap's own.
    for (int size : {16, 32, 48, 128})
      EXPECT_EQ(icon.pixmap(QSize(size, size), 2.0).size(), QSize(2 * size, 2 * size)) << size;
  }
  EXPECT_TRUE(MessageIcon(QStyle::SP_DirOpenIcon).isNull());

  TQtPrompt prompt;
  test::WhenOpens<QMessageBox>([](QMessageBox* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    ASSERT_NE(label, nullptr);
    ExpectSharp(label->pixmap(), "message box");
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(prompt.Show(Message{MsgKind::Confirmation, "Go on?", MsgButtons::YesNo, ""}), Answer::Yes);

  TCopyWarning copy("/t/a", "1/1/21", "/s/a", "1/1/20", nullptr);
  ExpectSharp(copy.findChild<QLabel*>(QStringLiteral("Image"))->pixmap(), "copy warning");
  TPathWarning path("/gone", "/here");
  for (QLabel* l : path.findChildren<QLabel*>())
    if (!l->pixmap().isNull()) ExpectSharp(l->pixmap(), "path warning");

  TReportForm summary;
  summary.Start("Quick Compare");
  TQuickCompareSummary result;
  result.Label = "Done";
  CancelRequested = true;  // shows the result without waiting for Close
  summary.ShowResult(result);
  CancelRequested = false;
  ExpectSharp(summary.Image->pixmap(), "summary");
}

TEST(DialogFit, TheSummarysCopyToClipboardIsAButton) {
  TReportForm summary;
  summary.Start("Quick Compare");
  auto* copy = qobject_cast<QPushButton*>(summary.CopyBtn);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Copy to Clipboard"));
  EXPECT_FALSE(copy->isFlat());
  EXPECT_FALSE(copy->autoDefault()) << "Enter closes the summary, it never copies";
  // Drawn with the frame of a raised push button, like Close beside it.
  QStyleOptionButton option;
  option.initFrom(copy);
  EXPECT_FALSE(option.features & QStyleOptionButton::Flat);
  EXPECT_EQ(copy->height(), summary.CancelBtn->height());
  summary.close();
}

}  // namespace
}  // namespace qv::gui
