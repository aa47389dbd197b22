// Reading both files, aligning them and building the rows shown; opening,
// reloading and dropping files.
#include "shell/core/Switches.h"
#include "viewer/gui/ViewerForm.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "session/core/Session.h"
#include "shell/core/Prompt.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

namespace {

// Why a file that is not a regular file is not loaded.
std::string SpecialFileText(mode_t mode) {
  // The caller has already ruled out regular files and folders, so whatever is neither a FIFO nor
  // a socket is called a device.
  const char* kind = S_ISFIFO(mode) ? "a FIFO (named pipe)" : S_ISSOCK(mode) ? "a socket" : "a device";
  return std::string("It is ") + kind + ", not a regular file, and is not read.";
}

}  // namespace

// Loads one side and leaves stream_ set only when the file was read; an empty name, a special file
// and a failed read all leave it null. LoadFiles calls it with the wait cursor on.
void TViewerForm::ReadSide(TSide side) {
  // Everything kept for the side is reset before the first return, so an empty name leaves a blank
  // side, editable unless NoEdit is set, with nothing left over from the last file.
  ReadOnly[side] = false;
  Editable[side] = !NoEdit;
  stream_[side].reset();
  form_[side].reset();
  encoding_[side] = TTextEncoding::Bytes;
  const std::string& name = FileName[side];
  if (name.empty()) return;
  ReadOnly[side] = FileIsReadOnly(name);
  if (ReadOnly[side]) Editable[side] = false;
  auto s = std::make_unique<TMemoryStream>();
  int64_t time = 0;
  FileFolder[side] = {};
  // Opened without waiting (a FIFO with no writer would hold the window for
  // ever) and read only when it is a regular file (or a folder, refused by
  // the read); a FIFO, socket or device is never read or written here.
  const platform::TFd fd(platform::OpenPath(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  // The check is made on the open descriptor and not on the name, so what is checked is what is
  // read. A failed open skips this branch and ends in the error at the bottom.
  if (fd && ::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    Editable[side] = false;
    // Its time is kept so that it is not taken for a file changed on disk.
    FileWriteTime(name, FileTime[side]);
    // Takes off one wait cursor while the message is up and puts it back after, so that the
    // restore at the end of LoadFiles still finds its own.
    QApplication::restoreOverrideCursor();
    ShowMessage(MsgKind::Error, "Error loading " + name + "\r\r" + SpecialFileText(st.st_mode));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  // The write time is taken before the bytes. A write during the read then leaves the older time
  // in FileTime, and CheckFilesChanged can notice the difference.
  if (fd && FileWriteTime(name, time) && s->LoadFromOpenFile(fd.get())) {
    FileTime[side] = time;
    FolderOfFile(name, FileFolder[side]);
    std::string warning;
    // Three readings are tried in order: a form turned into text, then text whose mark tells its
    // encoding, then the encoding chosen in the menu. The last is used only when the first two
    // found nothing, so a mark wins over the menu.
    form_[side] = FormBytesToText(name, s->Data, warning);
    if (!form_[side]) encoding_[side] = DecodeMarkedText(s->Data);
    if (!form_[side] && encoding_[side] == TTextEncoding::Bytes &&
        chosenEncoding_ != TTextEncoding::Bytes)
      encoding_[side] = DecodeChosenText(s->Data, chosenEncoding_);
    stream_[side] = std::move(s);
    if (!warning.empty()) {
      QApplication::restoreOverrideCursor();
      ShowMessage(MsgKind::Warning, warning);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    return;
  }
  // Copied before any other call can change errno; it decides below whether the side may still be
  // edited.
  const int err = errno;
  int code = platform::LastDosError();
  // A file that is there but could not be read would be replaced by the
  // rows alone; only a file that does not exist yet may be written.
  if (err != ENOENT) Editable[side] = false;
  QApplication::restoreOverrideCursor();
  ShowMessage(MsgKind::Error, "Error loading " + name + "\r\r" + DosErrorText(code));
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Reads both sides, hands them to the comparison and shows the result. The comparison gets plain
// pointers while stream_ keeps the ownership, so when files are already loaded FreeFiles has to
// run first: ReadSide destroys the old streams before the new pointers are set.
void TViewerForm::LoadFiles() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  written_ = {};
  ReadSide(TSide::Left);
  ReadSide(TSide::Right);
  cmp_->Rules.Assign(CurrentSession.TextRules);
  cmp_->SetLeftStream(stream_[TSide::Left].get());
  cmp_->SetRightStream(stream_[TSide::Right].get());
  UpdateEditCommands();
  RunComparison();
  UpdateModified();
  QApplication::restoreOverrideCursor();
  // The progress windows and the questions of a save or reload took the
  // keyboard, and closing them may hand it to another window: Escape and
  // the arrows belong to the list again.
  if (isVisible()) activateWindow();
  ListBox->setFocus();
}

void TViewerForm::UpdateEditCommands() {
  const bool left = Editable[TSide::Left], right = Editable[TSide::Right];
  CopyRightAct->setEnabled(right);
  DeleteRightAct->setEnabled(right);
  CopyLeftAct->setEnabled(left);
  DeleteLeftAct->setEnabled(left);
  // One undo command serves both sides, so one editable side is enough.
  UndoAct->setEnabled(left || right);
}

void TViewerForm::ClearDisplay() {
  items_.clear();
  // -1 in both means that no rows are current.
  currentFirstRow_ = currentLastRow_ = -1;
  Model->Reset();
  Overview->SetItems(0, {});
}

// Goes from the user to the used: the display first, then the comparison and its pointers, and the
// streams last, so nothing is left pointing at freed bytes.
void TViewerForm::FreeFiles() {
  ClearDisplay();
  cmp_->Clear();
  cmp_->SetLeftStream(nullptr);
  cmp_->SetRightStream(nullptr);
  stream_[TSide::Left].reset();
  stream_[TSide::Right].reset();
}

void TViewerForm::ReloadFiles() {
  // Override cursors stack, so this one also covers the freeing and is matched by the restore
  // below, apart from the one in LoadFiles.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FreeFiles();
  LoadFiles();
  QApplication::restoreOverrideCursor();
}

void TViewerForm::OnProgress(int32_t leftCount, int32_t rightCount, int32_t lastLeft, int32_t lastRight,
                             int32_t curLeft, int32_t curRight, int32_t requirement, bool& abort) {
  // Short inputs show no window and cannot be cancelled: 200 and 299 lines return here, 200 and
  // 300 go on.
  if (leftCount + rightCount < 500) return;
  SyncProgress->SetCounts(leftCount, rightCount, lastLeft, lastRight, curLeft, curRight, requirement);
  if (!SyncProgress->isVisible()) {
    SyncProgress->show();
    QApplication::restoreOverrideCursor();
    // Events are handled at once after the first show, without asking PumpDue, so that the window
    // gets painted. The time is noted so that the next turn comes 25 ms later.
    Prompt().ProcessMessages();
    pumped_ = std::chrono::steady_clock::now();
  }
  if (PumpDue()) Prompt().ProcessMessages();
  // Only ever raises abort; otherwise the caller's value stands.
  if (CancelRequested) abort = true;
}

bool TViewerForm::PumpDue() {
  // Handling the window's events after every few rows cost more than the
  // alignment itself; a few dozen times a second keeps the progress window
  // painted and Cancel answered.
  const auto now = std::chrono::steady_clock::now();
  if (now - pumped_ < std::chrono::milliseconds(25)) return false;
  // Moved only when the answer is true, so refused calls do not put off the next turn.
  pumped_ = now;
  return true;
}

void TViewerForm::RunComparison() {
  cmp_->Rules.Assign(CurrentSession.TextRules);
  // Cleared before the start, or a cancel left from an earlier run would stop this one at once.
  CancelRequested = false;
  int rc = 0;
  try {
    rc = cmp_->Compare();
  } catch (const std::exception& e) {
    rc = -1;
    // Hidden before the error is shown, so the progress window does not stay up beside it.
    SyncProgress->hide();
    ShowError(e.what());
  }
  // An exception counts as -1 too. The rows may then lack part of the files, so neither side may
  // be edited; ReadSide sets Editable anew at the next load.
  if (rc == -1) Editable[TSide::Left] = Editable[TSide::Right] = false;
  SyncProgress->hide();
  UpdateEditCommands();
  BuildDisplay(0);
}

void TViewerForm::BuildDisplay(int topIndex) {
  CancelRequested = false;
  const int32_t count = cmp_->RowCount();
  const bool progress = count > 2000;
  if (progress) Prompt().ProgressShow("Formatting Text for Display...");
  int lastPercent = -1;
  bool stopped = false;
  // Emptied before the build, because events are handled during it: items_ is filled only when
  // BuildDisplayItems returns, and a repaint in between finds an empty list.
  ClearDisplay();
  ScrollCol = 0;
  // A zero time makes the first PumpDue true, so the progress window is painted at the start.
  pumped_ = {};
  int64_t nextPercentRow = 0;  // the first row whose percentage is not shown yet
  items_ = BuildDisplayItems(*cmp_, mode_, sections_, [&](int32_t row) {
    if (progress && row >= nextPercentRow) {
      // Widened to 64 bits because row times 100 passes the int range beyond some 21 million rows.
      // With 4000 rows, row 0 gives 0% and sets the next stop at 40; row 40 gives 1% and sets it
      // at 80, so the rows between cost one comparison.
      int percent = static_cast<int>((static_cast<int64_t>(row) + 1) * 100 / count);
      if (percent != lastPercent) {
        Prompt().ProgressItem(std::to_string(percent) + "% complete");
        lastPercent = percent;
      }
      nextPercentRow = (static_cast<int64_t>(percent) + 1) * count / 100;
    }
    // The clock is read only at every 1024th row number.
    if (progress && (row & 1023) == 0 && PumpDue()) Prompt().ProcessMessages();
    if (CancelRequested) stopped = true;
    return !stopped;
  });
  if (stopped) {
    // A cancelled build shows only some of the rows, so editing is turned off as after a failed
    // comparison.
    Editable[TSide::Left] = Editable[TSide::Right] = false;
    UpdateEditCommands();
  }
  Model->Reset();
  Overview->SetColors(ToQColor(Settings.SimilarColor), ToQColor(Settings.DifferentColor),
                      ToQColor(Settings.MissingColor));
  Overview->SetItems(static_cast<int>(items_.size()), DifferingRuns(*cmp_, items_));
  ListBox->verticalScrollBar()->setValue(topIndex);
  UpdateOverviewRange();
  if (progress) Prompt().ProgressHide();

  const int v = VisibleColumns();
  const int64_t over = static_cast<int64_t>(MaxWidth) - v;
  // The maximum is never under 100: a width of 300 in a view of 120 columns gives 181, a width of
  // 200 gives 100. The upper bound keeps over + 1 within an int.
  ScrollBar->setMaximum(over >= 99 && over <= 2147483646 ? static_cast<int>(over + 1) : 100);
  ScrollBar->setValue(ScrollCol);
  // The order matters: "Files match" is reached only when the row limit was not hit and the
  // comparison is not one-sided, since no sections would prove nothing in those cases.
  if (cmp_->RowLimitReached()) summaryText_ = FromEngine(RowLimitNote(*cmp_));
  else if (cmp_->OneSided()) summaryText_.clear();
  else if (sections_ == 0) summaryText_ = QStringLiteral("Files match");
  else summaryText_ = QString::number(sections_) + QStringLiteral(" section(s) different");
  noteItem_ = -1;
  Summary->setText(summaryText_);
  Summary->setToolTip(cmp_->RowLimitReached() ? summaryText_ : QString());
  Header->update();
  LayoutStatusBar();
}

void TViewerForm::SetDisplayMode(TReportDisplay mode) {
  mode_ = mode;
  QAction* a = mode == TReportDisplay::ShowAll       ? ShowAllAct
               : mode == TReportDisplay::JustChanges ? JustChangesAct
                                                     : JustMajorChangesAct;
  // setChecked does not emit triggered, so this does not call the method again.
  a->setChecked(true);
  // Must come before BuildDisplay, which clears the items the position is taken from.
  RememberPosition();
  BuildDisplay(0);
  RestorePosition();
}

void TViewerForm::SetShowWhitespace(bool on) {
  whitespace_ = on;
  ShowWhitespaceAct->setChecked(on);
  // Whitespace changes only the painting, so the rows are not rebuilt.
  ListBox->viewport()->update();
}

void TViewerForm::OpenFileClick() {
  // Copied, so the questions below and the new name all concern one side even if ActiveSide
  // changes while a dialog is open.
  const TSide side = ActiveSide;
  if (Modified[side] &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) == Answer::No)
    return;
  std::string name = FileName[side];
  if (!AskOpenFileName(side, name)) return;
  FileName[side] = name;
  ReloadFiles();
}

void TViewerForm::RefreshBtnClick() {
  RememberPosition();
  if ((Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) != Answer::Yes)
    return;
  ReloadFiles();
  RestorePosition();
}

void TViewerForm::SetChosenEncoding(TTextEncoding e) {
  // A refusal puts e back to the encoding in use. The click has already moved the check mark, so
  // the loop below runs before the early return and moves it back.
  if (e != chosenEncoding_ && (Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) != Answer::Yes)
    e = chosenEncoding_;
  for (QAction* a : EncodingMenu->actions()) a->setChecked(a->data().toInt() == static_cast<int>(e));
  if (e == chosenEncoding_) return;
  chosenEncoding_ = e;
  RememberPosition();
  ReloadFiles();
  RestorePosition();
}

void TViewerForm::CheckFilesChanged() {
  // The question runs its own event loop, which can lead back here; the flag keeps a second
  // question from opening over the first.
  if (checkingFiles_) return;
  checkingFiles_ = true;
  for (TSide side : kSides) {
    if (FileName[side].empty()) continue;
    int64_t time = 0;
    if (!FileWriteTime(FileName[side], time) || time == FileTime[side]) continue;
    // Stored before asking, so after a No the same change is not asked about again. A file whose
    // time cannot be read is passed over.
    FileTime[side] = time;
    if (ShowMessage(MsgKind::Confirmation, "File(s) changed on disk.  Reload?", MsgButtons::YesNo) ==
        Answer::Yes)
      RefreshBtnClick();
  }
  checkingFiles_ = false;
}

void TViewerForm::DropFiles(const std::vector<std::string>& names, int x) {
  raise();
  activateWindow();
  // A negative x means the drop hit neither the header nor the list, and the active side is taken.
  // With two names dropped on the right half, the first goes right and the second left; further
  // names are ignored.
  TSide side = x < 0 ? ActiveSide : (x > ListBox->viewport()->width() / 2 ? TSide::Right : TSide::Left);
  bool taken = false;
  for (size_t i = 0; i < names.size() && i < 2; ++i) {
    if (Modified[side] &&
        ShowMessage(MsgKind::Confirmation, "Lose modifications?", MsgButtons::YesNo) == Answer::No)
      break;
    FileName[side] = names[i];
    taken = true;
    side = Other(side);
  }
  if (taken) ReloadFiles();
}

void TViewerForm::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TViewerForm::dropEvent(QDropEvent* e) {
  std::vector<std::string> names;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) names.push_back(u.toLocalFile().toStdString());
  QPoint pos = e->position().toPoint();
  int x = -1;
  // Both rectangles are in the form's coordinates, while DropFiles counts from the list's left
  // edge: a drop at 308 with the list at 8 gives 300.
  if (Header->geometry().contains(pos) || ListBox->geometry().contains(pos))
    x = pos.x() - ListBox->geometry().left();
  e->acceptProposedAction();
  DropFiles(names, x);
}

}  // namespace qv::gui
