/*
 * Checks the topics, the context numbers on windows and dialog pages, and the help window itself,
 * using real widgets with simulated keys and clicks. The fixture sets up a configuration and two
 * folders and starts the application on them before each test. Help is then opened by key, button,
 * menu action or direct call, and the outcome is read through CurrentHelpWindow, since the tests
 * do not create that window themselves. Before a key is expected to work as a shortcut, the test
 * waits for its window to become active, because shortcuts do not fire in an inactive one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <set>

#include "cli/core/Startup.h"
#include "fileops/tests/DialogTestSupport.h"
#include "help/gui/Help.h"
#include "help/gui/HelpWindow.h"
#include "mainwin/gui/CutoffDlg.h"
#include "mainwin/gui/MainForm.h"
#include "options/gui/MainProperties.h"
#include "options/gui/ViewerProperties.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"
#include "rules/gui/RulesProperties.h"
#include "session/gui/SessionSettings.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

// The same conversion the help window uses for its search, so expected and found words come from
// the same text. It also resolves entities and inner tags, which a comparison with a plain title
// needs.
QString PlainText(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText();
}

class HelpTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;

  void SetUp() override {
    dir.MakeDir("left");
    dir.MakeDir("right");
    // Written before the application starts, so that the settings are already in place then.
    test::WriteFileBytes(cfg.IniPath(), "[Directory Window]\nAutoPick=0\nCutoff=0\n");
    InitializeApplication({dir / "left", dir / "right"});
  }
  // The topic the help window shows, or -1 when it is not shown.
  static int ShownTopic() {
    THelpWindow* w = CurrentHelpWindow();
    // A closed help window is only hidden and still remembers its topic. Without the visibility
    // test, a check could pass on the topic left by an earlier step.
    return w && w->isVisible() ? w->CurrentTopic() : -1;
  }
  static void CloseHelp() {
    if (THelpWindow* w = CurrentHelpWindow()) w->close();
  }
};

// Every topic is there with its heading and text, and its links lead to topics.
TEST_F(HelpTest, EveryTopicHasATitleTextAndWorkingLinks) {
  const auto& topics = HelpTopics();
  std::set<QString> files;
  // All the names are gathered before any page is read, because a page may link to a topic further
  // down the table.
  for (const THelpTopic& t : topics) files.insert(QLatin1String(t.file));
  std::set<int> contexts;
  for (int i = 0; i < static_cast<int>(topics.size()); ++i) {
    SCOPED_TRACE(topics[i].file);
    const QString html = TopicHtml(i);
    ASSERT_FALSE(html.isEmpty()) << "not in the resources";
    // The lazy match stops at the first closing tag, so it takes one heading and not the text
    // between two.
    const QRegularExpressionMatch h1 = QRegularExpression(QStringLiteral("<h1>(.*?)</h1>")).match(html);
    ASSERT_TRUE(h1.hasMatch());
    EXPECT_EQ(PlainText(h1.captured(1)), QString::fromUtf8(topics[i].title));
    EXPECT_GT(PlainText(html).size(), 300) << "a topic says what the page does";
    auto links = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(html);
    while (links.hasNext()) {
      const QString target = links.next().captured(1);
      // The target is compared whole: a link with an anchor, a path or an outside address fails
      // here too.
      EXPECT_TRUE(files.count(target)) << "link to " << target.toStdString();
    }
    // Several topics share kHelpNone, so only the other numbers have to be unique. insert gives
    // false when the number was there before.
    if (topics[i].context != kHelpNone) {
      EXPECT_TRUE(contexts.insert(topics[i].context).second) << "two topics for one context";
    }
  }
  // Plain numbers stand here instead of the enum's names, so a context whose number changes is
  // noticed. The gaps at 10, 13 and 14 belong to no context.
  for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 18, 19, 20, 21})
    EXPECT_GE(TopicOfContext(c), 0) << "no topic for context " << c;
  // The table does hold entries with kHelpNone, the first at index 0, yet the lookup must not
  // return them.
  EXPECT_EQ(TopicOfContext(kHelpNone), -1);
  EXPECT_EQ(TopicOfContext(10), -1);
}

// Each window and dialog page carries its context, which has a topic.
TEST_F(HelpTest, WindowsAndDialogPagesCarryTheirContexts) {
  TMainForm form;
  EXPECT_EQ(HelpContextOf(&form), kHelpFolderWindow);
  TViewerForm viewer;
  EXPECT_EQ(HelpContextOf(&viewer), kHelpViewer);
  TSessionSettings session(&form);
  EXPECT_EQ(HelpContextOf(&session), kHelpSessionSettings);
  TCutOffForm cutoff(&form);
  EXPECT_EQ(HelpContextOf(&cutoff), kHelpCutoff);
  EXPECT_EQ(HelpContextOf(cutoff.Edit), kHelpCutoff) << "a control has its dialog's context";

  TRulesProperties rules(&form);
  TMainProperties options(form);
  TViewerProperties viewerOptions(viewer);
  struct Case {
    QWidget* dialog;
    QTabWidget* pages;
    std::vector<int> contexts;
  };
  // The contexts stand in page order: page 2 of the rules dialog, for example, must give 17, which
  // is kHelpRulesDefineMinor.
  const Case cases[] = {
      {&rules, rules.Notebook, {15, 9, 17, 18, 19}},
      {&options, options.Pages, {4, 16, 5, 11, 6, 7}},
      {&viewerOptions, viewerOptions.Pages, {8, 20}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.pages->count(), static_cast<int>(c.contexts.size()));
    // Going from the last page to the first means that page 0 is checked after a change of page,
    // and not just as the dialog came up.
    for (int page = c.pages->count() - 1; page >= 0; --page) {
      c.pages->setCurrentIndex(page);
      // The dialog is asked and not the page, which proves that its context has followed the page
      // shown.
      EXPECT_EQ(HelpContextOf(c.dialog), c.contexts[static_cast<size_t>(page)])
          << c.dialog->windowTitle().toStdString() << " page " << page;
      EXPECT_GE(TopicOfContext(HelpContextOf(c.dialog)), 0);
    }
  }
  const std::pair<QWidget*, const char*> buttons[] = {{&session, "&Help"},
                                                      {&cutoff, "&Help"},
                                                      {&rules, "&Help"},
                                                      {&options, "&Help"},
                                                      // Alt+H belongs to "&Header Font..." there.
                                                      {&viewerOptions, "Help"}};
  for (const auto& [d, caption] : buttons) {
    auto* help = d->findChild<QPushButton*>(QStringLiteral("HelpBtn"));
    ASSERT_NE(help, nullptr) << d->windowTitle().toStdString();
    EXPECT_EQ(help->text(), QLatin1String(caption));
  }
}

// F1 and the Help buttons open the topic of the page shown.
TEST_F(HelpTest, F1AndHelpButtonsOpenTheTopicOfThePageShown) {
  // The dialog is given pointers to these two, so they are declared before it and destroyed after
  // it.
  TFolderCompareRules criteria;
  TRulesObject rulesObject;
  rulesObject.Name = "<default>";
  TRulesProperties rules;
  rules.IniFileName = cfg.IniPath();
  rules.Criteria = &criteria;
  rules.Rules = &rulesObject;
  rules.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&rules));
  // Page 2 is Define Minor, the third in the list of contexts the test above expects.
  rules.Notebook->setCurrentIndex(2);
  QWidget* box = rules.Notebook->currentWidget()->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  // The key is sent to a control deep inside the page, where the window's shortcut has to catch
  // it.
  box->setFocus();
  QTest::keyClick(box, Qt::Key_F1);
  EXPECT_EQ(ShownTopic(), TopicOfContext(kHelpRulesDefineMinor));
  // The part behind the dash is the topic's text in the contents tree.
  EXPECT_EQ(CurrentHelpWindow()->windowTitle(), QStringLiteral("Quorva Compare Help - Define Minor"));
  EXPECT_TRUE(CurrentHelpWindow()->Text->toPlainText().contains(QStringLiteral("Leading")));
  test::Grab(CurrentHelpWindow(), QStringLiteral("help-define-minor"));
  // Help is hidden before the next step, so the button has to bring it up again; a window left
  // open could hide a button that does nothing.
  CloseHelp();
  // Page 4 is the last one, Miscellaneous.
  rules.Notebook->setCurrentIndex(4);
  QTest::mouseClick(rules.findChild<QPushButton*>(QStringLiteral("HelpBtn")), Qt::LeftButton);
  EXPECT_EQ(ShownTopic(), TopicOfContext(kHelpRulesMiscellaneous));
  CloseHelp();
  rules.close();

  TCutOffForm cutoff;
  cutoff.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&cutoff));
  cutoff.Edit->setFocus();
  // The rules dialog is closed but still exists and owns the hidden help window. F1 here therefore
  // also takes the path that moves the window to a new owner.
  QTest::keyClick(cutoff.Edit, Qt::Key_F1);
  EXPECT_EQ(ShownTopic(), TopicOfContext(kHelpCutoff)) << "F1 in an edit field";
  CloseHelp();
  cutoff.close();

  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Real keys go to the focused widget; the form itself stands in when nothing has the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_F1);
  EXPECT_EQ(ShownTopic(), TopicOfContext(kHelpFolderWindow));
  CloseHelp();
}

// A modal dialog blocks every other window, so the help it opens is its own.
TEST_F(HelpTest, HelpOpenedFromAModalDialogCanBeUsed) {
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TCutOffForm cutoff(&form);
  bool ownedByDialog = false;
  int topic = -1;
  // exec() blocks until the dialog ends, so the steps are queued beforehand and run inside its
  // event loop.
  QTimer::singleShot(0, &cutoff, [&] {
    QTest::mouseClick(cutoff.findChild<QPushButton*>(QStringLiteral("HelpBtn")), Qt::LeftButton);
    // The owner and the topic are noted while the dialog is still modal and checked after exec()
    // has returned.
    ownedByDialog = CurrentHelpWindow() && CurrentHelpWindow()->parentWidget() == &cutoff;
    topic = ShownTopic();
    // Without this the dialog would stay open and exec() would not return.
    cutoff.reject();
  });
  cutoff.exec();
  EXPECT_TRUE(ownedByDialog);
  EXPECT_EQ(topic, TopicOfContext(kHelpCutoff));
  // Opened again from the window, the same help window moves to it.
  ShowHelpContext(kHelpViewer, &form);
  // No modal dialog is left at this point, so the owner is the window of the widget passed in.
  EXPECT_EQ(CurrentHelpWindow()->parentWidget(), &form);
  EXPECT_EQ(ShownTopic(), TopicOfContext(kHelpViewer));
  CloseHelp();
}

// Help Topics opens the contents; the search box lists the topics holding
// every word typed.
TEST_F(HelpTest, HelpTopicsShowsTheContentsAndFindsTopics) {
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(form.HelpTopics1, nullptr);
  EXPECT_EQ(form.HelpTopics1->text(), QStringLiteral("&Help Topics"));
  form.HelpTopics1->trigger();
  THelpWindow* w = CurrentHelpWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // A help window is deleted with its owner, so none is left from an earlier test, and this new
  // one begins at the first topic.
  EXPECT_EQ(w->CurrentTopic(), 0);
  // Nothing has been typed yet, so no topic is hidden.
  EXPECT_EQ(w->ListedTopics().size(), HelpTopics().size());
  // The dialogs' pages are listed under the dialog's name.
  QStringList headings;
  for (int i = 0; i < w->Contents->topLevelItemCount(); ++i)
    headings << w->Contents->topLevelItem(i)->text(0);
  EXPECT_TRUE(headings.contains(QStringLiteral("File Comparison Rules")));
  EXPECT_TRUE(headings.contains(QStringLiteral("Main Window Options")));

  struct Case {
    const char* typed;
    // The least that has to be listed; further topics may appear and are checked by their text
    // below.
    std::vector<const char*> mustList;  // files
    bool none;
  };
  const Case cases[] = {
      {"mergeoutput", {"viewer.html", "command-line.html", "git.html"}, false},
      {"MERGEOUTPUT  git", {"git.html"}, false},  // any case, every word
      {"crosshatch", {"viewer-options-appearance.html"}, false},
      {"frobnicate", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clearing lists every topic again. The word is then typed letter by letter with a search
    // after each, and only the last result is examined.
    w->SearchEdit->clear();
    QTest::keyClicks(w->SearchEdit, QString::fromLatin1(c.typed));
    const std::vector<int> listed = w->ListedTopics();
    std::set<std::string> names;
    for (int i : listed) names.insert(HelpTopics()[static_cast<size_t>(i)].file);
    for (const char* f : c.mustList) EXPECT_TRUE(names.count(f)) << f;
    // This is the other direction: whatever is listed, expected by name or not, must hold each
    // word in its text or its title. The text is worked out anew from the HTML, not taken from the
    // window.
    for (int i : listed) {
      const QString text =
          PlainText(TopicHtml(i)) + QLatin1String(HelpTopics()[static_cast<size_t>(i)].title);
      for (const QString& word :
           QString::fromLatin1(c.typed).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(text.contains(word, Qt::CaseInsensitive))
            << HelpTopics()[static_cast<size_t>(i)].file;
    }
    EXPECT_EQ(listed.empty(), c.none);
    // A label counts as visible only inside a shown window, which the wait further up has made
    // sure of.
    EXPECT_EQ(w->NoMatch->isVisible(), c.none);
  }
  // Enter opens the first topic listed, with the words marked.
  w->SearchEdit->clear();
  QTest::keyClicks(w->SearchEdit, QStringLiteral("crosshatch"));
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  // Enter leaves the search in place, so the list still begins with the topic it opened.
  EXPECT_EQ(w->CurrentTopic(), w->ListedTopics().front());
  EXPECT_FALSE(w->Text->extraSelections().isEmpty());
  w->SearchEdit->clear();
  EXPECT_EQ(w->ListedTopics().size(), HelpTopics().size());

  // A link leads to its topic.
  w->ShowTopic(0);
  // The browser's signal is sent directly, which spares finding the link's position on the screen.
  emit w->Text->anchorClicked(QUrl(QStringLiteral("session-settings.html")));
  EXPECT_EQ(w->CurrentTopic(), TopicOfContext(kHelpSessionSettings));
  EXPECT_EQ(w->Contents->currentItem()->text(0), QStringLiteral("Session Settings"));
  // Choosing in the contents shows the topic.
  w->Contents->setCurrentItem(w->Contents->topLevelItem(1));
  // Top-level item 1 is also topic 1, because the first heading comes only after the seven topics
  // 0 to 6.
  EXPECT_EQ(w->CurrentTopic(), TopicOfContext(kHelpFolderWindow));
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  test::Grab(w, QStringLiteral("help-folder-window"));
  CloseHelp();
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// The help window has no button to close it by: Escape and Ctrl+W close it,
// from the contents, the search box or the text.
TEST_F(HelpTest, EscapeAndCtrlWCloseTheHelpWindow) {
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
  for (const auto& k : keys) {
    // Called once before the inner loop to get the pointer. It stays valid through the rounds,
    // because closing only hides the window and its owner does not change.
    ShowHelpContents(&form);
    THelpWindow* w = CurrentHelpWindow();
    ASSERT_NE(w, nullptr);
    // activateWindow() is just a request to the window system, so the test also sets the active
    // window itself.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The casts give the list one common element type, which the three different widget classes
    // lack.
    for (QWidget* where : {static_cast<QWidget*>(w->SearchEdit), static_cast<QWidget*>(w->Contents),
                           static_cast<QWidget*>(w->Text)}) {
      // The key of the round before has closed the window, so it is shown again for each place.
      // This also puts the focus in the search box, which is why the focus is set only after it.
      ShowHelpContents(&form);
      QApplication::setActiveWindow(w);
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      where->setFocus();
      QTest::keyClick(where, k.key, k.modifiers);
      EXPECT_FALSE(w->isVisible()) << k.key << " in " << where->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace qv::gui
