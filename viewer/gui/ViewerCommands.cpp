// The viewer's other commands: open with, rules, relinking lines, the
// clipboard, the report and the counts.
#include "shell/core/Switches.h"
#include "viewer/gui/ViewerForm.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include "openwith/core/OpenWith.h"
#include "openwith/gui/OpenWithMenu.h"
#include "report/gui/PrintReport.h"
#include "report/gui/ReportDlg.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/gui/GuiProcs.h"
#include "viewer/core/ViewerSettings.h"

namespace qv::gui {

// The current row's line number on the active side goes to the program, so RememberPosition runs
// before anything can change the rows. UpdateModified refreshes the flag that decides whether a
// save is offered, and Cancel there ends the command.
void TViewerForm::OpenWithClick(const QString& caption) {
  RememberPosition();
  const TSide side = ActiveSide;
  const std::string name = OpenWithName(caption);
  const std::string file = FileName[side];
  const int line = side == TSide::Left ? rememberLeft_ : rememberRight_;
  UpdateModified();
  // With nothing to save the answer is No, which goes on with the file as it is on disk and skips
  // the reload below.
  Answer answer = Modified[side] ? SaveSideFile(side, false) : Answer::No;
  if (answer == Answer::Cancel) return;
  RunExternalApp(name, file, "", line == 0 ? 1 : line);
  if (answer == Answer::Yes) {
    ClearDisplay();
    LoadFiles();
    RestorePosition();
  }
}

// The dialog works directly on the session's rules through these pointers. RowStyle reads the same
// rules at each paint, so the list is kept from painting while the dialog is open.
void TViewerForm::RulesBtnClick() {
  TRulesProperties dlg(this);
  dlg.IniFileName = IniFileName();
  dlg.Criteria = &CurrentSession.FolderRules;
  dlg.Rules = &CurrentSession.TextRules;
  ListBox->setUpdatesEnabled(false);
  const int result = dlg.exec();
  ListBox->setUpdatesEnabled(true);
  if (result != QDialog::Accepted) return;
  // The comparison holds rules of its own, so the accepted set has to be handed over before the
  // files are compared again.
  cmp_->Rules.Assign(CurrentSession.TextRules);
  NamedRules.SetValue(CurrentSession.TextRules.Name,
                      StoredRulesValue(CurrentSession.FolderRules, CurrentSession.TextRules));
  UpdateModified();
  if ((Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Apply new rules and lose modifications?", MsgButtons::YesNo) !=
          Answer::Yes)
    return;
  // Must precede the reload: the position is kept as line numbers read from the present rows.
  RememberPosition();
  ReloadFiles();
  RestorePosition();
}

// Works in two steps: a call marks the clicked row on the active side, and once both sides have a
// mark the two rows are relinked and the marks cleared. The marks are rows of the comparison, not
// items of the list.
void TViewerForm::Link1Click() {
  const TSide side = ActiveSide;
  int offset = 0;
  if (ContextRow >= 0 && ContextRow < static_cast<int>(items_.size())) {
    offset = ContextRow - ListBox->verticalScrollBar()->value();
    int32_t row = items_[static_cast<size_t>(ContextRow)].Row;
    int32_t& mark = Pick(side, LinkLeftRow, LinkRightRow);
    int32_t line = side == TSide::Left ? cmp_->Row(row).LeftLine : cmp_->Row(row).RightLine;
    // Choosing the marked row again takes the mark off, and so does a row with no line on this
    // side. linkLine_ keeps the line's number counted from 1, to find it again after relinking.
    if (mark == row) mark = -1;
    else if (line >= 0) mark = row, linkLine_ = line + 1;
    else mark = -1;
  }
  if (LinkLeftRow == -1 || LinkRightRow == -1) {
    ListBox->viewport()->update();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The progress window's Cancel only ever raises this shared flag, so a press left from an
  // earlier run must be cleared first.
  CancelRequested = false;
  int rc = 0;
  try {
    rc = cmp_->Relink(LinkLeftRow, LinkRightRow);
  } catch (const std::exception& e) {
    // An exception is handled like a result of -1: editing is switched off on both sides below,
    // while the display is still rebuilt.
    rc = -1;
    ShowError(e.what());
  }
  SyncProgress->hide();
  LinkLeftRow = LinkRightRow = -1;
  QApplication::restoreOverrideCursor();
  if (rc == -1) {
    Editable[TSide::Left] = Editable[TSide::Right] = false;
    UpdateEditCommands();
  }
  BuildDisplay(ListBox->verticalScrollBar()->value());
  if (items_.empty()) return;
  // Finds the first item at or after the linked line, or the last item if there is none. With
  // linkLine_ 42 and items numbered 41, 0 and 43, the third is taken; the 0 of a row without a
  // line on this side can never match.
  int found = static_cast<int>(items_.size()) - 1;
  for (size_t i = 0; i < items_.size(); ++i) {
    int32_t row = items_[i].Row;
    int n = side == TSide::Left ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row);
    if (n >= linkLine_) {
      found = static_cast<int>(i);
      break;
    }
  }
  // Keeps the line at its old distance from the top: clicked at item 57 with the list at 50, the
  // offset is 7, so a line now at item 60 puts the list at 53.
  ListBox->verticalScrollBar()->setValue(std::max(0, found - offset));
  SetCurrentItem(found, true);
  UpdateModified();
}

// ---------------------------------------------------------------- clipboard, report, info

void TViewerForm::CopyRowsToClipboard() {
  std::vector<int32_t> rows;
  bool mismatch = false;
  for (int item : SelectedItems()) {
    int32_t row = items_[static_cast<size_t>(item)].Row;
    rows.push_back(row);
    if (cmp_->RowKind(row) != lkMatch) mismatch = true;
  }
  // The question is asked only if some selected row is not a match; otherwise the left side's text
  // stands for both.
  const TClipboardChoice choice = mismatch ? AskClipboardChoice() : TClipboardChoice::LeftSide;
  if (choice == TClipboardChoice::None) return;
  std::string text = ClipboardRowsText(*cmp_, rows, choice);
  // The length is passed along, so a zero byte in a line does not cut the text short.
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TViewerForm::ReportBtnClick() {
  DifferencesReportOptions opt = ReportOptionsFromConfig();
  opt.SetReportStyle(Settings.ReportStyle);
  // The report follows the display mode the list is in now.
  opt.display = mode_;
  std::string file = "Report.prn";
  const TReportDest dest = AskReportDestination(file);
  if (dest == TReportDest::None) return;
  if (dest == TReportDest::Printer) {
    opt.headerFont = Settings.ReportFont1;
    opt.bodyFont = Settings.ReportFont2;
    PrintDifferencesReportTo(this, *cmp_, FileName[TSide::Left], FileName[TSide::Right], opt, MaxWidth);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDifferencesReport report =
      BuildDifferencesReport(*cmp_, FileName[TSide::Left], FileName[TSide::Right], opt);
  QApplication::restoreOverrideCursor();
  if (dest == TReportDest::Clipboard) {
    CopyLinesToClipboard(report.Lines);
    return;
  }
  WriteReportFile(QString::fromStdString(file), report.Lines);
}

// Works from the two file names and the rules, not from the rows, so edits that are not saved yet
// do not enter the patch.
void TViewerForm::SavePatchClick() {
  const std::string& left = FileName[TSide::Left];
  const std::string& right = FileName[TSide::Right];
  if (left.empty() || right.empty()) {
    ShowError("A patch needs a file on each side");
    return;
  }
  // The name offered is the left file's without its folder: "src/main.c" gives "main.c.patch".
  const size_t slash = left.rfind('/');
  std::string file = (slash == std::string::npos ? left : left.substr(slash + 1)) + ".patch";
  if (!AskPatchFileName(file)) return;
  std::string text;
  if (BuildFilePatch(left, right, cmp_->Rules, text)) WriteTextFile(QString::fromStdString(file), text);
}

// Counts the list's items, not the comparison's rows, so a row the display leaves out is not
// counted. Similar and different rows both count as mismatches.
TViewerForm::TCounts TViewerForm::ComparisonCounts() const {
  TCounts c;
  for (const TDisplayItem& i : items_) {
    switch (cmp_->RowKind(i.Row)) {
      case lkMatch: ++c.Matches; break;
      case lkSimilar:
      case lkDifferent: ++c.Mismatches; break;
      case lkLeftOnly: ++c.LeftOnly; break;
      case lkRightOnly: ++c.RightOnly; break;
    }
  }
  return c;
}

}  // namespace qv::gui
