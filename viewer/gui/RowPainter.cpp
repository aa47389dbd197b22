#include "viewer/gui/RowPainter.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <string>

#include "platform/CharWidth.h"
#include "shell/gui/GuiProcs.h"
#include "viewer/core/ViewerText.h"

namespace qv::gui {

namespace {

// The glyph that stands for the placeholder character.
constexpr char32_t kPlaceholderGlyph = 0x25AF;

}  // namespace

int PaintViewerRow(QPainter& painter, const QRect& rect, const TRowStyle& style,
                   const TPaintedRow& row) {
  QPainter* p = &painter;
  const TLineKind k = row.Kind;
  const TLineEdit e = row.Edit;
  const QPalette& pal = style.Palette;
  const int m = rect.left() + rect.width() / 2 + style.DividerOffset;
  const uint32_t s = style.StartCol, t = style.StopCol;
  const bool limited = t >= s && t > 0;
  const int cw = style.CharWidth;
  const int scrollCol = style.ScrollCol;
  int widest = 0;

  p->save();
  const QColor background = pal.color(QPalette::Base);
  p->fillRect(rect, row.Selected ? pal.color(QPalette::Highlight) : background);

  const char* leftText = e == leToLeft ? row.RightText : row.LeftText;
  const char* rightText = e == leToRight ? row.LeftText : row.RightText;
  auto fillMissing = [&](QRect r) {
    if (style.MissingStyle == TMissingStyle::Hatched) {
      QColor c = pal.color(QPalette::Window);
      p->fillRect(r,
                  QBrush(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()), Qt::DiagCrossPattern));
    } else if (style.MissingStyle == TMissingStyle::Filled) {
      p->fillRect(r, style.MissingColor);
    }
  };
  if (!leftText) fillMissing(QRect(QPoint(rect.left(), rect.top()), QPoint(m, rect.bottom())));
  if (!rightText) fillMissing(QRect(QPoint(m, rect.top()), rect.bottomRight()));

  const QColor guide = (background == pal.color(QPalette::Window) || background == QColor(Qt::white))
                           ? QColor(0xC0, 0xC0, 0xC0)
                           : QColor(0x80, 0x80, 0x80);
  p->setPen(guide);
  if (row.SectionStart && style.SectionLines)
    p->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  if (scrollCol < static_cast<int>(s) - 1) {
    int x = cw * (static_cast<int>(s) - scrollCol - 1) + 5;
    p->drawLine(rect.left() + x, rect.top(), rect.left() + x, rect.bottom());
    p->drawLine(m + x, rect.top(), m + x, rect.bottom());
  }
  if (limited) {
    int x = cw * (static_cast<int>(t) - scrollCol) + 5;
    if (rect.left() + x < m) p->drawLine(rect.left() + x, rect.top(), rect.left() + x, rect.bottom());
    p->drawLine(m + x, rect.top(), m + x, rect.bottom());
  }
  if (row.Focused && !row.Selected) {
    p->setPen(pal.color(QPalette::Highlight));
    p->drawLine(rect.left(), rect.top() + 1, rect.right(), rect.top() + 1);
    p->drawLine(rect.left(), rect.bottom() - 1, rect.right(), rect.bottom() - 1);
  }

  const QColor& different = style.DifferentColor;
  const QColor rowColor = k == lkMatch                            ? style.TextColor
                          : (k == lkLeftOnly || k == lkRightOnly) ? different
                                                                  : style.SimilarColor;
  // The middle is found between the row's own lines; a half that shows the
  // other side's copied line draws it in one colour, the other half keeps it.
  TMiddleBytes middle;
  if (k == lkSimilar || k == lkDifferent)
    middle = DifferingMiddleOfLines(row.LeftText, row.RightText, s, t, style.TabWidth);

