/*
 * Lets the button widgets themselves hold the layout: Layout() reads places and visibility off
 * them, SetLayout() writes them back, and saving and resetting go through these two. Loaded() has
 * to run after the buttons are placed and before other layout calls, since SetLayout() takes the
 * bar's thickness and cross offset from the design captured there. When the side changes,
 * AlignChanged makes TToolbarDock put the bar into another grid cell.
 */
#include "toolbar/gui/ToolbarControl.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>

#include "cli/core/Startup.h"
#include "shell/core/IniFile.h"
#include "shell/core/Switches.h"
#include "toolbar/gui/ToolbarConfig.h"

namespace qv::gui {

TToolbarControl::TToolbarControl(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  ToolbarPopup = new QMenu(this);
  ToolbarPopup->setObjectName(QStringLiteral("ToolbarPopup"));
  ToolbarPopup->addAction(QStringLiteral("Configure Toolbar..."), this, [this] { Configure(); });
}

void TToolbarControl::contextMenuEvent(QContextMenuEvent* e) {
  ToolbarPopup->popup(e->globalPos());  // without blocking, as the window's popups
  e->accept();
}

void TToolbarControl::Configure() {
  TToolbarConfig dialog(this, window());
  // OK and Apply have already changed the bar from inside the dialog, so the reset is the one
  // result left to handle.
  if (dialog.exec() == TToolbarConfig::kResetResult) ResetDefaults();
}

std::vector<QToolButton*> TToolbarControl::Buttons() const {
  std::vector<QToolButton*> out;
  for (QObject* o : children())
    if (auto* b = qobject_cast<QToolButton*>(o)) out.push_back(b);
  return out;
}

std::vector<TBarButton> TToolbarControl::Layout() const {
  const bool h = IsHorizontal(align_);
  std::vector<TBarButton> out;
  for (QToolButton* b : Buttons()) {
    // isVisibleTo: the bar itself may be hidden or not shown yet
    out.push_back({b->objectName().toStdString(), b->width(), b->height(), b->isVisibleTo(this),
                   h ? b->x() : b->y()});
  }
  return out;
}

void TToolbarControl::Loaded() {
  std::vector<TBarButton> layout = Layout();
  int cross = 0;
  // The last visible button decides the offset across the bar; with none visible it stays 0.
  for (QToolButton* b : Buttons())
    if (b->isVisibleTo(this)) cross = IsHorizontal(align_) ? b->y() : b->x();
  const int thickness = IsHorizontal(align_) ? height() : width();
  design_ = CaptureDesign(layout, align_, cross, thickness);
  // A copy, so that align_ still holds the old side when SetLayout compares the two to detect a
  // move.
  int align = align_;
  if (ApplyStoredLayout(ConfigIni(), objectName().toStdString(), layout, align))
    SetLayout(layout, align);
  else SetLayout(layout, align_);  // fixes the bar's thickness
}

void TToolbarControl::SetLayout(const std::vector<TBarButton>& layout, int align) {
  const bool h = IsHorizontal(align);
  const int thick = design_.Thickness(align);
  if (h) {
    // Frees the length that a vertical layout had fixed; without this a bar moved from left to top
    // would stay as narrow as its thickness.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(thick);
  } else {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setFixedWidth(thick);
  }
  for (QToolButton* b : Buttons()) {
    const std::string name = b->objectName().toStdString();
    const TBarButton* place = nullptr;
    // A button with no visible entry is hidden. Should a name occur twice, the later visible entry
    // wins.
    for (const TBarButton& l : layout)
      if (l.Name == name && l.Visible) place = &l;
    b->setVisible(place != nullptr);
    if (!place) continue;
    if (h) b->move(place->Pos, design_.CrossOffset);
    else b->move(design_.CrossOffset, place->Pos);
  }
  const bool moved = align != align_;
  // Set before the signal, because the dock's Place() reads Align() rather than the signal's
  // argument.
  align_ = align;
  if (moved) emit AlignChanged(align_);
}

void TToolbarControl::SaveLayout() {
  TIniFile ini = ConfigIni();
  // The qualified name is needed: inside the class, SaveLayout alone finds the member.
  qv::SaveLayout(ini, objectName().toStdString(), Layout(), align_);
}

void TToolbarControl::ResetDefaults() {
  std::vector<TBarButton> layout = Layout();
  int align = align_;
  ApplyDesign(design_, layout, align);
  SetLayout(layout, align);
  TIniFile ini = ConfigIni();
  // With the section gone, the next Loaded() finds nothing stored and keeps the design.
  EraseLayout(ini, objectName().toStdString());
}

TToolbarDock::TToolbarDock(TToolbarControl* bar, QWidget* body, QWidget* parent)
    : QWidget(parent), bar_(bar), grid_(new QGridLayout(this)) {
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  bar->setParent(this);
  body->setParent(this);
  grid_->addWidget(body, 1, 1);
  // Row 1 and column 1 take the spare space, so the body grows and the bar keeps its thickness.
  grid_->setRowStretch(1, 1);
  grid_->setColumnStretch(1, 1);
  connect(bar, &TToolbarControl::AlignChanged, this, [this] { Place(); });
  Place();
}

void TToolbarDock::Place() {
  // Taken out first, so that the bar does not end up in the grid twice.
  grid_->removeWidget(bar_);
  switch (bar_->Align()) {
    case kAlignBottom: grid_->addWidget(bar_, 2, 0, 1, 3); break;
    case kAlignLeft: grid_->addWidget(bar_, 1, 0); break;
    case kAlignRight: grid_->addWidget(bar_, 1, 2); break;
    // Top and bottom bars span the three columns; left and right bars share row 1 with the body
    // and get its height.
    default: grid_->addWidget(bar_, 0, 0, 1, 3); break;
  }
}

void ApplyFlatButtons(QWidget* container) {
  // Also clears the flag when FlatButtons is off, so it can be called again after the setting
  // changes.
  for (QObject* o : container->children())
    if (auto* b = qobject_cast<QToolButton*>(o)) b->setAutoRaise(FlatButtons);
}

}  // namespace qv::gui
