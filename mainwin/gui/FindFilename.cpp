/*
 * Selects rows in the folder list while a name is being typed. Each change of the edit goes to
 * FilenameEditChange, which asks FindFilenameRow for the first match among the tree's display rows
 * and moves the list's selection there. The row number found in the tree is used directly as a
 * model row, so the list's model must show the display rows one to one and in the same order.
 * ShowFindFilename finds an existing window among the owner's direct children before it makes a
 * new one.
 */
#include "mainwin/gui/FindFilename.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "folders/core/TreeCompare.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

TFindFilename::TFindFilename(QListView* list, TTreeCompare& tree, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), list_(list), tree_(tree) {
  setObjectName(QStringLiteral("FindFilename"));
  setWindowTitle(QStringLiteral("Find Filename"));
  setModal(false);
  FilenameEdit = new QLineEdit(this);
  FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
  auto* label = new QLabel(QStringLiteral("Filename:"), this);
  label->setBuddy(FilenameEdit);
  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  CloseBtn->setDefault(true);  // Enter and Escape both close
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
  connect(FilenameEdit, &QLineEdit::textChanged, this, &TFindFilename::FilenameEditChange);
  auto* row = new QHBoxLayout(this);
  row->addWidget(label);
  row->addWidget(FilenameEdit, 1);
  row->addWidget(CloseBtn);
  FilenameEdit->setMinimumWidth(200);
  setFixedSize(sizeHint());
  FitCaption(this);
}

void TFindFilename::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FilenameEdit->clear();
  FilenameEdit->setFocus();
}

// An empty text leaves the selection alone, so emptying the edit when the window opens does not
// disturb the list. A text that matches nothing leaves no row selected.
void TFindFilename::FilenameEditChange(const QString& text) {
  if (text.isEmpty()) return;
  QItemSelectionModel* selection = list_->selectionModel();
  selection->clearSelection();
  const int row = FindFilenameRow(tree_, text);
  if (row < 0) return;
  QAbstractItemModel* model = list_->model();
  selection->setCurrentIndex(model->index(row, 0), QItemSelectionModel::Select);
  // Leaves up to three rows of context above the match: row 10 puts row 7 at the top, row 2 puts
  // row 0 there.
  list_->scrollTo(model->index(std::max(row - 3, 0), 0), QAbstractItemView::PositionAtTop);
}

int FindFilenameRow(const TTreeCompare& tree, const QString& text) {
  auto begins = [&](const TEntry* e) {
    return e && FromEngine(e->Name.str()).startsWith(text, Qt::CaseInsensitive);
  };
  for (int i = 0; i < tree.Display.Count(); ++i) {
    const TEntryCompare* pair = tree.Display.Row(i);
    if (pair->IsFolderPair()) continue;
    if (begins(pair->Left) || begins(pair->Right)) return i;
  }
  return -1;
}

TFindFilename* ShowFindFilename(QListView* list, TTreeCompare& tree) {
  QWidget* owner = list->window();
  auto* find = owner->findChild<TFindFilename*>(QString(), Qt::FindDirectChildrenOnly);
  if (!find) find = new TFindFilename(list, tree, owner);
  // A window that is already visible gets no show event from show(), so its edit is emptied here;
  // a hidden one is emptied by showEvent.
  if (find->isVisible()) find->FilenameEdit->clear();
  find->show();
  find->raise();
  find->activateWindow();
  return find;
}

}  // namespace qv::gui
