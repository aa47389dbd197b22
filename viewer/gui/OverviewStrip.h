// The strip beside the viewer's vertical scroll bar: where the differences
// lie in the whole list, each pixel row in the colour of the kind of line most
// rows it stands for have, and the part the list shows framed. A click or a
// drag on it asks for the list to be scrolled there.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace qv::gui {

class TOverviewStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TOverviewStrip(QWidget* parent = nullptr);

  // The kinds (TLineKind) of the list's items in order.
  void SetKinds(std::vector<uint8_t> kinds);
  void SetColors(const QColor& similar, const QColor& different, const QColor& missing);
  // The items the list shows, first and count.
  void SetVisibleRange(int first, int count);

  int ItemCount() const { return static_cast<int>(kinds_.size()); }
  // The item a pixel row stands for (its first), and the pixel row of an item.
  int ItemAt(int y) const;
  int YOfItem(int item) const;

  QSize sizeHint() const override;

 signals:
  // The user pointed at `item`.
  void ItemClicked(int item);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  // One summary kind per pixel row (0 where every row matches), worked out
  // once per change of the kinds or of the height.
  void Summarise();

  std::vector<uint8_t> kinds_;
  std::vector<uint8_t> pixels_;
  QColor similar_, different_, missing_;
  int first_ = 0, count_ = 0;
};

}  // namespace qv::gui
