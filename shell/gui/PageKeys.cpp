#include "shell/gui/PageKeys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>

namespace qv::gui {

namespace {

class TMemoKeys : public QObject {
 public:
  explicit TMemoKeys(QPlainTextEdit* memo) : QObject(memo), memo_(memo) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != memo_ || e->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if (k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
      // A block, not the line separator Shift+Enter would give: the lines
      // are read back split at line ends.
      QTextCursor c = memo_->textCursor();
      c.insertBlock();
      memo_->setTextCursor(c);
      memo_->ensureCursorVisible();
      return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(memo_->window()))
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisibleTo(dialog) && b->isEnabled()) {
          b->click();
          break;
        }
    return true;
  }

 private:
  QPlainTextEdit* memo_;
};

}  // namespace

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

void MakeDialogMemo(QPlainTextEdit* memo) {
  memo->setTabChangesFocus(true);
  memo->installEventFilter(new TMemoKeys(memo));
}

}  // namespace qv::gui
