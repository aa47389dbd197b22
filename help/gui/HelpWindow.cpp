/*
 * Lists the topics in a tree beside the HTML of the one shown, and narrows the tree to the topics
 * that hold the words typed. The constructor fills two vectors in topic order, the tree items and
 * the plain texts, so one index serves the topic table, the tree and the search alike. A choice in
 * the tree, a link and Enter in the search box all lead to ShowTopic, which moves the tree's
 * selection along. A search only hides tree items and leaves the topic shown in place. Both paths
 * end by marking the current words afresh.
 */
#include "help/gui/HelpWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "help/gui/Help.h"

namespace qv::gui {

// Qt::Window makes this a window of its own although it has a parent; the parent still owns it.
THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Quorva Compare Help"));
  // The window has no menu or button to close it by: the keys do.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* close = new QShortcut(key, this);
    // Delete-on-close is not set, so closing only hides the window, and the topic and the search
    // words are still there when it is shown again.
    connect(close, &QShortcut::activated, this, &QWidget::close);
  }

  SearchEdit = new QLineEdit(this);
  SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
  SearchEdit->setPlaceholderText(QStringLiteral("Search"));
  SearchEdit->setClearButtonEnabled(true);
  auto* searchLabel = new QLabel(QStringLiteral("&Search for:"), this);
  searchLabel->setBuddy(SearchEdit);
  NoMatch = new QLabel(QStringLiteral("No topic holds every word."), this);
  NoMatch->setObjectName(QStringLiteral("NoMatch"));
  NoMatch->hide();

  Contents = new QTreeWidget(this);
  Contents->setObjectName(QStringLiteral("Contents"));
  Contents->setHeaderHidden(true);
  Contents->setRootIsDecorated(true);

  Text = new QTextBrowser(this);
  Text->setObjectName(QStringLiteral("Text"));
  // Links between topics are followed here; nothing is fetched from outside.
  Text->setOpenLinks(false);
  Text->setOpenExternalLinks(false);

  // The contents: one item per topic, those of a dialog under its name.
  const auto& topics = HelpTopics();
  QTreeWidgetItem* group = nullptr;
  for (size_t i = 0; i < topics.size(); ++i) {
    const THelpTopic& t = topics[i];
    QTreeWidgetItem* parentItem = nullptr;
    if (*t.group) {
      // A heading is made when the group differs from that of the topic before. The five topics of
      // the rules dialog, 7 to 11, thus share one, and topic 12 starts the next.
      if (!group || group->text(0) != QLatin1String(t.group)) {
        group = new QTreeWidgetItem(Contents, {QString::fromUtf8(t.group)});
        // A heading is no topic; -1 tells the selection handler so.
        group->setData(0, Qt::UserRole, -1);
        group->setExpanded(true);
      }
      parentItem = group;
    } else {
      group = nullptr;
    }
    auto* item = parentItem ? new QTreeWidgetItem(parentItem, {QString::fromUtf8(t.title)})
                            : new QTreeWidgetItem(Contents, {QString::fromUtf8(t.title)});
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    items_.push_back(item);
    // The search works on plain text, so a word typed is not found inside tags or link targets. It
    // is extracted once here, which spares parsing the HTML at each keystroke.
    QTextDocument doc;
    doc.setHtml(TopicHtml(static_cast<int>(i)));
    plain_.push_back(doc.toPlainText());
  }
  Contents->expandAll();

  connect(Contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    int topic = item->data(0, Qt::UserRole).toInt();
    // A dialog's heading shows its first page listed.
    if (topic < 0 && item->childCount() > 0) {
      for (int c = 0; c < item->childCount(); ++c)
        if (!item->child(c)->isHidden()) {
          topic = item->child(c)->data(0, Qt::UserRole).toInt();
          break;
        }
    }
    // Choosing the heading over topics 7 to 11 gives 7, or the first of them a search has left
    // visible, and ShowTopic then moves the selection from the heading to that page. A topic
    // already shown is not loaded again.
    if (topic >= 0 && topic != current_) ShowTopic(topic);
  });
  connect(SearchEdit, &QLineEdit::textChanged, this, &THelpWindow::Search);
  connect(SearchEdit, &QLineEdit::returnPressed, this, [this] {
    const std::vector<int> listed = ListedTopics();
    if (!listed.empty()) ShowTopic(listed.front());
  });
  connect(Text, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);

  auto* left = new QWidget(this);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->addWidget(searchLabel);
  lv->addWidget(SearchEdit);
  lv->addWidget(NoMatch);
  lv->addWidget(Contents, 1);
  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(Text);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 520});
  auto* top = new QHBoxLayout(this);
  top->addWidget(split);
  resize(760, 540);
}

