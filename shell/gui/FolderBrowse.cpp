/*
 * Runs a modal folder chooser and overwrites Directory only after acceptance with a non-empty
 * selection, taking the first entry; Title is the caption.
 */
#include "shell/gui/FolderBrowse.h"

#include <QFileDialog>

#include "shell/gui/DialogFit.h"

namespace qv::gui {

bool TFolderBrowse::Execute(QWidget* owner) {
  QFileDialog dlg(owner, Title, Directory);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly);
  FitCaption(&dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  Directory = dlg.selectedFiles().first();
  return true;
}

}  // namespace qv::gui
