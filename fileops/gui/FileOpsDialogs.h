// The dialogs of the copy, delete and rename commands: "Confirm Copy
// Operation", "Confirm File Deletion" with its picture of the two sides,
// "Confirm Delete" and "Rename File". The Qt prompt shows them once
// InstallFileOpsDialogs has handed them to it.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>

#include "shell/core/Prompt.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace qv::gui {

// A one-line path that is shortened with an ellipsis in its middle to fit
// its width less 2 pixels; text() keeps the whole path.
class TPathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TPathLabel(const QString& path = QString(), QWidget* parent = nullptr);
  QString ShownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A picture drawn transparently: every pixel of the colour of its bottom-left
// pixel lets the background through. With Translate3D, white becomes the
// palette's button highlight and mid grey its button shadow.
class TVXLogo : public QWidget {
  Q_OBJECT
 public:
  explicit TVXLogo(QWidget* parent = nullptr);
  void SetGlyph(const QImage& glyph);
  const QImage& Glyph() const { return glyph_; }
  bool Translate3D = true;
  QSize sizeHint() const override;
  // The glyph as painted, with the transparent colour made transparent.
  QImage Prepared() const;

 signals:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QImage glyph_;
};

// A dialog that closes with one of the prompt's answers; Escape and the
// window's close button answer Cancel.
class TAnswerDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  Answer Execute();

 protected:
  QPushButton* AddAnswer(const QString& caption, Answer answer, const QString& name);
  void reject() override;

 private:
  Answer answer_ = Answer::Cancel;
};

// "Confirm Copy Operation": replace a newer target with an older source?
class TCopyWarning : public TAnswerDialog {
  Q_OBJECT
 public:
  TCopyWarning(const QString& target, const QString& targetDate, const QString& source,
               const QString& sourceDate, QWidget* parent = nullptr);
  TPathLabel* TargetLabel;
  QLabel* TargetFileDate;
  TPathLabel* SourceLabel;
  QLabel* SourceFileDate;
};

// "Confirm Delete": a folder or a read-only entry about to go; the caption
// and message are set for each use.
class TDeleteWarning : public TAnswerDialog {
  Q_OBJECT
 public:
  TDeleteWarning(const QString& caption, const QString& path, const QString& message,
                 QWidget* parent = nullptr);
  TPathLabel* FileSpecLabel;
  QLabel* Msg;
};

// "Confirm File Deletion": the sides to delete the selected items from.
// Made once and reused; each use sets the counts anew.
class TDeleteConfirm : public QDialog {
  Q_OBJECT
 public:
  explicit TDeleteConfirm(QWidget* parent = nullptr);
  // Shows the dialog modally with the counts and pre-checked sides; the
  // sides go out as the user left them. Yes or No.
  Answer Execute(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight);

  QLabel* Prompt;
  QCheckBox* DeleteLeft;
  QCheckBox* DeleteRight;
  QLabel* LeftItems;
  QLabel* RightItems;
  QFrame* LeftPanel;
  QFrame* RightPanel;
  TVXLogo* DeleteLeftGlyph;
  TVXLogo* DeleteRightGlyph;
  QPushButton* YesBtn;
  QPushButton* NoBtn;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void UpdateState();
  void PanelMouseDown(QCheckBox* box, Qt::MouseButton button, Qt::KeyboardModifiers mods);
  int leftCount_ = 0, rightCount_ = 0;
};

// "Rename File": the old name and the new one, which starts as the old.
class TRenameDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TRenameDlg(const QString& oldName, QWidget* parent = nullptr);
  QLineEdit* OldName;
  QLineEdit* NewName;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Has every Qt prompt ask the file operations' questions with these dialogs.
void InstallFileOpsDialogs();

}  // namespace qv::gui
