#include "shell/gui/QtPrompt.h"

#include "shell/gui/DialogFit.h"
#include "shell/gui/FolderBrowse.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv::gui {

// The pair "\r\n" has to go first: were a lone '\r' replaced before it, "a\r\nb" would become two
// line breaks instead of one.
QString FromEngine(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

// Not an exact inverse of FromEngine: line ends that became "\n" stay so, and bytes that were not
// valid UTF-8 are not restored.
std::string ToEngine(const QString& s) { return s.toUtf8().toStdString(); }

TPathWarning::TPathWarning(const QString& missing, const QString& suggestion, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Path Not Found"));
  auto* icon = new QLabel(this);
  icon->setPixmap(SharpPixmap(MessageIcon(QStyle::SP_MessageBoxWarning), 32, this));
  OldPath = new QLabel(missing, this);
  OldPath->setObjectName(QStringLiteral("OldPath"));
  auto* notAvailable = new QLabel(QStringLiteral("Folder not available."), this);
  auto* instead = new QLabel(QStringLiteral("Instead, use:"), this);
  NewPathEdit = new QLineEdit(suggestion, this);
  NewPathEdit->setObjectName(QStringLiteral("NewPathEdit"));
  instead->setBuddy(NewPathEdit);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
  browse->setObjectName(QStringLiteral("BrowseBtn"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &TPathWarning::BrowseBtnClick);

  auto* grid = new QGridLayout;
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(OldPath, 0, 1);
  grid->addWidget(notAvailable, 1, 1);
  grid->addWidget(instead, 2, 1);
  auto* editRow = new QHBoxLayout;
  editRow->addWidget(NewPathEdit, 1);
  editRow->addWidget(browse);
  grid->addLayout(editRow, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(buttons);
  ok->setFocus();
  FitCaption(this);
}

QString TPathWarning::NewPath() const { return NewPathEdit->text(); }

void TPathWarning::BrowseBtnClick() {
  TFolderBrowse browse;
  browse.Title = QStringLiteral("Select Base Folder");
  browse.Directory = NewPathEdit->text();
  // The edit field changes only when a folder was chosen; a cancelled browse leaves what the user
  // typed.
  if (browse.Execute(this)) NewPathEdit->setText(browse.Directory);
}

TShowProgress::TShowProgress(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Doing..."));
  // Customised hints with only a title leave out the close button, so the window offers no way to
  // vanish while the work goes on.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  DisplayLabel = new QLabel(this);
  DisplayLabel->setObjectName(QStringLiteral("DisplayLabel"));
  DisplayLabel->setAlignment(Qt::AlignCenter);
  DisplayLabel->setMinimumWidth(320);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // The click does not close the window; it stays until ProgressHide.
  connect(cancel, &QPushButton::clicked, this, [] { CancelRequested = true; });
  auto* top = new QVBoxLayout(this);
  top->addWidget(DisplayLabel);
  top->addWidget(cancel, 0, Qt::AlignHCenter);
  FitCaption(this);
}

void TShowProgress::ShowItem(const QString& item) {
  QFontMetrics fm(DisplayLabel->font());
  // Cutting in the middle keeps both the start of a path and the file name at its end readable.
  // The width is the label's current one, so it is measured anew for each item.
  DisplayLabel->setText(fm.elidedText(item, Qt::ElideMiddle, DisplayLabel->width() - 2));
}

// QDialog::reject is deliberately not called, since it would hide the window while the operation
// is still running.
void TShowProgress::reject() { CancelRequested = true; }

namespace {

TFileOpsDialogsMaker& FileOpsMaker() {
  static TFileOpsDialogsMaker maker;
  return maker;
}

}  // namespace

void SetFileOpsDialogs(TFileOpsDialogsMaker maker) { FileOpsMaker() = std::move(maker); }

TQtPrompt::TQtPrompt() = default;

TQtPrompt::~TQtPrompt() { delete progress_; }

IFileOpsDialogs* TQtPrompt::FileOpsDialogs() {
  if (!fileOpsAsked_ && FileOpsMaker()) fileOps_ = FileOpsMaker()();
  fileOpsAsked_ = true;
  return fileOps_.get();
}

namespace {

// Show uses this mapping twice, to add the buttons and to recognise the clicked one, so two
// answers offered in one box must not share a button.
QMessageBox::StandardButton ButtonOf(Answer a) {
  switch (a) {
    case Answer::OK: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::All: return QMessageBox::YesToAll;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::None:
    case Answer::NoToAll: break;
  }
  return QMessageBox::NoButton;
}

}  // namespace

Answer TQtPrompt::Show(const Message& m) {
  QMessageBox box(QApplication::activeWindow());
  QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
  switch (m.kind) {
    case MsgKind::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case MsgKind::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case MsgKind::Confirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case MsgKind::Information: icon = QStyle::SP_MessageBoxInformation; break;
  }
  box.setIconPixmap(SharpPixmap(
      MessageIcon(icon), box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box), &box));
  box.setWindowTitle(m.caption.empty() ? QApplication::applicationName() : FromEngine(m.caption));
  box.setText(FromEngine(m.text));
  std::vector<Answer> answers = AnswersOf(m.buttons);
  for (Answer a : answers) {
    QPushButton* b = box.addButton(ButtonOf(a));
    // Replaces Qt's own wording for the YesToAll button.
    if (a == Answer::All) b->setText(QStringLiteral("&All"));
    if (a == m.defaultButton) box.setDefaultButton(b);
  }
  // Escape is tied to a button only when the safe answer is Cancel or No; otherwise Qt's own rule
  // for the escape button applies.
  if (Answer esc = SafeAnswer(m.buttons); esc == Answer::Cancel || esc == Answer::No)
    box.setEscapeButton(ButtonOf(esc));
  FitCaption(&box);
  box.exec();
  for (Answer a : answers)
    if (box.clickedButton() == box.button(ButtonOf(a))) return a;
  // Reached when no offered button was the one clicked, so the caller still gets the harmless
  // answer for that set of buttons.
  return SafeAnswer(m.buttons);
}

bool TQtPrompt::PathWarning(const std::string& missing, std::string& path) {
  // `path` is the suggestion on the way in and the choice on the way out; a cancelled dialog
  // leaves it as it was.
  TPathWarning dlg(FromEngine(missing), FromEngine(path), QApplication::activeWindow());
  if (dlg.exec() != QDialog::Accepted) return false;
  path = ToEngine(dlg.NewPath());
  return true;
}

Answer TQtPrompt::CopyWarning(const std::string& targetPath, const std::string& targetDate,
                              const std::string& sourcePath, const std::string& sourceDate) {
  IFileOpsDialogs* d = FileOpsDialogs();
  if (!d) return THeadlessPrompt().CopyWarning(targetPath, targetDate, sourcePath, sourceDate);
  return d->CopyWarning(FromEngine(targetPath), FromEngine(targetDate), FromEngine(sourcePath),
                        FromEngine(sourceDate));
}

Answer TQtPrompt::DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) {
  IFileOpsDialogs* d = FileOpsDialogs();
  if (!d) return THeadlessPrompt().DeleteConfirm(leftCount, rightCount, deleteLeft, deleteRight);
  return d->DeleteConfirm(leftCount, rightCount, deleteLeft, deleteRight);
}

Answer TQtPrompt::DeleteWarning(const std::string& caption, const std::string& path,
                                const std::string& message) {
  IFileOpsDialogs* d = FileOpsDialogs();
  if (!d) return THeadlessPrompt().DeleteWarning(caption, path, message);
  return d->DeleteWarning(FromEngine(caption), FromEngine(path), FromEngine(message));
}

bool TQtPrompt::RenameDialog(const std::string& oldName, std::string& newName) {
  IFileOpsDialogs* d = FileOpsDialogs();
  if (!d) return THeadlessPrompt().RenameDialog(oldName, newName);
  const QString shown = FromEngine(oldName);
  QString typed;
  if (!d->Rename(shown, typed)) return false;
  // An untouched name keeps its bytes, even when they are not valid UTF-8.
  newName = typed == shown ? oldName : ToEngine(typed);
  return true;
}

void TQtPrompt::ProgressShow(const std::string& caption) {
  if (!progress_) progress_ = new TShowProgress;
  progress_->setWindowTitle(FromEngine(caption));
  // The window is reused, so the last item of the previous operation would otherwise show again.
  progress_->DisplayLabel->clear();
  progress_->show();
  // Lets the window be drawn before the caller starts its work and holds up the event loop.
  QApplication::processEvents();
}

void TQtPrompt::ProgressItem(const std::string& item) {
  // Only sets the text; it is painted, and a click on Cancel delivered, when events next run.
  // Without an earlier ProgressShow nothing happens.
  if (progress_) progress_->ShowItem(FromEngine(item));
}

void TQtPrompt::ProgressHide() {
  if (progress_) progress_->hide();
}

void TQtPrompt::ProcessMessages() { QApplication::processEvents(); }

}  // namespace qv::gui
