#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "viewer/gui/RowPainter.h"

namespace qv::gui {
namespace {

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
      {"copied to the right", row("abc", "wxyz12", lkDifferent, leToRight, false), style.SimilarColor, teal,
       3},
      {"right half of a link", row("ab", "abcd", lkSimilar, leNone, true), style.SimilarColor, linked, 4},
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

}  // namespace
}  // namespace qv::gui
