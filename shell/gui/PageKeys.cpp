/*
 * Moves a tab widget one page on or back from a dialog's key events.
 */
#include "shell/gui/PageKeys.h"

#include <QKeyEvent>
#include <QTabWidget>

namespace qv::gui {

bool TurnPageOnKey(QTabWidget* pages, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  if (!(k->modifiers() & Qt::ControlModifier)) return false;
  if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
  if (e->type() == QEvent::KeyPress) {
    const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
    const int n = pages->count();
    // Going back adds n - 1 so the sum stays positive: page 0 of 3 gives (0 + 2) % 3 = 2.
    if (n > 0) pages->setCurrentIndex((pages->currentIndex() + (back ? n - 1 : 1)) % n);
  }
  e->accept();
  return true;
}

}  // namespace qv::gui
