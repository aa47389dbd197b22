// "File Comparison Rules": the dialog that edits one named rules set (its
// folder criteria and its text rules) on five pages, and "Name for Rules",
// the small form that asks for a new set's name.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <cstdint>
#include <string>

#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv::gui {

// The decimal value of `text` (0 when it is not a number), raised to `low`
// and lowered to `high`. A run of digits too long for any integer counts as
// above `high`.
int64_t ClampNumber(const QString& text, int64_t low, int64_t high);

// One line of the weights memo: the value of its leading digits (0 when it
// starts with something else), and what follows its first "/" (the whole line
// when it has none).
TLineWeight ParseWeightLine(const QString& line);

// The stored value of a rules set: criteria, ";", text rules.
std::string StoredRulesValue(const TFolderCompareRules& criteria, const TRulesObject& rules);

// A name typed for a new rules set as it can be stored: "/", ";" and "="
// would split the stored key, so each becomes "_".
std::string StorableRulesName(std::string name);

// An edit for a number: it takes digits and backspace only; any other
// character beeps and is dropped.
class TNumericEdit : public QLineEdit {
 public:
  explicit TNumericEdit(QWidget* parent = nullptr);
  int Beeps = 0;  // characters refused so far

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TRulesProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TRulesProperties(QWidget* parent = nullptr);

  // Set by the caller before showing: the configuration file that OK writes
  // and the objects that OK changes.
  std::string IniFileName;
  TFolderCompareRules* Criteria = nullptr;
  TRulesObject* Rules = nullptr;

  QTabWidget* Notebook;
  // Criteria
  QCheckBox* CheckTimestamp;
  QCheckBox* UseTimeTolerance;
  QCheckBox* CheckSize;
  QCheckBox* CheckExtension;
  QCheckBox* CheckArchive;
  QCheckBox* CheckSystem;
  QCheckBox* CheckHidden;
  QCheckBox* CheckReadonly;
  QCheckBox* CheckContents;
  QRadioButton* UseBinaryCompare;
  QRadioButton* UseCRCCompare;
  QCheckBox* UseTextBasedQC;
  // Text Sync
  TNumericEdit* TabStopEdit;
  TNumericEdit* MinMatchEdit;
  TNumericEdit* ToleranceEdit;
  QCheckBox* SuppressRecursion;
  QCheckBox* IgnoreMinorDiff;
  // Define Minor
  QCheckBox* IgnoreCase;
  QCheckBox* IgnoreLeadingWS;
  QCheckBox* IgnoreTrailingWS;
  QCheckBox* IgnoreEmbeddedWS;
  QCheckBox* SlashStarComments;
  QCheckBox* ParenStarComments;
  QCheckBox* CurlyBraceComments;
  QCheckBox* TokenComments;
  QLineEdit* CommentToken;
  QCheckBox* FortranComments;
  QCheckBox* LiteralsInQuotes;
  QCheckBox* LiteralsInDblQuotes;
  // Line Weights
  QPlainTextEdit* EditWeights;
  // Miscellaneous
  QRadioButton* ConsistentTerm;
  QRadioButton* FlexibleTerm;
  TNumericEdit* StartColEdit;
  TNumericEdit* StopColEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // Fills the controls from the objects, on the first page.
  void FormShow();
  void UpdateEnabled();
  // Builds the objects from the controls and writes the stored value. False,
  // with the reason shown and nothing changed, when a weight line cannot be
  // stored or the file refuses the write.
  bool StoreRules();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The texts FormShow put into the edits that cannot show every stored value.
  QString shownTabWidth_, shownToken_;
};

class TNewRules : public QDialog {
  Q_OBJECT
 public:
  explicit TNewRules(QWidget* parent = nullptr);
  QLineEdit* NameEdit;
  QComboBox* ExistingRules;  // "Copy from:"
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace qv::gui
