#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "viewer/gui/RowPainter.h"

namespace qv::gui {
namespace {

TRowStyle TestStyle() {
  TRowStyle style;
  style.Palette = QApplication::palette();
  style.Font = QFont(QStringLiteral("Courier New"), 9);
  style.Font.setStyleHint(QFont::TypeWriter);
  style.Font.setFixedPitch(true);
  style.Font.setStyleStrategy(QFont::NoAntialias);
  style.CharWidth = std::max(1, QFontMetrics(style.Font).horizontalAdvance(QLatin1Char('T')));
  style.TextColor = Qt::black;
  style.SimilarColor = QColor(255, 0, 0);
  style.DifferentColor = QColor(0, 0, 255);
  style.MissingColor = QColor(200, 200, 0);
  style.ListHeight = 20;
  return style;
}

TPaintedRow Row(const char* l, const char* r, TLineKind kind) {
  TPaintedRow p;
  p.LeftText = l;
  p.RightText = r;
  p.Kind = kind;
  return p;
}

QImage Paint(const TRowStyle& style, const TPaintedRow& row, int* widest = nullptr) {
  QImage img(600, 20, QImage::Format_RGB32);
  img.fill(style.Palette.color(QPalette::Base));
  QPainter p(&img);
  const int w = PaintViewerRow(p, QRect(0, 0, 600, 18), style, row);
  if (widest) *widest = w;
  return img;
}

// Pixels of `colour` in the columns [x0, x1] of the row.
int Count(const QImage& img, int x0, int x1, const QColor& colour) {
  int n = 0;
  for (int x = x0; x <= x1; ++x)
    for (int y = 0; y < 18; ++y) n += img.pixelColor(x, y) == colour;
  return n;
}

// A row painted from plain values alone, into a picture of its own.
TEST(RowPainter, PaintsARowFromItsValuesAndAnswersTheWiderHalf) {
  TRowStyle style;
  style.Palette = QApplication::palette();
  style.Font = QFont(QStringLiteral("Courier New"), 9);
  style.Font.setStyleHint(QFont::TypeWriter);
  style.Font.setFixedPitch(true);
  style.CharWidth = std::max(1, QFontMetrics(style.Font).horizontalAdvance(QLatin1Char('T')));
  style.TextColor = Qt::black;
  style.SimilarColor = QColor(255, 0, 0);
  style.DifferentColor = QColor(0, 0, 255);
  style.MissingColor = QColor(200, 200, 0);
  style.ListHeight = 20;
  style.CopyRightMark = CopyMarkGlyph(true);
  style.CopyLeftMark = CopyMarkGlyph(false);

  const QColor teal(0, 128, 128), linked(0, 255, 0);
  struct Case {
    const char* name;
    TPaintedRow row;
    QColor left, right;  // a colour each half shows
    int widest;
  };
  auto row = [](const char* l, const char* r, TLineKind kind, TLineEdit edit, bool rightLinked) {
    TPaintedRow p;
    p.LeftText = l;
    p.RightText = r;
    p.Kind = kind;
    p.Edit = edit;
    p.RightLinked = rightLinked;
    return p;
  };
  const Case cases[] = {
      {"left line only", row("abcdef", nullptr, lkLeftOnly, leNone, false), style.DifferentColor,
       style.MissingColor, 6},
      // The right half shows the left text, so the longer right line is not measured.
      // The left half keeps its own colours: "ab" is common, so similar.
      {"copied to the right", row("abc", "abxyz1", lkDifferent, leToRight, false), style.SimilarColor,
       teal, 3},
      {"right half of a link", row("ab", "abcd", lkSimilar, leNone, true), style.SimilarColor, linked,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage img(600, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int widest = PaintViewerRow(p, QRect(0, 0, 600, 18), style, c.row);
    p.end();
    EXPECT_EQ(widest, c.widest);
    // Text is antialiased with whatever font is installed, so a pixel shows
    // a colour when it lies much nearer to it than the white background does.
    auto distance = [](const QColor& a, const QColor& b) {
      const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
      return dr * dr + dg * dg + db * db;
    };
    auto shows = [&](int x0, int x1, const QColor& colour) {
      const int limit = distance(QColor(Qt::white), colour) / 8;
      for (int x = x0; x <= x1; ++x)
        for (int y = 0; y < 18; ++y)
          if (distance(img.pixelColor(x, y), colour) <= limit) return true;
      return false;
    };
    EXPECT_TRUE(shows(6, 296, c.left));
    EXPECT_TRUE(shows(306, 599, c.right));
  }
}

// A Latin-1 "e-acute" against a UTF-8 one: the stray byte is drawn as its hex
// digits in a box, two columns wide, in the different colour, and what
// follows it starts two columns on.
TEST(RowPainter, StrayByteIsABoxedHexEscapeTwoColumnsWide) {
  const TRowStyle style = TestStyle();
  const int cw = style.CharWidth;
  int widest = 0;
  const QImage img = Paint(style, Row("caf\xE9!", "caf\xC3\xA9!", lkSimilar), &widest);
  EXPECT_EQ(widest, 6);
  auto column = [&](int half, int col) { return (half == 1 ? 6 : 300 + 6) + col * cw; };
  const QColor& different = style.DifferentColor;
  // The box's left and right edges run down the row.
  for (int x : {column(1, 3), column(1, 5) - 1}) {
    int down = 0;
    for (int y = 2; y < 16; ++y) down += img.pixelColor(x, y) == different;
    EXPECT_GE(down, 12) << x;
  }
  // Its digits inside, and "!" after it in the similar colour.
  EXPECT_GT(Count(img, column(1, 3) + 1, column(1, 5) - 2, different), 2 * 14 + 4);
  EXPECT_GT(Count(img, column(1, 5), column(1, 6) - 1, style.SimilarColor), 0);
  EXPECT_EQ(Count(img, column(1, 6), 296, style.SimilarColor) + Count(img, column(1, 6), 296, different),
            0);
  // The UTF-8 letter takes one column, in the different colour, with no box.
  EXPECT_GT(Count(img, column(2, 3), column(2, 4) - 1, different), 0);
  EXPECT_LT(Count(img, column(2, 3), column(2, 4) - 1, different), 2 * 14);
  EXPECT_GT(Count(img, column(2, 4), column(2, 5) - 1, style.SimilarColor), 0);
}

// Each letter stays in its column however long the line: a font whose
// advance is a fraction of a pixel wider than the column would otherwise
// push the end of a long run into the columns after it.
TEST(RowPainter, LettersStayInTheirColumnsAlongALongLine) {
  TRowStyle style = TestStyle();
  const int cw = style.CharWidth;
  const std::string left(40, 'M'), right = std::string(39, 'M') + "W";
  const QImage img = Paint(style, Row(left.c_str(), right.c_str(), lkSimilar));
  // Right half: 39 letters in the similar colour, then "W" in the different one.
  const int x0 = 300 + 6;
  EXPECT_EQ(Count(img, x0 + 39 * cw, 599, style.SimilarColor), 0);
  EXPECT_GT(Count(img, x0 + 39 * cw, x0 + 40 * cw - 1, style.DifferentColor), 0);
  EXPECT_EQ(Count(img, x0 + 40 * cw, 599, style.DifferentColor), 0);
  EXPECT_EQ(Count(img, x0, x0 + 39 * cw - 1, style.DifferentColor), 0);
}

// A copied row draws the copied half in teal alone; the half that keeps its
// own line still shows where it differs.
TEST(RowPainter, CopiedRowKeepsTheDifferingMiddleOnItsOtherHalf) {
  const TRowStyle style = TestStyle();
  const int cw = style.CharWidth;
  const QColor teal(0, 0x80, 0x80);
  struct Case {
    TLineEdit edit;
    int ownHalf, copiedHalf;  // left edges of the halves' text
  } cases[] = {{leToRight, 6, 306}, {leToLeft, 306, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edit));
    TPaintedRow row = Row("abcx", "abdx", lkDifferent);
    row.Edit = c.edit;
    const QImage img = Paint(style, row);
    EXPECT_GT(Count(img, c.ownHalf, c.ownHalf + 2 * cw - 1, style.SimilarColor), 0);
    EXPECT_GT(Count(img, c.ownHalf + 2 * cw, c.ownHalf + 3 * cw - 1, style.DifferentColor), 0);
    EXPECT_EQ(Count(img, c.ownHalf, c.ownHalf + 2 * cw - 1, style.DifferentColor), 0);
    EXPECT_GT(Count(img, c.ownHalf + 3 * cw, c.ownHalf + 4 * cw - 1, style.SimilarColor), 0);
    EXPECT_EQ(Count(img, c.copiedHalf, c.copiedHalf + 4 * cw, style.DifferentColor), 0);
    EXPECT_GT(Count(img, c.copiedHalf, c.copiedHalf + 4 * cw, teal), 0);
  }
}

// Fonts whose letters advance by a fraction of a pixel (the list font's
// usual fallbacks at 9 points do): after a similar part 40 columns long, the
// differing middle still starts right of the similar part's last letter.
TEST(RowPainter, SegmentsNeverOverlapInAFontOfFractionalAdvance) {
  int fractional = 0;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono"}) {
    for (const qreal points : {9.0, 10.5}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(points));
      TRowStyle style = TestStyle();
      style.Font = QFont(QString::fromLatin1(family));
      style.Font.setPointSizeF(points);
      style.Font.setStyleStrategy(QFont::NoAntialias);
      const qreal advance = QFontMetricsF(style.Font).horizontalAdvance(QLatin1Char('M'));
      if (advance == std::floor(advance)) continue;  // not the case this is about
      ++fractional;
      style.CharWidth = std::max(1, QFontMetrics(style.Font).horizontalAdvance(QLatin1Char('T')));
      const std::string left = std::string(40, 'M') + "WWWW", right = std::string(40, 'M') + "####";
      QImage img(1200, 20, QImage::Format_RGB32);
      img.fill(style.Palette.color(QPalette::Base));
      QPainter p(&img);
      PaintViewerRow(p, QRect(0, 0, 1200, 18), style, Row(left.c_str(), right.c_str(), lkSimilar));
      p.end();
      int lastSimilar = -1, firstDifferent = 600;
      for (int x = 0; x < 600; ++x)
        for (int y = 0; y < 18; ++y) {
          if (img.pixelColor(x, y) == style.SimilarColor) lastSimilar = std::max(lastSimilar, x);
          if (img.pixelColor(x, y) == style.DifferentColor) firstDifferent = std::min(firstDifferent, x);
        }
      ASSERT_GT(lastSimilar, 0);
      ASSERT_LT(firstDifferent, 600);
      EXPECT_LT(lastSimilar, firstDifferent);
      // Both sit where the columns were counted.
      EXPECT_LT(lastSimilar, 6 + 40 * style.CharWidth);
      EXPECT_GE(firstDifferent, 6 + 40 * style.CharWidth);
    }
  }
  EXPECT_GT(fractional, 0) << "no font of a fractional advance installed";
}

TEST(RowPainter, CurrentDifferenceHasBarsAtBothEndsOverItsColours) {
  const TRowStyle style = TestStyle();
  const QPalette& pal = style.Palette;
  struct Case {
    bool current, selected;
    QColor bar;
  } cases[] = {
      {true, false, pal.color(QPalette::Highlight)},
      {true, true, pal.color(QPalette::HighlightedText)},
      {false, false, pal.color(QPalette::Base)},
  };
  for (const Case& c : cases) {
    TPaintedRow row = Row("abc", nullptr, lkLeftOnly);
    row.CurrentDifference = c.current;
    row.Selected = c.selected;
    const QImage img = Paint(style, row);
    SCOPED_TRACE(std::to_string(c.current) + std::to_string(c.selected));
    for (int y = 0; y < 18; ++y) {
      EXPECT_EQ(img.pixelColor(1, y), c.bar) << y;
      // Over the missing side's fill at the right end as well.
      EXPECT_EQ(img.pixelColor(598, y), c.current ? c.bar : style.MissingColor) << y;
    }
    // The text keeps its colour.
    if (!c.selected) {
      EXPECT_GT(Count(img, 6, 290, style.DifferentColor), 0);
    }
  }
}

}  // namespace
}  // namespace qv::gui
