// "Session Settings": the dialog in which the user picks the session to
// compare, edits it, and saves, renames, creates or deletes sessions. It edits
// a private copy and hands it to CurrentSession only on OK (or Use Untitled).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "session/core/Session.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qv::gui {

class TSessionSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TSessionSettings(QWidget* parent = nullptr);

  TSession EditSession;   // the session shown
  bool Loading = false;   // controls are being filled: their change events are ignored
  bool Modified = false;  // a control differs from EditSession

  QComboBox* SessionChoices;
  QPushButton* NewBtn;
  QPushButton* DeleteBtn;
  QLineEdit* LeftPathEdit;
  QPushButton* Browse1;
  QLineEdit* RightPathEdit;
  QPushButton* Browse2;
  // 0 folder, 1 snapshot file, for each side.
  QComboBox* LeftKind;
  QComboBox* RightKind;
  QPlainTextEdit* Filters;
  QPushButton* AllFilesBtn;
  QComboBox* RulesPick;
  QLineEdit* LeftTimeZoneEdit;
  QLineEdit* RightTimeZoneEdit;
  // The initial display filter, Tags 0 to 7; exactly one is down.
  QToolButton* ShowAnyBtn;
  QToolButton* ShowMismatchesBtn;
  QToolButton* ShowMatchesBtn;
  QToolButton* ShowDoublesBtn;
  QToolButton* ShowMismatchedDoublesBtn;
  QToolButton* ShowSinglesBtn;
  QToolButton* ShowOlderBtn;
  QToolButton* ShowNewerBtn;
  QToolButton* ExpandBtn;
  QToolButton* BackupBtn;
  QCheckBox* GitIgnoreCheck;
  QPushButton* SaveBtn;
  QPushButton* SaveAsBtn;
  QPushButton* UseBtn;
  QPushButton* DiscardBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QCheckBox* SessionsOnStartup;

  // Fills the controls from EditSession; the edits are dropped.
  void ShowSession();
  // Copies the controls into EditSession.
  void ApplyEdits();
  void UpdateButtons();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void ControlChanged();
  void SessionChoicesPicked(int index);
  void BrowseClick(TSide side);
  void AllFilesBtnClick();
  void SaveBtnClick();
  void SaveAsBtnClick();
  void UseBtnClick();
  void OKBtnClick();
  void DiscardBtnClick();
  void NewBtnClick();
  void DeleteBtnClick();

 private:
  void FormShow();
  void FillSessionChoices(int select);
  QToolButton* SpeedButton(const char* name, const char* hint);

  QButtonGroup* filterGroup_;
  std::vector<QToolButton*> speedButtons_;
  std::vector<std::string> names_;       // the items of SessionChoices, as stored
  std::vector<std::string> rulesNames_;  // the items of RulesPick
  // What the controls were filled with, so that an untouched text keeps its
  // exact bytes even where they are not valid UTF-8.
  std::string shownLeft_, shownRight_;
  std::vector<std::string> shownFilters_;
};

// "Save Session": the name of Save As.
class TSaveSession : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveSession(const std::vector<std::string>& names, QWidget* parent = nullptr);

  QComboBox* SessionNameEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

}  // namespace qv::gui
