// The keys of the tabbed dialogs: Ctrl+Tab and Ctrl+Shift+Tab turn the pages
// wherever the focus is, wrapping at either end; a memo keeps Enter and Tab
// for the dialog.
#pragma once

class QEvent;
class QPlainTextEdit;
class QTabWidget;

namespace qv::gui {

// For a dialog's event() or eventFilter(): true when `e` was such a key and
// has been taken (a shortcut override is accepted so the key press itself
// arrives, and the key press turns the page).
bool TurnPageOnKey(QTabWidget* pages, QEvent* e);

// A multi-line memo in a dialog: Ctrl+Enter (or Shift+Enter) starts a new
// line, Enter presses the dialog's default button, Tab and Shift+Tab move the
// focus.
void MakeDialogMemo(QPlainTextEdit* memo);

}  // namespace qv::gui
