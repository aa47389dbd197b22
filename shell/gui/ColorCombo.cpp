/*
 * Draws each palette entry as the same sample word in its own colour, over a background the owner
 * sets. Row numbers double as indexes into ColorPalette, and PaintSample serves both the popup's
 * delegate and the closed field, so the two look alike. SetColor and Color translate between
 * stored values and rows.
 */
#include "shell/gui/ColorCombo.h"

#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "shell/core/QVProcs.h"
#include "shell/gui/GuiProcs.h"

namespace qv::gui {

namespace {

// The fill comes before the index test, so an index of -1 (nothing selected) still gives a plain
// background without text.
void PaintSample(QPainter& p, const QRect& r, const QColor& background, int index, const QFont& font) {
  p.fillRect(r, background);
  if (index < 0 || index >= static_cast<int>(ColorPalette.size())) return;
  p.setFont(font);
  p.setPen(ToQColor(ColorPalette[static_cast<size_t>(index)]));
  p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, TColorCombo::SampleText());
}

class TSampleDelegate : public QStyledItemDelegate {
 public:
  explicit TSampleDelegate(TColorCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    PaintSample(*p, option.rect, combo_->Background(), index.row(), option.font);
    if (option.state & QStyle::State_Selected) {
      p->setPen(option.palette.highlight().color());
      // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
      // hence the -1s.
      p->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFontMetrics fm(option.font);
    return {fm.horizontalAdvance(TColorCombo::SampleText()) + 6, fm.height() + 4};
  }

 private:
  TColorCombo* combo_;
};

}  // namespace

TColorCombo::TColorCombo(QWidget* parent) : QComboBox(parent) {
  for (int i = 0; i < static_cast<int>(ColorPalette.size()); ++i) addItem(QString::number(i));
  setMaxVisibleItems(20);
  setItemDelegate(new TSampleDelegate(this));
}

QString TColorCombo::SampleText() { return QStringLiteral("quorva"); }

void TColorCombo::SetBackground(const QColor& c) {
  background_ = c;
  update();
}

void TColorCombo::SetColor(uint32_t bgr) {
  kept_ = bgr;
  // 0x0000FF is entry 9 and selects row 9; 0x123456 matches no entry, so the index becomes -1 and
  // Color() answers from kept_.
  setCurrentIndex(PaletteIndexOf(bgr));
}

uint32_t TColorCombo::Color() const {
  const int i = currentIndex();
  return i >= 0 && i < static_cast<int>(ColorPalette.size()) ? ColorPalette[static_cast<size_t>(i)]
                                                             : kept_;
}

void TColorCombo::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  PaintSample(p, field, background_, currentIndex(), font());
}

}  // namespace qv::gui
