#include "viewer/gui/OverviewStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>

#include "text/core/LineMatch.h"

namespace qv::gui {

TOverviewStrip::TOverviewStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OverviewStrip"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Where the differences are; click to go there"));
}

QSize TOverviewStrip::sizeHint() const { return {14, 100}; }

void TOverviewStrip::SetItems(int count, std::vector<TKindRun> runs) {
  count_items_ = count;
  runs_ = std::move(runs);
  Summarise();
  update();
}

uint8_t TOverviewStrip::KindOf(int item) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), item,
                             [](int i, const TKindRun& r) { return i < r.First; });
  if (it == runs_.begin()) return lkMatch;
  --it;
  return item < it->First + it->Count ? it->Kind : static_cast<uint8_t>(lkMatch);
}

void TOverviewStrip::SetColors(const QColor& similar, const QColor& different, const QColor& missing) {
  similar_ = similar;
  different_ = different;
  missing_ = missing;
  // No new summary is needed, as pixels_ holds kinds and not colours.
  update();
}

void TOverviewStrip::SetVisibleRange(int first, int count) {
  if (first == first_ && count == count_) return;
  first_ = first;
  count_ = count;
  update();
}

// Rounds up where YOfItem rounds down. With 100 items on 40 pixel rows, row 1 gives item 3, and
// YOfItem puts item 3 on row 1 but item 2 on row 0. Rounding up can pass the end, hence the limit
// of n - 1.
int TOverviewStrip::ItemAt(int y) const {
  const int n = ItemCount();
  const int h = height();
  if (n == 0 || h <= 0) return -1;
  // A drag that leaves the strip above or below keeps pointing at its first or last pixel row.
  y = std::clamp(y, 0, h - 1);
  // The first item drawn on that pixel row.
  return static_cast<int>(std::min<int64_t>(n - 1, (static_cast<int64_t>(y) * n + h - 1) / h));
}

int TOverviewStrip::YOfItem(int item) const {
  const int n = ItemCount();
  if (n == 0) return 0;
  // Items below n land below height(), so Summarise can index with the result; n itself gives
  // height(), the end the frame needs.
  return static_cast<int>(static_cast<int64_t>(item) * height() / n);
}

void TOverviewStrip::Summarise() {
  const int h = std::max(0, height());
  pixels_.assign(static_cast<size_t>(h), lkMatch);
  const int n = ItemCount();
  if (n == 0 || h == 0) return;
  std::vector<std::array<int32_t, 5>> counts(static_cast<size_t>(h));
  // The first item on pixel row y (n for y == h): the items go down the
  // strip evenly, as YOfItem puts them.
  auto firstOn = [&](int y) { return static_cast<int>((static_cast<int64_t>(y) * n + h - 1) / h); };
  // Only the stretches that differ are counted, each pixel row they cover at once.
  for (const TKindRun& r : runs_) {
    const int end = std::min(n, r.First + r.Count);
    for (int y = YOfItem(r.First); y < h && firstOn(y) < end; ++y)
      counts[static_cast<size_t>(y)][std::min<uint8_t>(r.Kind, 4)] +=
          std::min(end, firstOn(y + 1)) - std::max(r.First, firstOn(y));
  }
  for (int y = 0; y < h; ++y) {
    std::array<int32_t, 5>& count = counts[static_cast<size_t>(y)];
    count[0] = firstOn(y + 1) - firstOn(y) - (count[1] + count[2] + count[3] + count[4]);
    // With fewer items than pixel rows, a row no item falls on shows the next item.
    if (count[0] + count[1] + count[2] + count[3] + count[4] == 0)
      ++count[std::min<uint8_t>(KindOf(ItemAt(y)), 4)];
    // The kind most of the differing rows have; a different line before a
    // missing one before a similar one when they tie.
    uint8_t best = lkMatch;
    for (uint8_t k : {lkDifferent, lkLeftOnly, lkRightOnly, lkSimilar})
      if (count[k] > (best == lkMatch ? 0 : count[best])) best = k;
    pixels_[static_cast<size_t>(y)] = best;
  }
}

void TOverviewStrip::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Summarise();
}

void TOverviewStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  const int w = width();
  for (int y = 0; y < static_cast<int>(pixels_.size()); ++y) {
    const uint8_t k = pixels_[static_cast<size_t>(y)];
    if (k == lkMatch) continue;
    const QColor& c = k == lkSimilar ? similar_ : k == lkDifferent ? different_ : missing_;
    // Runs of one colour are filled at once.
    int end = y + 1;
    while (end < static_cast<int>(pixels_.size()) && pixels_[static_cast<size_t>(end)] == k) ++end;
    p.fillRect(QRect(1, y, w - 2, end - y), c);
    y = end - 1;
  }
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, 0, 0, height() - 1);
  if (ItemCount() > 0 && count_ > 0) {
    const int top = YOfItem(first_);
    // The frame ends just above the first item no longer shown, but stays visible for a tiny
    // range. With 1000 items on 200 pixel rows, items 100 to 149 are framed from 20 to 29.
    const int bottom = std::max(top + 2, YOfItem(std::min(ItemCount(), first_ + count_)) - 1);
    p.setPen(palette().color(QPalette::Text));
    p.drawRect(0, top, w - 1, std::min(bottom, height() - 1) - top);
  }
}

void TOverviewStrip::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (int item = ItemAt(e->position().toPoint().y()); item >= 0) emit ItemClicked(item);
}

void TOverviewStrip::mouseMoveEvent(QMouseEvent* e) {
  // Move events carry no button of their own, so the held buttons are tested instead.
  if (!(e->buttons() & Qt::LeftButton)) return;
  if (int item = ItemAt(e->position().toPoint().y()); item >= 0) emit ItemClicked(item);
}

}  // namespace qv::gui
