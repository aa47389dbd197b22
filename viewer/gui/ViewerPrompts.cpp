// The dialogs the viewer's commands ask through (tests answer them instead).
#include "shell/core/Switches.h"
#include "viewer/gui/ViewerForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>

#include "report/gui/ReportDlg.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

// The folder of a side's file, where a dialog about that side starts.
static QString FolderOfFile(const std::string& file) {
  // Without a file the folder is a null string, so the dialog is given no starting place.
  return file.empty() ? QString() : QFileInfo(FromEngine(file)).absolutePath();
}

// The name goes in as the suggestion and is overwritten only when a file is chosen. SaveSideFile
// takes false as a cancelled save.
bool TViewerForm::AskSaveFileName(TSide side, std::string& name) {
  // A side without a file starts beside the other side's file.
  QString f = ExecuteSaveDialog(this, QString(), QString::fromStdString(name),
                                FolderOfFile(FileName[Other(side)]));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

bool TViewerForm::AskOpenFileName(TSide side, std::string& name) {
  // The dialog opens at the name passed in, and its title tells which side is being replaced.
  QString f =
      QFileDialog::getOpenFileName(this,
                                   side == TSide::Left ? QStringLiteral("Open File - Left Side")
                                                       : QStringLiteral("Open File - Right Side"),
                                   FromEngine(name), QStringLiteral("All files (*)"));
  // Qt returns an empty string when the dialog is cancelled, and the caller's name then stays as
  // it was.
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

TClipboardChoice TViewerForm::AskClipboardChoice() {
  TClipboardDlg dlg(this);
  // The result of exec is not looked at: Choice carries the answer however the dialog was closed.
  dlg.exec();
  return dlg.Choice;
}

// Cancelling leaves number and side untouched, so GoToBtnClick does nothing further.
bool TViewerForm::AskGoToLine(int& number, TSide& side) {
  TGoToLine dlg(this);
  if (dlg.exec() != QDialog::Accepted) return false;
  number = dlg.LineNumber();
  side = dlg.RightSide->isChecked() ? TSide::Right : TSide::Left;
  return true;
}

// A file name is asked for only when the report goes to a file, and the other destinations return
// with it unchanged.
TReportDest TViewerForm::AskReportDestination(std::string& file) {
  const TReportDest choice = ExecuteReportDlg(this, QStringLiteral("Differences Report"));
  if (choice != TReportDest::File) return choice;
  const TSide side = ActiveSide;
  // Starts in the active side's folder, or in the other side's when the active one has no file.
  QString f =
      ExecuteSaveDialog(this, QStringLiteral("Save Report"), FromEngine(file),
                        FolderOfFile(FileName[side].empty() ? FileName[Other(side)] : FileName[side]));
  // Cancelling the file dialog drops the whole report, so the File answer is never returned
  // without a chosen name.
  if (f.isEmpty()) return TReportDest::None;
  file = f.toStdString();
  return TReportDest::File;
}

bool TViewerForm::AskPatchFileName(std::string& name) {
  // The dialog starts in the left file's folder, with no fallback to the right one.
  QString f = ExecuteSaveDialog(this, QStringLiteral("Save as Patch"), FromEngine(name),
                                FolderOfFile(FileName[TSide::Left]));
  if (f.isEmpty()) return false;
  name = f.toStdString();
  return true;
}

void TViewerForm::ShowComparisonInfo(const TCounts& c) { ExecComparisonInfo(this, c); }

}  // namespace qv::gui
