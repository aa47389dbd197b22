// The strip beside the viewer's vertical scroll bar: where the differences
// lie in the whole list, each pixel row in the colour of the kind of line most
// rows it stands for have, and the part the list shows framed. A click or a
// drag on it asks for the list to be scrolled there.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "viewer/core/ViewerText.h"

namespace qv::gui {

class TOverviewStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TOverviewStrip(QWidget* parent = nullptr);

  // The list's items: how many, and the stretches of them that do not match.
  void SetItems(int count, std::vector<TKindRun> runs);
  void SetColors(const QColor& similar, const QColor& different, const QColor& missing);
  // The items the list shows, first and count.
  void SetVisibleRange(int first, int count);

  int ItemCount() const { return count_items_; }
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

  // The kind (TLineKind) of an item.
  uint8_t KindOf(int item) const;

  int count_items_ = 0;
  std::vector<TKindRun> runs_;
  std::vector<uint8_t> pixels_;
  QColor similar_, different_, missing_;
  int first_ = 0, count_ = 0;
};

}  // namespace qv::gui
