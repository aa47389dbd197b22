/*
 * Turns mouse and key input on a two-sided list, and on the file names above it, into calls on the
 * form, which holds the rows and does the work. Both widgets read the side from the pointer's x
 * and store it in the shared ActiveSide, which the arrow keys also set and the form's open command
 * goes by. A press near the divider starts a drag that the move and release handlers carry on
 * through dragging_. ContextRow is set before the popup opens, because its Link command works on
 * that row.
 */
#include "viewer/gui/ViewerList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "shell/core/Globals.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {

TViewerList::TViewerList(TViewerForm& form, QWidget* parent) : QListView(parent), form_(form) {
  setObjectName(QStringLiteral("ListBox"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TViewerList::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  const int m = form_.DividerX();
  // With the divider at 300, a left press at 298 to 302 grabs it. The early return leaves the
  // active side and the selection as they were.
  if (e->button() == Qt::LeftButton && std::abs(x - m) <= 2) {
    dragging_ = true;
    dragStartX_ = x;
    dragStartOffset_ = form_.DividerOffset;
    return;
  }
  ActiveSide = x > m ? TSide::Right : TSide::Left;
  form_.Header->update();
  QModelIndex idx = indexAt(e->position().toPoint());
  if (e->button() == Qt::RightButton) {
    if (form_.Items().empty()) return;
    form_.UpdateEditCommands();
    ContextRow = -1;
    if (!idx.isValid()) return;
    QItemSelectionModel* sel = selectionModel();
    // A right click inside the selection keeps it, so a command can act on all the selected rows.
    // A click outside replaces it with the clicked row.
    if (!sel->isSelected(idx)) {
      QModelIndexList rows = sel->selectedRows();
      if (rows.size() == 1 && rows[0] == currentIndex())
        sel->select(rows[0], QItemSelectionModel::Deselect);
      else if (!rows.isEmpty()) sel->clearSelection();
      sel->select(idx, QItemSelectionModel::Select);
    }
    // NoUpdate moves the focus without touching the selection just settled above.
    sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    ContextRow = idx.row();
    form_.UpdateLineNumbers();
    form_.ShowPopup(e->globalPosition().toPoint());
    return;
  }
  QListView::mousePressEvent(e);
  ContextRow = idx.isValid() ? idx.row() : -1;
  form_.UpdateLineNumbers();
}

void TViewerList::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (dragging_) {
    // Measured from where the drag began, so rounding cannot add up: offset 40 grabbed at 300 and
    // now at 325 gives 65.
    form_.MoveDivider(dragStartOffset_ + (x - dragStartX_));
    return;
  }
  viewport()->setCursor(std::abs(x - form_.DividerX()) <= 2 ? Qt::SplitHCursor : Qt::ArrowCursor);
  QListView::mouseMoveEvent(e);
}

void TViewerList::mouseReleaseEvent(QMouseEvent* e) {
  if (dragging_) {
    dragging_ = false;
    // The base class never saw the press of a drag, so it is not given the release.
    return;
  }
  QListView::mouseReleaseEvent(e);
}

void TViewerList::mouseDoubleClickEvent(QMouseEvent* e) {
  QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid()) return;
  int32_t row = form_.Items()[static_cast<size_t>(idx.row())].Row;
  // The item's Row numbers the comparison's rows, while SelectSection takes the index in the list.
  if (form_.Comparison().RowKind(row) != lkMatch) form_.SelectSection(idx.row());
}

void TViewerList::keyPressEvent(QKeyEvent* e) {
  // Other modifier bits, such as the keypad's, are masked off so that the exact tests below still
  // hold.
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = e->key();
  if ((key == Qt::Key_Left || key == Qt::Key_Right)) {
    const bool right = key == Qt::Key_Right;
    if (mods == Qt::NoModifier) {
      ActiveSide = right ? TSide::Right : TSide::Left;
      form_.Header->update();
    } else if (mods == Qt::AltModifier) {
      form_.MoveDivider(form_.DividerOffset + (right ? 100 : -100));
    } else if (mods == Qt::ControlModifier) {
      // Half the view in characters, less 4: 800 pixels at 8 each give 46. The max keeps a zero
      // width out of the division.
      int n = viewport()->width() / 2 / std::max(1, form_.CharWidth()) - 4;
      right ? form_.ScrollRight(n) : form_.ScrollLeft(n);
    }
    return;
  }
  if (key == Qt::Key_Menu && mods == Qt::ShiftModifier) {
    int item = form_.CurrentItem();
    if (item < 0) return;
    QRect r = visualRect(model()->index(item, 0));
    int x = ActiveSide == TSide::Right ? form_.DividerX() + 10 : 10;
    form_.UpdateEditCommands();
    ContextRow = item;
    form_.ShowPopup(viewport()->mapToGlobal(QPoint(x, r.center().y())));
    return;
  }
  if (key == Qt::Key_Escape) {
    form_.reject();
    return;
  }
  if (key == Qt::Key_Space && mods == Qt::NoModifier) {
    // The keyboard acts on the focused row, not on the row last clicked.
    ContextRow = form_.CurrentItem();
    form_.Link1Click();
    return;
  }
  if (e->matches(QKeySequence::Copy)) {
    form_.CopyRowsToClipboard();
    return;
  }
  QListView::keyPressEvent(e);
}

void TViewerList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  form_.UpdateLineNumbers();
}

// ---------------------------------------------------------------- header

TViewerHeader::TViewerHeader(TViewerForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("Header"));
  setFixedHeight(fontMetrics().height() + 8);
}

void TViewerHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintPathHeaders(p, rect(), form_.ListBox->viewport()->width(),
                   FromEngine(form_.FileName[TSide::Left]), true,
                   FromEngine(form_.FileName[TSide::Right]), palette());
}

void TViewerHeader::mousePressEvent(QMouseEvent* e) {
  // Split at the middle of the list's viewport, the same width the names are painted to.
  ActiveSide = e->position().x() > form_.ListBox->viewport()->width() / 2 ? TSide::Right : TSide::Left;
  update();
}

void TViewerHeader::mouseDoubleClickEvent(QMouseEvent* e) {
  // Sets ActiveSide first, since OpenFileClick replaces the file of that side.
  mousePressEvent(e);
  form_.OpenFileClick();
}

}  // namespace qv::gui
