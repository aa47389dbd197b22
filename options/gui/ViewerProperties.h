// The file viewer's options dialog ("Viewer Options"): its colours and font,
// the look of missing text, how Find Next Difference marks a difference, the
// row limit and the differences report's layout and fonts. It starts from
// the viewer's values and hands its choice back to the viewer; the viewer
// writes them to the configuration file when it closes.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QListWidget>
#include <QPalette>

#include <cstdint>
#include <string>

#include "viewer/core/ViewerSettings.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qv::gui {

class TColorCombo;
class TNumericEdit;
class TViewerProperties;

// The viewer as its options dialog sees it: the dialog starts from the
// viewer's settings and hands the user's choice back on OK and Apply, and the
// viewer shows it.
class IViewerOptionsWindow {
 public:
  virtual ~IViewerOptionsWindow() = default;
  virtual QWidget* OptionsOwner() = 0;
  virtual const TViewerSettings& OptionsSettings() const = 0;
  // The list's palette and font, for the sample.
  virtual QPalette OptionsPalette() const = 0;
  virtual QFont OptionsFont() const = 0;
  virtual void ApplyOptionsSettings(const TViewerSettings& settings) = 0;
};

// The sample of the viewer's display: four rows drawn in the colours, font
// and missing-text look the dialog shows now.
class TSwatchList : public QListWidget {
  Q_OBJECT
 public:
  TSwatchList(TViewerProperties& dialog, QWidget* parent);
  // The rows' height follows the font: its height in pixels + 4.
  void FitRows();

 private:
  TViewerProperties& dialog_;
};

class TViewerProperties : public QDialog {
  Q_OBJECT
 public:
  explicit TViewerProperties(IViewerOptionsWindow& viewer, QWidget* parent = nullptr);

  QTabWidget* Pages;
  // Appearance
  TColorCombo* ComboBox5;  // matching text
  TColorCombo* ComboBox6;  // similar text
  TColorCombo* ComboBox7;  // different text
  QRadioButton* BlankOption;
  QRadioButton* CrosshatchOption;
  QRadioButton* ColorOption;
  QPushButton* SelectColorBtn;
  TSwatchList* Swatch;
  QPushButton* Font2;
  QCheckBox* HorizLinesOption;
  QButtonGroup* SelectionStyle;  // ids 0 position only, 1 normal selection
  QCheckBox* FirstDifference;    // a pair that differs opens at its first difference
  TNumericEdit* MaxRowsEdit;
  // Report
  QPushButton* ReportFont1Btn;
  QPushButton* ReportFont2Btn;
  QCheckBox* SideBySide;
  QCheckBox* IncludeLineNumbers;

  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* ApplyBtn;

  // The dialog's copies: the missing-text colour and the report fonts.
  uint32_t MissingColor = 0;
  std::string ReportFont1, ReportFont2;

  // Hands the values to the viewer, which shows them.
  void Apply();
  // Enables "Select Color..." by its option and repaints the sample.
  void UpdateControls();
  // Paints one row of the sample (0 to 3).
  void SwatchDrawItem(QPainter& p, const QRect& rect, int row, bool selected) const;
  // The phrases of the sample's similar row.
  static const char* const kSimilarLeft;
  static const char* const kSimilarRight;

 protected:
  bool event(QEvent* e) override;
  // The font and colour dialogs; tests answer them instead.
  virtual bool ChooseFont(QFont& font, bool printerFonts);
  virtual bool ChooseColor(QColor& color);

 private:
  void FormShow();
  void SelectColorClick();
  void FontClick();
  void ReportFontClick(std::string& stored);

  IViewerOptionsWindow& viewer_;
};

// The viewer's "Options" command: the dialog on the viewer's values.
void ExecuteViewerProperties(IViewerOptionsWindow& viewer);

}  // namespace qv::gui
