// Ctrl+Tab and Ctrl+Shift+Tab turn the pages of a tabbed dialog wherever the
// focus is, wrapping at either end.
#pragma once

class QEvent;
class QTabWidget;

namespace qv::gui {

// For a dialog's event() or eventFilter(): true when `e` was such a key and
// has been taken (a shortcut override is accepted so the key press itself
// arrives, and the key press turns the page).
bool TurnPageOnKey(QTabWidget* pages, QEvent* e);

}  // namespace qv::gui
