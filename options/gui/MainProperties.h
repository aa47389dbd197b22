// The folder window's options dialog ("Main Window Options") and its small
// "Install New Plugin" form.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include <string>

#include "mainwin/core/RowStyle.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qv::gui {

class TColorCombo;

// What the dialog shows of the folder window's look and hands back.
struct TMainWindowLook {
  bool ShowArchive = false;
  bool ColorSpots = true;
  QFont ListFont;
  TFolderColors Colors;
  QColor Background;  // the list's, behind the colour samples; only shown
};

// The folder window as its options dialog sees it: the dialog reads the look
// when it opens and hands the user's choice back on OK and Apply, and the
// window shows it.
class IMainOptionsWindow {
 public:
  virtual ~IMainOptionsWindow() = default;
  virtual QWidget* OptionsOwner() = 0;
  virtual TMainWindowLook OptionsLook() const = 0;
  // `compareAgain`: a setting that changes the rows was changed.
  virtual void ApplyOptionsLook(const TMainWindowLook& look, bool compareAgain) = 0;
};

// Asks for the name of a plug-in's library.
class TNewPlugin : public QDialog {
  Q_OBJECT
 public:
  explicit TNewPlugin(QWidget* parent = nullptr);
  QLineEdit* NameEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The plug-in name typed in the install form: cut where ".so" begins
// (ignoring case); the rest keeps its case.
std::string PluginNameOf(const std::string& typed);
// The extensions edit's text as stored: lower case, "," a blank, "." removed.
std::string PluginExtensionsOf(const std::string& typed);

class TMainProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TMainProperties(IMainOptionsWindow& window, QWidget* parent = nullptr);

  QTabWidget* Pages;
  // General
  QCheckBox* AutoPick;
  QCheckBox* ShowHidden;
  QCheckBox* ShowFolders;
  QCheckBox* ShowArchive;
  QCheckBox* DisableCutoff;
  QCheckBox* ConfirmCopy;
  QCheckBox* ConfirmView;
  // Rules
  QListWidget* RulesList;
  QPushButton* NewRulesBtn;
  QPushButton* EditRulesBtn;
  QPushButton* DeleteRulesBtn;
  // Appearance: matching, newer, older, older than the cutoff, single side
  TColorCombo* ComboBox[5];
  QPushButton* FontBtn;
  QLabel* Swatch;
  QCheckBox* ColorSpots;
  QCheckBox* FlatButtons;
  // Report
  QPushButton* ReportFont1Btn;
  std::string ReportFont;  // the dialog's copy of the report font string
  // Plugins
  QListWidget* InstalledPlugins;
  QLabel* PluginName;
  QLabel* PluginInfo;
  QLineEdit* FileTypesEdit;
  QPushButton* InstallBtn;
  QPushButton* RemoveBtn;
  // Open With
  QPlainTextEdit* ExternalAppsEdit;

  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* ApplyBtn;

  // Stores the settings and has the window show them; false (the message
  // shown, the dialog left as it is) when the configuration file refused.
  bool Apply();

 protected:
  bool event(QEvent* e) override;
  // The font dialog, with the printer's fonts too for the report font. Tests
  // answer it instead.
  virtual bool ChooseFont(QFont& font, bool printerFonts);
  // The rules dialog on the set `name`, whose stored value is `value`; on OK
  // the dialog has stored it itself and `value` is the new one.
  virtual bool EditRules(const std::string& name, std::string& value);
  // The "Name for Rules" form: the new name and the set to copy from.
  virtual bool AskNewRules(std::string& name, std::string& copyFrom);
  // The "Install New Plugin" form.
  virtual bool AskPluginName(std::string& typed);

 private:
  void FormShow();
  void UpdateRulesButtons();
  void NewRulesClick();
  void EditRulesClick();
  void DeleteRulesClick();
  void PluginSelected();
  void FileTypesEdited();
  void InstallClick();
  void RemoveClick();
  void FontClick();
  void ReportFontClick();

  IMainOptionsWindow& window_;
};

// Opens the dialog on the window (its "Options" button and menu item).
void ExecuteMainProperties(IMainOptionsWindow& window);

}  // namespace qv::gui
