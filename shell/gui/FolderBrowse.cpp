#include "shell/gui/FolderBrowse.h"

#include <QFileDialog>

namespace qv::gui {

bool TFolderBrowse::Execute(QWidget* owner) {
  QString dir = QFileDialog::getExistingDirectory(owner, Title, Directory,
                                                  QFileDialog::ShowDirsOnly);
  if (dir.isEmpty()) return false;
  Directory = dir;
  return true;
}

}  // namespace qv::gui
