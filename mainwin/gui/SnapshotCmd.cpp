/*
 * Saves one side's folder tree to a snapshot file. The command proposes a path, asks the user for
 * one and passes it to the writer, which callers can also use directly. The writer checks for a
 * refusal before it saves; a refusal and a failed save both end in an error box and false, a side
 * without a folder in a silent false.
 */
#include "mainwin/gui/SnapshotCmd.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "report/gui/ReportDlg.h"
#include "shell/core/Prompt.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

bool WriteSnapshotFile(TTreeCompare& tree, TSide side, const QString& path) {
  TFolder* folder = tree.Folder(side);
  if (!folder) return false;
  if (std::string refusal = SnapshotOverwriteRefusal(tree, ToEngine(path)); !refusal.empty()) {
    ShowError(refusal);
    return false;
  }
  std::string error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = SaveSnapshot(folder, ToEngine(path), error);
  QApplication::restoreOverrideCursor();
  if (!ok) ShowError(error);
  return ok;
}

QString ProposedSnapshotPath(const QString& base) {
  // cleanPath drops a trailing slash, without which "/data/photos/" would have no file name; the
  // proposal is then "/data/photos.snap".
  const QFileInfo folder(QDir::cleanPath(base));
  QString name = folder.fileName();
  if (name.isEmpty()) name = QStringLiteral("snapshot");  // the root folder
  return QDir(folder.absolutePath()).filePath(name + QLatin1String(kSnapshotExtension));
}

bool ExecuteSaveSnapshot(QWidget* owner, TTreeCompare& tree, TSide side) {
  // The caption names the base folder, so the user sees which side is saved.
  const QString base = FromEngine(tree.Base(side));
  const QString path = ExecuteSaveDialog(owner, QStringLiteral("Save Snapshot of ") + base,
                                         ProposedSnapshotPath(base), base);
  return !path.isEmpty() && WriteSnapshotFile(tree, side, path);
}

}  // namespace qv::gui
