// The help window: the contents and a search box beside the topic shown.
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace qv::gui {

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows topic `index` of HelpTopics() and selects it in the contents.
  void ShowTopic(int index);
  int CurrentTopic() const { return current_; }
  // Lists only the topics holding every word of `text` (all when empty).
  void Search(const QString& text);
  // The topics the contents list now, in order.
  std::vector<int> ListedTopics() const;

  QLineEdit* SearchEdit;
  QTreeWidget* Contents;
  QTextBrowser* Text;
  QLabel* NoMatch;

 private:
  void LinkClicked(const QUrl& url);
  void MarkWords();

  std::vector<QString> plain_;  // each topic's text, for the search
  std::vector<QTreeWidgetItem*> items_;
  QStringList words_;
  int current_ = -1;
};

}  // namespace qv::gui
