// The program's own help: topics in the GUI library's resources (:/help/),
// shown in one help window. Windows and dialog pages carry a help context
// number; F1 and the "&Help" buttons open the topic of the context shown.
#pragma once

#include <vector>

class QPushButton;
class QTabWidget;
class QString;
class QWidget;

namespace qv::gui {

class THelpWindow;

// The help contexts of the windows and dialog pages.
enum THelpContext : int {
  kHelpNone = 0,
  kHelpFolderWindow = 1,
  kHelpViewer = 2,
  kHelpSessionSettings = 3,
  kHelpMainGeneral = 4,
  kHelpMainAppearance = 5,
  kHelpMainPlugins = 6,
  kHelpMainOpenWith = 7,
  kHelpViewerAppearance = 8,
  kHelpRulesTextSync = 9,
  kHelpMainReport = 11,
  kHelpCutoff = 12,
  kHelpRulesCriteria = 15,
  kHelpMainRules = 16,
  kHelpRulesDefineMinor = 17,
  kHelpRulesLineWeights = 18,
  kHelpRulesMiscellaneous = 19,
  kHelpViewerReport = 20,
  kHelpMergeWindow = 21,
};

struct THelpTopic {
  int context;        // kHelpNone for a topic no window opens directly
  const char* file;   // under :/help/
  const char* title;  // as the topic's heading says it
  const char* group;  // the contents' heading it is listed under, or ""
};

// Every topic, in the order of the contents.
const std::vector<THelpTopic>& HelpTopics();
// The index of the topic of `context`, or -1.
int TopicOfContext(int context);
// The topic's HTML, empty when the resource is missing.
QString TopicHtml(int topic);

// The context of `w`: its own, else that of the nearest parent with one.
void SetHelpContext(QWidget* w, int context);
int HelpContextOf(const QWidget* w);
// Each page of `pages` gets its context; the dialog's follows the page shown.
void SetPageHelpContexts(QTabWidget* pages, const std::vector<int>& contexts);

// F1 in `window` opens the topic of its context.
void InstallHelpKey(QWidget* window);
// A "&Help" button (named HelpBtn) that opens the topic of `dialog`'s context;
// F1 in the dialog does the same.
QPushButton* NewHelpButton(QWidget* dialog);

// Opens the help window on the topic of `from`'s context (the contents when it
// has none). The window belongs to the modal dialog shown, else to `from`'s
// window, so it can be used while a dialog waits and goes with its owner.
void ShowHelp(QWidget* from);
void ShowHelpContext(int context, QWidget* from);
// Opens the help window with its contents and search box.
void ShowHelpContents(QWidget* from);
// The help window if one exists.
THelpWindow* CurrentHelpWindow();

}  // namespace qv::gui