  auto drawSide = [&](TSide side, const char* line, int x0, int x1) {
    TSideLayoutParams lp;
    lp.TabWidth = style.TabWidth;
    lp.StartCol = s;
    lp.StopCol = t;
    lp.ShowWhitespace = style.ShowWhitespace;
    lp.ScrollCol = scrollCol;
    // Only the columns the half shows are laid out, with a few more for a
    // glyph that reaches past its column; a long line costs no more.
    lp.ShowColumns = std::max(0, x1 - x0) / cw + 3;
    const bool copied = e == (side == TSide::Left ? leToLeft : leToRight);
    if (middle.LeftStart >= 0 && !copied) {
      lp.MiddleStart = side == TSide::Left ? middle.LeftStart : middle.RightStart;
      lp.MiddleStop = side == TSide::Left ? middle.LeftStop : middle.RightStop;
    }
    TSideLayout layout = LayoutSideText(line, lp);
    widest = std::max(widest, layout.Columns);
    QColor fixed;
    bool strike = false;
    const bool linked = side == TSide::Left ? row.LeftLinked : row.RightLinked;
    if (linked) fixed = QColor(0, 255, 0);
    else if (row.Selected) fixed = pal.color(QPalette::HighlightedText);
    else if (e == (side == TSide::Left ? leDelLeft : leDelRight))
      fixed = QColor(0x80, 0x80, 0x80), strike = true;
    else if (e == (side == TSide::Left ? leToLeft : leToRight)) fixed = QColor(0, 0x80, 0x80);
    // Every character must start its own column, cw pixels apart, as the
    // columns were counted; text laid out by the font would drift where its
    // advance is not exactly cw (a fraction of a pixel more per letter).
    // Hinted fully, a fixed-pitch font's ASCII letters advance by whole
    // pixels and are drawn in runs; any other letter (or any letter of a
    // font whose letters are not all cw wide) is put in its column alone.
    QFont f = style.Font;
    f.setHintingPreference(QFont::PreferFullHinting);
    p->setFont(f);
    p->setClipRect(QRect(QPoint(x0, rect.top()), QPoint(x1, rect.bottom())));
    const QFontMetricsF fm(f);
    const qreal advance = fm.horizontalAdvance(QLatin1Char('T'));
    const bool evenAscii = advance == cw && fm.horizontalAdvance(QLatin1Char('i')) == advance &&
                           fm.horizontalAdvance(QLatin1Char('W')) == advance;
    const int baseline = rect.top() + 1 + QFontMetrics(f).ascent() + 1;
    // A character is put at the start of its columns (a wide one takes two),
    // with the combining marks after it, which take none.
    auto drawRun = [&](int column, const std::u32string& text) {
      auto inRun = [&](char32_t c) { return evenAscii && c < 0x80 && c != kPlaceholder; };
      size_t i = 0;
      while (i < text.size()) {
        size_t j = i + 1;
        int width = CodeColumns(text[i]);
        if (inRun(text[i]))
          while (j < text.size() && inRun(text[j])) ++j, ++width;
        while (j < text.size() && platform::JoinsPrevious(text[j])) ++j;
        std::u32string piece = text.substr(i, j - i);
        for (char32_t& c : piece)
          if (c == kPlaceholder) c = kPlaceholderGlyph;
        p->drawText(x0 + column * cw, baseline,
                    QString::fromUcs4(piece.data(), static_cast<qsizetype>(piece.size())));
        column += width;
        i = j;
      }
    };
    for (const TTextSegment& seg : layout.Segments) {
      QColor c = fixed;
      if (!c.isValid())
        c = seg.Segment == TSegmentKind::BeforeStart || seg.Segment == TSegmentKind::PastStop
                ? QColor(0x80, 0x80, 0x80)
            : seg.Segment == TSegmentKind::Middle || seg.Stray ? different
                                                               : rowColor;
      // Status and fixed colours are made readable on a dark list; the
      // font's colour, selected text and the lime of a link stay as they are.
      if (!row.Selected && !linked && c != style.TextColor) c = StatusColorOn(c, background);
      p->setPen(c);
      if (seg.Stray) {
        // A byte that is not UTF-8: its hex digits in a box, so that it is
        // never taken for the letter of the same number.
        const int x = x0 + seg.Column * cw;
        p->drawRect(x, rect.top() + 1, kStrayColumns * cw - 1, rect.height() - 3);
      }
      drawRun(seg.Column, seg.Text);
      if (strike) {
        // One line through the run, its blanks included.
        const int y = baseline - QFontMetrics(f).strikeOutPos();
        p->drawLine(x0 + seg.Column * cw, y, x0 + (seg.Column + seg.Width) * cw - 1, y);
      }
    }
    p->setClipping(false);
  };
  drawSide(TSide::Left, leftText, rect.left() + 6, m - 1);
  drawSide(TSide::Right, rightText, m + 6, rect.right());

  const int bottom = row.Last ? style.ListHeight : rect.bottom();
  auto vline = [&](int x, QPalette::ColorRole role) {
    p->setPen(pal.color(role));
    p->drawLine(x, rect.top(), x, bottom);
  };
  vline(m - 3, QPalette::Button);
  vline(m - 2, QPalette::Light);
  vline(m - 1, QPalette::Button);
  vline(m, QPalette::Button);
  vline(m + 1, QPalette::Dark);
  p->setPen(pal.color(QPalette::Shadow));
  p->drawLine(m + 2, rect.top(), m + 2, bottom);
  if (e == leToRight || e == leToLeft) {
    const QPixmap& glyph = e == leToRight ? style.CopyRightMark : style.CopyLeftMark;
    p->drawPixmap(m - 4, rect.bottom() - 4 - glyph.height() + 1, glyph);
  }
  if (row.CurrentDifference) {
    // Bars in the margins at both ends, so the row keeps its colours; on a
    // selected row in the colour of selected text, else in the selection's.
    const QColor bar = pal.color(row.Selected ? QPalette::HighlightedText : QPalette::Highlight);
    p->fillRect(QRect(rect.left(), rect.top(), kCurrentMarkWidth, rect.height()), bar);
    p->fillRect(
        QRect(rect.right() - kCurrentMarkWidth + 1, rect.top(), kCurrentMarkWidth, rect.height()), bar);
  }
  p->restore();
  return widest;
}

QPixmap CopyMarkGlyph(bool toRight) {
  // 9 x 9: a black arrow on a white ground; the bottom-left pixel stays
  // white, the colour that is left out when the mark is drawn.
  QImage img(9, 9, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  p.drawLine(1, 4, 7, 4);
  p.drawLine(1, 3, 7, 3);
  QPolygon head;
  if (toRight) head << QPoint(5, 0) << QPoint(8, 3) << QPoint(8, 4) << QPoint(5, 7);
  else head << QPoint(3, 0) << QPoint(0, 3) << QPoint(0, 4) << QPoint(3, 7);
  p.drawPolygon(head);
  p.end();
  const QRgb transparent = img.pixel(0, img.height() - 1);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == transparent) img.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(img);
}
}  // namespace qv::gui
