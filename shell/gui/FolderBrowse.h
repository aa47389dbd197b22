// Picks a folder with the desktop's folder chooser.
#pragma once

#include <QString>

class QWidget;

namespace qv::gui {

class TFolderBrowse {
 public:
  QString Directory;  // preselected on entry, the chosen folder on exit
  QString Title;

  // True when a folder was chosen; Cancel leaves Directory unchanged.
  bool Execute(QWidget* owner);
};

}  // namespace qv::gui
