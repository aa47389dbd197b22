// The viewer list's model and delegate: the rows are the form's display
// items; the delegate has the form paint them.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace qv::gui {

class TViewerForm;

class TViewerModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TViewerModel(TViewerForm& form, QObject* parent = nullptr)
      : QAbstractListModel(parent), form_(form) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TViewerForm& form_;
};

class TViewerDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TViewerDelegate(TViewerForm& form, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), form_(form) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TViewerForm& form_;
};

}  // namespace qv::gui
