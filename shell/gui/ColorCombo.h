// A drop-down of the 16 palette colours, each item a sample text written in
// its colour on the list's background, as every colour choice of the program
// shows them.
#pragma once

#include <QColor>
#include <QComboBox>

#include <cstdint>

namespace qv::gui {

class TColorCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorCombo(QWidget* parent = nullptr);

  // The background the samples are drawn on (the list's that uses the colour).
  void SetBackground(const QColor& c);
  QColor Background() const { return background_; }

  // Selects the palette entry of `bgr`; a colour outside the palette selects
  // nothing and is remembered, so Color() keeps it.
  void SetColor(uint32_t bgr);
  // The selected palette colour, or the colour last set when none is selected.
  uint32_t Color() const;

  // What every item shows.
  static QString SampleText();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor background_ = Qt::white;
  uint32_t kept_ = 0;
};

}  // namespace qv::gui
