#include "report/gui/ReportDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "folders/core/TreeCompare.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "report/core/FolderReport.h"
#include "report/gui/PrintReport.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

TReportDlg::TReportDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Differences Report"));
  auto* top = new QVBoxLayout(this);
  auto add = [&](const char* caption, const char* name, TReportDest tag) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    top->addWidget(b);
    if (tag != TReportDest::None)
      connect(b, &QPushButton::clicked, this, [this, tag] {
        Choice = tag;
        accept();
      });
    return b;
  };
  PrinterBtn = add("Send to &Printer...", "PrinterBtn", TReportDest::Printer);
  FileBtn = add("Save As &File...", "FileBtn", TReportDest::File);
  ClipboardBtn = add("&Copy to Clipboard", "ClipboardBtn", TReportDest::Clipboard);
  top->addSpacing(6);
  CancelBtn = add("Cancel", "CancelBtn", TReportDest::None);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(240);
  setFixedSize(sizeHint());
  FitCaption(this);
  CentreOnScreen(this);
}

void TReportDlg::showEvent(QShowEvent* e) {
  Choice = TReportDest::None;
  QDialog::showEvent(e);
  FileBtn->setFocus();
}

TReportDest ExecuteReportDlg(QWidget* owner, const QString& caption) {
  TReportDlg dlg(owner);
  dlg.setWindowTitle(caption);
  if (dlg.exec() != QDialog::Accepted) return TReportDest::None;
  return dlg.Choice;
}

QString LastSaveFolder;

QString ExecuteSaveDialog(QWidget* owner, const QString& title, const QString& preset,
                          const QString& folder) {
  QFileDialog dlg(owner, title);
  dlg.setObjectName(QStringLiteral("SaveDialog"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  const QString presetFolder =
      preset.contains(QLatin1Char('/')) ? QFileInfo(preset).absolutePath() : QString();
  for (const QString& start : {presetFolder, LastSaveFolder, folder})
    if (!start.isEmpty() && QFileInfo(start).isDir()) {
      dlg.setDirectory(start);
      break;
    }
  if (!preset.isEmpty()) dlg.selectFile(preset);
  FitCaption(&dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  const QString chosen = dlg.selectedFiles().first();
  LastSaveFolder = QFileInfo(chosen).absolutePath();
  return chosen;
}

bool WriteReportFile(const QString& path, const std::vector<std::string>& lines) {
  std::string text;
  // A text file written from scratch takes Linux line ends; only the
  // clipboard keeps CR LF.
  for (const std::string& l : lines) text += l + "\n";
  const std::string target = ToEngine(path);
  const int err = platform::ReplaceFileContents(target, text);
  if (err == 0) return true;
  ShowError("Cannot write " + target + ": " + std::strerror(err));
  return false;
}

bool ExecuteFolderReport(QWidget* owner, const TTreeCompare& tree,
                         const std::vector<std::string>& filters) {
  const TReportDest choice = ExecuteReportDlg(owner, QStringLiteral("Folder Compare Report"));
  if (choice == TReportDest::Printer) return PrintFolderReportTo(owner, tree, filters);
  if (choice != TReportDest::File && choice != TReportDest::Clipboard) return false;
  const std::vector<std::string> lines = FolderReportLines(tree, filters, platform::NowLocalFileTime());
  if (choice == TReportDest::Clipboard) {
    CopyLinesToClipboard(lines);
    return true;
  }
  const QString path =
      ExecuteSaveDialog(owner, QStringLiteral("Save Report"), QStringLiteral("Report.prn"),
                        FromEngine(tree.Base(ActiveSide)));
  return !path.isEmpty() && WriteReportFile(path, lines);
}

}  // namespace qv::gui
