// The viewer's list and the file names above it: the input they take
// (divider dragging, the popup, the keys, double-clicks) goes to the form.
#pragma once

#include <QListView>
#include <QWidget>

namespace qv::gui {

class TViewerForm;

// The list: divider dragging, the popup, double-click on a section, the keys.
class TViewerList : public QListView {
  Q_OBJECT
 public:
  explicit TViewerList(TViewerForm& form, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  TViewerForm& form_;
  bool dragging_ = false;
  int dragStartX_ = 0, dragStartOffset_ = 0;
};

// The two file names above the list.
class TViewerHeader : public QWidget {
  Q_OBJECT
 public:
  explicit TViewerHeader(TViewerForm& form, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  TViewerForm& form_;
};

}  // namespace qv::gui
