// main() of the GUI tests: one QApplication for the whole run, gone before
// Qt's own clean-up starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fileops/gui/FileOpsDialogs.h"
#include "shell/gui/QuorvaApplication.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program without the tests' environment.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qv::gui::TQuorvaApplication app(argc, argv);
  // As the GUI's entry does, so that a Qt prompt shows the file operations' dialogs.
  qv::gui::InstallFileOpsDialogs();
  return RUN_ALL_TESTS();
}
