/*
 * Asks where a report should go and under what file name, then builds and writes folder reports
 * and patches. The two commands at the end chain the helpers above them: the report command takes
 * a destination first and builds its lines only for the file or the clipboard, while the patch
 * command takes the path first and builds the text after it. A cancelled dialog or a failed step
 * gives an empty or false result that ends the chain, so nothing later runs. The save dialogs
 * share LastSaveFolder, which carries the user's last folder from one to the next.
 */
#include "report/gui/ReportDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <sstream>

#include "folders/core/TreeCompare.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "report/core/FolderReport.h"
#include "report/core/UnifiedPatch.h"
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
  // The tag None leaves a button without the choose-and-accept connection, so Cancel can be wired
  // to reject instead.
  auto add = [&](const char* caption, const char* name, TReportDest tag) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // A push button in a dialog is auto default unless told otherwise, and Enter would then press
    // the focused one.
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
  // The size hint covers what the layout holds by now, so the buttons must be added before this.
  setFixedSize(sizeHint());
  FitCaption(this);
  CentreOnScreen(this);
}

void TReportDlg::showEvent(QShowEvent* e) {
  // Cleared at each showing, so a choice from an earlier one cannot outlast a cancel.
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
  // A bare name such as "changes.patch" names no folder; absolutePath would turn it into the
  // working folder, so it counts as none here.
  const QString presetFolder =
      preset.contains(QLatin1Char('/')) ? QFileInfo(preset).absolutePath() : QString();
  // The first candidate that still exists as a folder wins; one deleted since the last save is
  // passed over.
  for (const QString& start : {presetFolder, LastSaveFolder, folder})
    if (!start.isEmpty() && QFileInfo(start).isDir()) {
      dlg.setDirectory(start);
      break;
    }
  if (!preset.isEmpty()) dlg.selectFile(preset);
  FitCaption(&dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  const QString chosen = dlg.selectedFiles().first();
  // Remembered on acceptance, before any writing, so it holds even if the write then fails.
  LastSaveFolder = QFileInfo(chosen).absolutePath();
  return chosen;
}

bool WriteTextFile(const QString& path, const std::string& text) {
  const std::string target = ToEngine(path);
  // A nonzero result is taken as an errno value, which strerror turns into the reason shown.
  const int err = platform::ReplaceFileContents(target, text);
  if (err == 0) return true;
  ShowError("Cannot write " + target + ": " + std::strerror(err));
  return false;
}

bool WriteReportFile(const QString& path, const std::vector<std::string>& lines) {
  std::string text;
  // A text file written from scratch takes Linux line ends; only the
  // clipboard keeps CR LF.
  for (const std::string& l : lines) text += l + "\n";
  return WriteTextFile(path, text);
}

namespace {

// The patch's text, or an error box with what went wrong ("quorva: " is
// the command line's prefix) and false.
bool PatchText(int code, const std::ostringstream& out, const std::ostringstream& err,
               std::string& text) {
  // The builders set the wait cursor and run the patch while forming this call's arguments, so the
  // work is over here. Qt stacks override cursors: each one set needs this one restore, on failure
  // too and before the error box.
  QApplication::restoreOverrideCursor();
  if (code == 2) {
    std::string why = err.str();
    // Removes every prefix, not just the first, as several messages may have been written; 8 is
    // the prefix's length.
    for (size_t at; (at = why.find("quorva: ")) != std::string::npos;) why.erase(at, 8);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    ShowError(why.empty() ? std::string("The patch could not be made") : why);
    return false;
  }
  text = out.str();
  return true;
}

}  // namespace

bool BuildFilePatch(const std::string& left, const std::string& right, const TRulesObject& rules,
                    std::string& text) {
  TPatchOptions opt;
  opt.rules = rules;
  std::ostringstream out, err;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return PatchText(FilePatch(left, right, opt, out, err), out, err, text);
}

bool BuildFolderPatch(const TTreeCompare& tree, std::string& text) {
  // The request carries the base folders, filters and rules, but none of the tree's rows.
  FolderReportRequest rq;
  rq.left = tree.LeftBase();
  rq.right = tree.RightBase();
  rq.filters = tree.Filters;
  rq.textRules = tree.TextRules;
  TPatchOptions opt;
  opt.rules = tree.TextRules;
  std::ostringstream out, err;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return PatchText(FolderPatch(rq, opt, out, err), out, err, text);
}

bool ExecuteSaveFolderPatch(QWidget* owner, const TTreeCompare& tree) {
  const QString path =
      ExecuteSaveDialog(owner, QStringLiteral("Save as Patch"), QStringLiteral("changes.patch"),
                        FromEngine(tree.Base(ActiveSide)));
  std::string text;
  // The order matters: a patch that fails to build never reaches the write, so an existing file at
  // the path stays as it was.
  return !path.isEmpty() && BuildFolderPatch(tree, text) && WriteTextFile(path, text);
}

bool ExecuteFolderReport(QWidget* owner, const TTreeCompare& tree,
                         const std::vector<std::string>& filters) {
  const TReportDest choice = ExecuteReportDlg(owner, QStringLiteral("Folder Compare Report"));
  if (choice == TReportDest::Printer) return PrintFolderReportTo(owner, tree, filters);
  if (choice != TReportDest::File && choice != TReportDest::Clipboard) return false;
  // Built before the save dialog opens, so the report's time is that of the choice, not of the
  // saving.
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
