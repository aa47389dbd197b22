/*
 * Passes events on to Qt and reports an exception that escapes their handling.
 */
#include "shell/gui/QuorvaApplication.h"

#include <exception>

#include "shell/core/Prompt.h"

namespace qv::gui {

bool TQuorvaApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowError(e.what());
  } catch (...) {
    ShowError("Unexpected error");
  }
  // The event then counts as not handled.
  return false;
}

}  // namespace qv::gui
