// The viewer's options command and how the viewer takes new settings.
#include <QScrollBar>

#include "options/gui/ViewerProperties.h"
#include "shell/core/Prompt.h"
#include "shell/gui/GuiProcs.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {

QFont TViewerForm::ListFontOf(const TStoredFont& stored) {
  QFont font = ToQFont(stored);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // Whole-pixel advances, so that a column is the width of a "T" exactly.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

void TViewerForm::SetPropertiesBtnClick() {
  ExecuteViewerProperties(*this);
  ListBox->viewport()->update();
}

QPalette TViewerForm::OptionsPalette() const { return ListBox->palette(); }

QFont TViewerForm::OptionsFont() const { return ListBox->font(); }

void TViewerForm::ApplyOptionsSettings(const TViewerSettings& settings) {
  Settings = settings;
  ApplySettings();
}

void TViewerForm::ApplySettings() {
  ListBox->setFont(ListFontOf(Settings.Font));
  ListBox->doItemsLayout();  // the rows take the new font's height
  ScrollBar->setPageStep(std::max(1, PageStep()));
  Overview->SetColors(ToQColor(Settings.SimilarColor), ToQColor(Settings.DifferentColor),
                      ToQColor(Settings.MissingColor));
  UpdateOverviewRange();
  ListBox->viewport()->update();
  Header->update();

  if (cmp_->MaxRows == Settings.MaxRows) return;
  cmp_->MaxRows = Settings.MaxRows;
  // Only a comparison that the old limit cut, or that the new one would cut,
  // changes; its edits are lost by comparing again.
  const bool changes =
      cmp_->RowLimitReached() || (Settings.MaxRows > 0 && cmp_->RowCount() > Settings.MaxRows);
  if (!changes) return;
  UpdateModified();
  if ((Modified[TSide::Left] || Modified[TSide::Right]) &&
      ShowMessage(MsgKind::Confirmation, "Apply new row limit and lose modifications?",
                  MsgButtons::YesNo) != Answer::Yes)
    return;
  RememberPosition();
  ReloadFiles();
  RestorePosition();
}

}  // namespace qv::gui
