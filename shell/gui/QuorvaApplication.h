// The program's Qt application object.
#pragma once

#include <QApplication>

namespace qv::gui {

// An error that escapes a command is shown as the program's default error
// display instead of ending the program: Qt cannot carry an exception out of
// its event loop.
class TQuorvaApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qv::gui
