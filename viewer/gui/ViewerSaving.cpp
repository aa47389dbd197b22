// Marking rows for editing, saving the edited sides and closing.
#include "viewer/gui/ViewerForm.h"

#include <QItemSelectionModel>

#include "platform/Errors.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/gui/GuiProcs.h"
#include "text/core/SaveSideFile.h"

namespace qv::gui {

void TViewerForm::MarkRows(TLineEdit edit) {
  // Forgets the sides SaveBtnClick noted as already written, since new marks may change them
  // again.
  written_ = {};
  for (int item : SelectedItems()) {
    // With no editable side nothing is marked, but the rows are still deselected.
    if (Editable[TSide::Left] || Editable[TSide::Right])
      cmp_->SetRowEdit(items_[static_cast<size_t>(item)].Row, edit);
    ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  }
  UpdateModified();
  ListBox->viewport()->update();
}

Answer TViewerForm::SaveSideFile(TSide side, bool saveAs) {
  std::string target = FileName[side];
  Answer answer;
  // A side opened without a file can only be saved under a new name.
  if (saveAs || target.empty()) {
    std::string name = target;
    if (!AskSaveFileName(side, name)) return Answer::Cancel;
    FileName[side] = target = name;
    answer = Answer::Yes;
    saveAs = true;
  } else if (!MergeOutput.empty()) {
    target = MergeOutput;
    answer = ShowMessage(MsgKind::Confirmation, "Write modified file to " + target + "?",
                         MsgButtons::YesNoCancel);
  } else {
    answer = ShowMessage(MsgKind::Confirmation, "Save changes to " + FileName[side] + "?",
                         MsgButtons::YesNoCancel);
  }
  // Written over the file read, it is written only in the folder it was read
  // from: one swapped for a link since is someone else's.
  platform::TReplaceOptions where;
  if (!saveAs && target == FileName[side]) where = FileFolder[side];
  if (answer == Answer::Yes && Settings.MakeBackups && !saveAs) answer = MakeBackup(target, where);
  if (answer != Answer::Yes) return answer;
  // The side goes to a temporary file that replaces the target once complete.
  std::string refusal;
  const int rc = form_[side] ? SaveFormSide(*cmp_, side, target, *form_[side], refusal, where)
                 : encoding_[side] != TTextEncoding::Bytes
                     ? SaveEncodedSide(*cmp_, side, target, encoding_[side], refusal, where)
                     : SaveSide(*cmp_, side, target, where);
  if (rc != 0) {
    const bool moved = rc == platform::DosCodeFromErrno(ESTALE, false);
    ShowMessage(MsgKind::Error, "Error saving file\r\r" + (rc == kFormTextRefused ? refusal
                                                           : moved ? FolderChangedText(target)
                                                                   : DosErrorText(rc)));
    saveFailed_ = true;
    return Answer::Cancel;
  }
  SavedSomething = true;
  int64_t time = 0;
  if (FileWriteTime(FileName[side], time)) FileTime[side] = time;
  return answer;
}

void TViewerForm::SaveBtnClick(bool saveAs) {
  UpdateModified();
  saveFailed_ = false;
  // An unmodified left side counts as No, which lets the right side go on. Cancel at the left side
  // ends the save before the right side is asked about.
  Answer a = Modified[TSide::Left] ? SaveSideFile(TSide::Left, saveAs) : Answer::No;
  if (a == Answer::Cancel) return;
  // An unmodified right side repeats the left side's answer, so the reload below depends on the
  // left side alone.
  Answer b = Modified[TSide::Right] ? SaveSideFile(TSide::Right, saveAs) : a;
  if (saveFailed_) {
    // Reading the files again would drop the failed side's edits: the rows
    // stay as they are, and the side just written counts as saved.
    if (a == Answer::Yes) written_[TSide::Left] = true;
    UpdateModified();
    return;
  }
  if (a == Answer::Yes || b == Answer::Yes) {
    RememberPosition();
    ClearDisplay();
    ReloadFiles();
    RestorePosition();
  }
}

bool TViewerForm::FormCloseQuery() {
  try {
    UpdateModified();
    Answer answer = Answer::No;
    // After a Cancel the remaining side is not asked about. A No lets the viewer close without
    // writing that side.
    for (TSide side : kSides)
      if (Modified[side] && answer != Answer::Cancel) answer = SaveSideFile(side, false);
    return answer != Answer::Cancel;
  } catch (const std::exception& e) {
    return ShowMessage(MsgKind::Confirmation, std::string(e.what()) + "\r\rExit viewer anyway?",
                       MsgButtons::YesNo) == Answer::Yes;
  }
}

void TViewerForm::SaveSettings() {
  Settings.WindowPos = WindowPosOf(this);
  try {
    Settings.Write();
  } catch (const EIniFileError& e) {
    ShowError(e.what());
  }
}

void TViewerForm::reject() {
  // The question comes before anything is torn down: a refusal leaves the files, the Find dialog
  // and the settings as they were.
  if (!FormCloseQuery()) return;
  FindDialog->hide();
  FreeFiles();
  SaveSettings();
  shown_ = false;
  QDialog::reject();
}

}  // namespace qv::gui