void THelpWindow::ShowTopic(int index) {
  // An index out of range changes nothing, so the topic shown stays.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  current_ = index;
  Text->setHtml(TopicHtml(index));
  QTreeWidgetItem* item = items_[static_cast<size_t>(index)];
  if (Contents->currentItem() != item) {
    // The selection only follows the topic here; its signal must not come back as a new choice.
    const QSignalBlocker block(Contents);
    Contents->setCurrentItem(item);
  }
  setWindowTitle(QStringLiteral("Quorva Compare Help - ") + item->text(0));
  // setHtml has replaced the text the old marks pointed into, so they are made again.
  MarkWords();
}

void THelpWindow::Search(const QString& text) {
  // Empty parts are dropped, so double spaces do no harm, and a blank text gives no words, which
  // every topic passes.
  words_ = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  int shown = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    bool all = true;
    for (const QString& w : words_)
      if (!plain_[i].contains(w, Qt::CaseInsensitive) &&
          !items_[i]->text(0).contains(w, Qt::CaseInsensitive)) {
        all = false;
        break;
      }
    items_[i]->setHidden(!all);
    shown += all ? 1 : 0;
  }
  for (int g = 0; g < Contents->topLevelItemCount(); ++g) {
    QTreeWidgetItem* top = Contents->topLevelItem(g);
    // A topic outside any group has no children; it was shown or hidden above, and the test below
    // would hide it.
    if (top->childCount() == 0) continue;
    bool any = false;
    for (int c = 0; c < top->childCount(); ++c) any = any || !top->child(c)->isHidden();
    top->setHidden(!any);
  }
  NoMatch->setVisible(shown == 0);
  MarkWords();
}

std::vector<int> THelpWindow::ListedTopics() const {
  std::vector<int> listed;
  // The items were created in topic order, so this is also their order in the tree.
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->isHidden() && !(items_[i]->parent() && items_[i]->parent()->isHidden()))
      listed.push_back(static_cast<int>(i));
  return listed;
}

void THelpWindow::LinkClicked(const QUrl& url) {
  // Only the last part of the path counts, without any anchor. A link that names no topic does
  // nothing.
  const QString file = url.fileName();
  const auto& topics = HelpTopics();
  for (size_t i = 0; i < topics.size(); ++i)
    if (file == QLatin1String(topics[i].file)) {
      ShowTopic(static_cast<int>(i));
      return;
    }
}

// The words searched for are marked in the topic shown.
void THelpWindow::MarkWords() {
  QList<QTextEdit::ExtraSelection> marks;
  QTextDocument* doc = Text->document();
  for (const QString& w : words_) {
    // Each search resumes behind the match before it and ends with a null cursor; like the topic
    // search, it ignores case.
    for (QTextCursor c = doc->find(w); !c.isNull(); c = doc->find(w, c)) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = c;
      mark.format.setBackground(QColor(255, 230, 120));
      marks.append(mark);
    }
  }
  // Extra selections lie over the text without changing the document. An empty list takes the old
  // marks away.
  Text->setExtraSelections(marks);
}

}  // namespace qv::gui
