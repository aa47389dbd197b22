// A toolbar whose buttons, order, gaps and docking side the user can change
// and which keeps that layout in the section of the configuration file named
// after it. Its buttons are its direct QToolButton children, each named by
// its INI key; positions are in the widget's own (96 dpi) pixels, so a
// stored layout looks the same on any screen.
#pragma once

#include <QWidget>
#include <vector>

#include "toolbar/core/ToolbarLayout.h"

class QToolButton;
class QGridLayout;
class QMenu;

namespace qv::gui {

class TToolbarControl : public QWidget {
  Q_OBJECT

 public:
  // `name` is the component name and the section's.
  TToolbarControl(const QString& name, QWidget* parent);

  // Once the designed buttons are placed: captures the design, then lays
  // the bar out from the stored section if it has keys.
  void Loaded();

  int Align() const { return align_; }
  const TBarDesign& Design() const { return design_; }
  std::vector<QToolButton*> Buttons() const;  // in child order
  std::vector<TBarButton> Layout() const;

  // Shows exactly the visible buttons of `layout` at their positions.
  void SetLayout(const std::vector<TBarButton>& layout, int align);
  void SaveLayout();
  // The design again, and no stored section.
  void ResetDefaults();
  // "Toolbar Properties" for this bar; the right button opens a popup with
  // it too.
  void Configure();
  QMenu* ToolbarPopup;

 signals:
  void AlignChanged(int align);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  TBarDesign design_;
  int align_ = kAlignTop;
};

// Holds a window's body with its toolbar docked on the bar's side, and
// moves the bar when its side changes.
class TToolbarDock : public QWidget {
  Q_OBJECT

 public:
  TToolbarDock(TToolbarControl* bar, QWidget* body, QWidget* parent);

 private:
  void Place();
  TToolbarControl* bar_;
  QGridLayout* grid_;
};

// Every QToolButton directly in `container` flat when FlatButtons is on.
void ApplyFlatButtons(QWidget* container);

}  // namespace qv::gui
