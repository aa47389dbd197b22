/*
 * Turns a widget into a help topic and brings up the one help window on it. A context number sits
 * on widgets as a dynamic property; a lookup climbs the parents until it meets one, and the number
 * is then searched for in the static topic table, whose index is what the help window takes. The
 * key and the button both end in ShowHelp, which reads the context at the moment of the press, so
 * a dialog's context can change with its page. The window is made on first use and handed to
 * another owner when one asks for it.
 */
#include "help/gui/Help.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVariant>

#include "help/gui/HelpWindow.h"

namespace qv::gui {

namespace {

const char* const kContextProperty = "quorvaHelpContext";
const char* const kRules = "File Comparison Rules";
const char* const kMainOptions = "Main Window Options";
const char* const kViewerOptions = "Viewer Options";

// The window is a child of its owner and is deleted with it. QPointer then turns null, so the next
// open makes a new window instead of using a dead one.
QPointer<THelpWindow> g_window;

// The window that owns the help window: a modal dialog blocks every other.
QWidget* HelpOwner(QWidget* from) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return from ? from->window() : nullptr;
}

THelpWindow* OpenWindow(QWidget* from) {
  QWidget* owner = HelpOwner(from);
  if (!g_window) {
    g_window = new THelpWindow(owner);
  } else if (g_window->parentWidget() != owner) {
    // setParent hides the window and may lose its place, so the geometry is put back and show()
    // follows below. The flags are passed on because setParent without them would turn the window
    // into an embedded child.
    const QRect place = g_window->geometry();
    g_window->setParent(owner, g_window->windowFlags());
    g_window->setGeometry(place);
  }
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
  return g_window;
}

}  // namespace

// A topic's number is its index here. Topics of one group must stay adjacent, because the contents
// start a new heading whenever the group changes, and the first entry is the one shown when no
// other fits.
const std::vector<THelpTopic>& HelpTopics() {
  static const std::vector<THelpTopic> topics = {
      {kHelpNone, "introduction.html", "Quorva Compare", ""},
      {kHelpFolderWindow, "folder-window.html", "The Folder Window", ""},
      {kHelpSessionSettings, "session-settings.html", "Session Settings", ""},
      {kHelpCutoff, "cutoff.html", "Set Cutoff Date, Time", ""},
      {kHelpViewer, "viewer.html", "The File Viewer", ""},
      {kHelpMergeWindow, "merge-window.html", "The Merge Window", ""},
      {kHelpNone, "sessions-and-rules.html", "Sessions and Rules Sets", ""},
      {kHelpRulesCriteria, "rules-criteria.html", "Criteria", kRules},
      {kHelpRulesTextSync, "rules-text-sync.html", "Text Sync", kRules},
      {kHelpRulesDefineMinor, "rules-define-minor.html", "Define Minor", kRules},
      {kHelpRulesLineWeights, "rules-line-weights.html", "Line Weights", kRules},
      {kHelpRulesMiscellaneous, "rules-miscellaneous.html", "Miscellaneous", kRules},
      {kHelpMainGeneral, "options-general.html", "General", kMainOptions},
      {kHelpMainRules, "options-rules.html", "Rules", kMainOptions},
      {kHelpMainAppearance, "options-appearance.html", "Appearance", kMainOptions},
      {kHelpMainReport, "options-report.html", "Report", kMainOptions},
      {kHelpMainPlugins, "options-plugins.html", "Plugins", kMainOptions},
      {kHelpMainOpenWith, "options-open-with.html", "Open With", kMainOptions},
      {kHelpViewerAppearance, "viewer-options-appearance.html", "Appearance", kViewerOptions},
      {kHelpViewerReport, "viewer-options-report.html", "Report", kViewerOptions},
      {kHelpNone, "command-line.html", "The Command Line", ""},
      {kHelpNone, "git.html", "Using Quorva Compare with git", ""},
  };
  return topics;
}

int TopicOfContext(int context) {
  // Several topics carry kHelpNone, so a search for it would wrongly give the first of them, index
  // 0.
  if (context == kHelpNone) return -1;
  const auto& topics = HelpTopics();
  for (size_t i = 0; i < topics.size(); ++i)
    if (topics[i].context == context) return static_cast<int>(i);
  return -1;
}

QString TopicHtml(int topic) {
  const auto& topics = HelpTopics();
  if (topic < 0 || topic >= static_cast<int>(topics.size())) return {};
  QFile f(QStringLiteral(":/help/") + QLatin1String(topics[topic].file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

void SetHelpContext(QWidget* w, int context) { w->setProperty(kContextProperty, context); }

int HelpContextOf(const QWidget* w) {
  // A stored kHelpNone counts as unset and the climb goes on. It also passes from a dialog to its
  // parent window, so a dialog without a context takes that window's.
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property(kContextProperty);
    if (v.isValid() && v.toInt() != kHelpNone) return v.toInt();
  }
  return kHelpNone;
}

void SetPageHelpContexts(QTabWidget* pages, const std::vector<int>& contexts) {
  for (int i = 0; i < pages->count() && i < static_cast<int>(contexts.size()); ++i)
    SetHelpContext(pages->widget(i), contexts[static_cast<size_t>(i)]);
  // A lookup that starts at the dialog never goes down into its pages, so the shown page's context
  // is copied up to the window.
  auto follow = [pages] {
    if (QWidget* page = pages->currentWidget()) SetHelpContext(pages->window(), HelpContextOf(page));
  };
  QObject::connect(pages, &QTabWidget::currentChanged, pages, follow);
  // No signal comes for the page that is already current, so the first copy is made by hand.
  follow();
}

void InstallHelpKey(QWidget* window) {
  // Two shortcuts for one key in one window would cancel each other.
  if (window->findChild<QShortcut*>(QStringLiteral("HelpKey"), Qt::FindDirectChildrenOnly)) return;
  auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
  key->setObjectName(QStringLiteral("HelpKey"));
  // The key works whichever control of the window has the focus, but the lookup starts at the
  // window.
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, window, [window] { ShowHelp(window); });
}

QPushButton* NewHelpButton(QWidget* dialog) {
  auto* b = new QPushButton(QStringLiteral("&Help"), dialog);
  b->setObjectName(QStringLiteral("HelpBtn"));
  // A button in a QDialog is auto-default otherwise, and Enter could then press Help.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, dialog, [dialog] { ShowHelp(dialog); });
  InstallHelpKey(dialog);
  return b;
}

void ShowHelp(QWidget* from) {
  const int context = HelpContextOf(from);
  if (context == kHelpNone) ShowHelpContents(from);
  else ShowHelpContext(context, from);
}

void ShowHelpContext(int context, QWidget* from) {
  const int topic = TopicOfContext(context);
  THelpWindow* w = OpenWindow(from);
  w->ShowTopic(topic >= 0 ? topic : 0);
}

void ShowHelpContents(QWidget* from) {
  THelpWindow* w = OpenWindow(from);
  // A window that already shows a topic keeps it; only a new one, still at -1, gets the first.
  if (w->CurrentTopic() < 0) w->ShowTopic(0);
  w->SearchEdit->setFocus();
  w->SearchEdit->selectAll();
}

THelpWindow* CurrentHelpWindow() { return g_window; }

}  // namespace qv::gui
