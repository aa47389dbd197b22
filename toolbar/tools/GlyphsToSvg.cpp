// Writes the toolbar pictures, drawn with QPainter on a 16-unit grid, as SVG
// files: GlyphsToSvg <output folder>. Run once to make toolbar/icons/.
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QSvgGenerator>

#include <cstdio>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Every picture is drawn on a 16-unit grid and scaled. A 1-unit line sits on
// a half unit so that it stays sharp at both 16 and 32 pixels.
using Draw = void (*)(QPainter&);

// The folder window's colours, so that a filter button looks like the rows it shows.
const QColor kMatch(0, 0, 0);
const QColor kNewer(255, 0, 0);
const QColor kOlder(128, 128, 128);
const QColor kSingle(0, 0, 255);
// Outlines the cell of a missing file and also draws the dots for left-out lines in JustChanges.
const QColor kAbsent(200, 200, 200);
const QColor kOutline(64, 64, 64);
const QColor kFolderFill(255, 210, 80);
const QColor kFolderLine(150, 110, 0);
const QColor kArrowFill(40, 170, 40);
const QColor kArrowLine(0, 100, 0);
const QColor kSelection(0, 0, 128);

// Flat caps end a line exactly at its end points; Qt's default square cap would add half the pen
// width at each end. Miter joins keep the corners pointed.
QPen Pen(const QColor& c, qreal width = 1.0) {
  QPen pen(c, width);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

void Line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2, const QColor& c, qreal w = 1.0) {
  p.setPen(Pen(c, w));
  p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Covers exactly the given area, so whole numbers give sharp edges and the half-unit shift of
// lines is not wanted. The painter's pen and brush are neither used nor changed.
void Fill(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& c) {
  p.fillRect(QRectF(x, y, w, h), c);
}

// A rectangle covering the whole pixels x..x+w, y..y+h, outlined inside them.
void Box(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& fill, const QColor& line) {
  p.setPen(Pen(line));
  p.setBrush(fill);
  // The pen straddles its path by half a unit on each side, so the path is moved in by that much.
  // A box at 1 with width 7 has its path from 1.5 to 7.5 and covers 1 to 8.
  p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

// Points are used as given, without the shift Box makes, so callers pass half units where an edge
// should be sharp. The last point is joined to the first. Pen and brush stay set afterwards.
void Polygon(QPainter& p, std::initializer_list<QPointF> pts, const QColor& fill,
             const QColor& line) {
  p.setPen(Pen(line));
  p.setBrush(fill);
  p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
}

// A sheet of paper with a folded corner.
void Page(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& line = kOutline) {
  // The edges lie half a unit inside the area, as in Box. Page(2, 1, 12, 14) runs from 2.5 to 13.5
  // across, with its top right corner cut from (10.5, 1.5) to (13.5, 4.5).
  const qreal l = x + 0.5, t = y + 0.5, r = x + w - 0.5, b = y + h - 0.5, fold = 3;
  QPainterPath path;
  path.moveTo(l, t);
  path.lineTo(r - fold, t);
  path.lineTo(r, t + fold);
  path.lineTo(r, b);
  path.lineTo(l, b);
  path.closeSubpath();
  p.setPen(Pen(line));
  p.setBrush(Qt::white);
  p.drawPath(path);
  p.setBrush(Qt::NoBrush);
  // These two edges complete the folded triangle; its long side is the cut already drawn in the
  // outline.
  p.drawPolyline(
      QPolygonF({QPointF(r - fold, t), QPointF(r - fold, t + fold), QPointF(r, t + fold)}));
}

// Text lines on a page, from `top`, one line every two units.
void PageLines(QPainter& p, qreal x, qreal top, qreal width, std::initializer_list<QColor> colors,
               qreal thickness = 1.0) {
  qreal y = top;
  for (const QColor& c : colors) {
    // An invalid colour leaves its line blank but still takes up its two units, so the lines below
    // keep their places.
    if (c.isValid()) Fill(p, x, y, width, thickness, c);
    y += 2;
  }
}

void Folder(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
  QPainterPath path;
  // The tab takes about 45 % of the width: in Folder(1, 2, 13, 12) it ends at 1.5 + 5.85 = 7.35
  // and slopes down to the body over one more unit.
  const qreal l = x + 0.5, t = y + 0.5, r = x + w - 0.5, b = y + h - 0.5;
  path.moveTo(l, t + 2);
  path.lineTo(l, b);
  path.lineTo(r, b);
  path.lineTo(r, t + 2);
  path.lineTo(l + w * 0.45 + 1, t + 2);
  path.lineTo(l + w * 0.45, t);
  path.lineTo(l + 1, t);
  path.closeSubpath();
  p.setPen(Pen(kFolderLine));
  p.setBrush(kFolderFill);
  p.drawPath(path);
  // A light line just below the top edge, drawn last because the fill would cover it.
  Line(p, l + 1, t + 3, r - 1, t + 3, QColor(255, 240, 170));
}

void OpenFolder(QPainter& p) {
  Folder(p, 1, 2, 13, 12);
  // The front flap has to follow the folder, whose lower part it covers. It leans to the right,
  // out to 15.5, while the folder behind ends at 13.5.
  Polygon(p, {{3.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}, {0.5, 13.5}}, QColor(255, 228, 130),
          kFolderLine);
}

// A small square with "+" or "-", the tree's expand and collapse mark.
void TreeMark(QPainter& p, qreal x, qreal y, bool plus) {
  // The odd size of 7 puts the middle on a half unit, so both strokes are sharp and have two units
  // free at each end.
  Box(p, x, y, 7, 7, Qt::white, kOutline);
  Line(p, x + 2, y + 3.5, x + 5, y + 3.5, Qt::black);
  if (plus) Line(p, x + 3.5, y + 2, x + 3.5, y + 5, Qt::black);
}

// An arrow pointing right along y = cy (shaft from x1, tip at x2).
void ArrowRight(QPainter& p, qreal x1, qreal x2, qreal cy) {
  // The head is 4.5 long and 9 high, the shaft 3 high. The arrow must therefore be longer than
  // 4.5, or the shaft would run backwards.
  const qreal head = 4.5;
  Polygon(p,
          {{x1, cy - 1.5}, {x2 - head, cy - 1.5}, {x2 - head, cy - 4.5}, {x2, cy},
           {x2 - head, cy + 4.5}, {x2 - head, cy + 1.5}, {x1, cy + 1.5}},
          kArrowFill, kArrowLine);
}

// Draws `d` mirrored left to right.
void Mirrored(QPainter& p, const std::function<void(QPainter&)>& d) {
  // Saving and restoring also brings back the pen and brush that the drawing changes.
  p.save();
  // Qt applies the later call to a point first, so x becomes 16 - x and 1 lands on 15. With the
  // two calls swapped, the picture would fall outside the grid.
  p.translate(16, 0);
  p.scale(-1, 1);
  d(p);
  p.restore();
}

// The same for top and bottom: y becomes 16 - y.
void Flipped(QPainter& p, const std::function<void(QPainter&)>& d) {
  p.save();
  p.translate(0, 16);
  p.scale(1, -1);
  d(p);
  p.restore();
}

// ---- the display filters: three rows of the folder list, left and right --

using Cell = std::optional<QColor>;

void Rows(QPainter& p, std::initializer_list<std::pair<Cell, Cell>> rows) {
  // Rows are 3 high and 5 apart, at 2, 7 and 12; the columns cover 1 to 7 and 9 to 15.
  qreal y = 2;
  for (const auto& [left, right] : rows) {
    const std::pair<qreal, Cell> cells[] = {{1, left}, {9, right}};
    for (const auto& [x, c] : cells) {
      if (c) {
        Fill(p, x, y, 6, 3, *c);
      } else {
        // A missing file is drawn as an empty frame, so the row still shows which side lacks it.
        Box(p, x, y, 6, 3, Qt::transparent, kAbsent);
      }
    }
    y += 5;
  }
}

// Stands for a side without a file.
const Cell kNone = std::nullopt;

void ShowAny(QPainter& p) { Rows(p, {{kMatch, kMatch}, {kNewer, kOlder}, {kSingle, kNone}}); }
// One-sided files count as mismatches here, unlike in ShowMismatchedDoubles, so the last row has
// an empty side.
void ShowMismatches(QPainter& p) {
  Rows(p, {{kNewer, kOlder}, {kOlder, kNewer}, {kNone, kSingle}});
}
void ShowMatches(QPainter& p) { Rows(p, {{kMatch, kMatch}, {kMatch, kMatch}, {kMatch, kMatch}}); }
// Every row has a file on both sides, whether they match or not.
void ShowDoubles(QPainter& p) { Rows(p, {{kMatch, kMatch}, {kNewer, kOlder}, {kOlder, kNewer}}); }
void ShowMismatchedDoubles(QPainter& p) {
  Rows(p, {{kNewer, kOlder}, {kOlder, kNewer}, {kNewer, kOlder}});
}
void ShowSingles(QPainter& p) { Rows(p, {{kSingle, kNone}, {kNone, kSingle}, {kSingle, kNone}}); }
// Older and newer are seen from the left side, here and in ShowNewer.
void ShowOlder(QPainter& p) { Rows(p, {{kOlder, kNewer}, {kOlder, kNewer}, {kOlder, kNewer}}); }
void ShowNewer(QPainter& p) { Rows(p, {{kNewer, kOlder}, {kNewer, kOlder}, {kNewer, kOlder}}); }

// ---- the folder window -----------------------------------------------------

void Expand(QPainter& p) {
  Folder(p, 0, 2, 12, 10);
  // Drawn after the folder, whose lower right corner it overlaps. At 9 with size 7 the mark ends
  // exactly at the grid's edge.
  TreeMark(p, 9, 9, true);
}

void Collapse(QPainter& p) {
  Folder(p, 0, 2, 12, 10);
  TreeMark(p, 9, 9, false);
}

void Refresh(QPainter& p) {
  QPen pen(kArrowLine, 2.0);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The arc starts
  // at the top and runs clockwise through 270 degrees to the left side, where the arrow head sits
  // on its end at x = 3.
  p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -270 * 16);
  Polygon(p, {{0.5, 9}, {5.5, 9}, {3, 4.5}}, kArrowFill, kArrowLine);
}

// A row of the folder list: colour spot and name, highlighted when selected.
void ListRow(QPainter& p, qreal y, const QColor& spot, bool selected) {
  // The background goes first, so that the spot and the name lie on top of it.
  if (selected) Fill(p, 1, y, 14, 4, kSelection);
  Fill(p, 2, y + 1, 2, 2, spot);
  // The black used for other rows would hardly show on the dark selection colour.
  Fill(p, 5, y + 1, 9, 2, selected ? QColor(Qt::white) : kMatch);
}

void SelectAll(QPainter& p) {
  ListRow(p, 1, kMatch, true);
  ListRow(p, 6, kNewer, true);
  ListRow(p, 11, kSingle, true);
}

void SelectNewer(QPainter& p) {
  ListRow(p, 1, kNewer, true);
  // The older row stays unselected, which is what sets this picture apart from SelectAll.
  ListRow(p, 6, kOlder, false);
  ListRow(p, 11, kNewer, true);
}

void QuickCompare(QPainter& p) {
  Page(p, 0, 1, 7, 13);
  Page(p, 9, 1, 7, 13);
  // The bolt comes last because it crosses the gap between the pages and overlaps both.
  Polygon(p, {{10, 0.5}, {5, 8.5}, {8, 8.5}, {6, 15.5}, {11.5, 6.5}, {8.5, 6.5}, {11, 0.5}},
          QColor(255, 220, 0), QColor(160, 100, 0));
}

void CopyRight(QPainter& p) {
  Page(p, 1, 1, 9, 14);
  PageLines(p, 3, 5, 4, {kMatch, kMatch, kMatch, kMatch});
  // Starts on the page and leaves it to the right, so it has to be drawn over the page and its
  // text lines.
  ArrowRight(p, 5, 15.5, 9.5);
}

// Mirrors the whole picture, so the page's fold moves to the left as well.
void CopyLeft(QPainter& p) { Mirrored(p, CopyRight); }

void Delete(QPainter& p) {
  // Makes its own pen because Pen gives flat caps. The round caps add 1.25 units at each end, so
  // the cross reaches from 2.25 to 13.75.
  QPen pen(QColor(200, 0, 0), 2.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void Backup(QPainter& p) {
  Page(p, 5, 1, 10, 11);
  // The second page covers part of the first, which makes it the one in front.
  Page(p, 1, 4, 10, 11);
  // The "~" of a backup file's extension.
  QPainterPath tilde;
  tilde.moveTo(3, 10.5);
  // The control points on either side of (6, 9.5) lie on one line through it, (5.5, 7.5) and (6.5,
  // 11.5), so the two curves join without a kink.
  tilde.cubicTo(4.5, 7.5, 5.5, 7.5, 6, 9.5);
  tilde.cubicTo(6.5, 11.5, 7.5, 11.5, 9, 8.5);
  QPen pen(kSingle, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tilde);
}

void Session(QPainter& p) {
  Folder(p, 0, 4, 7, 9);
  Folder(p, 9, 4, 7, 9);
  Line(p, 7, 8.5, 9, 8.5, kOutline);
}

// The order gives the depth: the body covers the foot of the upper sheet, and the lower sheet
// covers the front of the body. The same picture serves PrintBtn and ReportBtn.
void Print(QPainter& p) {
  Box(p, 4, 1, 8, 6, Qt::white, kOutline);
  Box(p, 1, 6, 14, 6, QColor(190, 190, 190), kOutline);
  Fill(p, 11, 7.5, 2, 1.5, kArrowFill);
  Box(p, 4, 10, 8, 6, Qt::white, kOutline);
  PageLines(p, 6, 12, 4, {kMatch, kMatch});
}

void Close(QPainter& p) {
  Box(p, 1, 1, 9, 14, QColor(160, 100, 50), QColor(90, 50, 20));
  Fill(p, 7, 8, 1.5, 1.5, QColor(255, 220, 0));
  ArrowRight(p, 8, 15.5, 8.5);
}

// The sort buttons: a down arrow at the right, what is sorted at the left.
void SortArrow(QPainter& p) {
  // The shaft runs to 11, half a unit into the head that starts at 10.5, so no gap shows. The sort
  // pictures keep their own part within the left 9 units to leave room for this arrow.
  Line(p, 12.5, 1, 12.5, 11, kOutline, 1.0);
  Polygon(p, {{9.5, 10.5}, {15.5, 10.5}, {12.5, 15}}, kOutline, kOutline);
}

// An A above a Z, drawn as lines rather than text, so the picture does not depend on an installed
// font.
void SortByName(QPainter& p) {
  QPen pen(kSingle, 1.2);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(1, 7.5), QPointF(3.5, 1), QPointF(6, 7.5)}));
  p.drawLine(QPointF(2, 5), QPointF(5, 5));
  p.drawPolyline(QPolygonF({QPointF(1, 9.5), QPointF(6, 9.5), QPointF(1, 15), QPointF(6, 15)}));
  SortArrow(p);
}

void SortByType(QPainter& p) {
  Box(p, 1, 1, 5, 4, QColor(90, 140, 255), kOutline);
  p.setPen(Pen(kOutline));
  // Box left its blue brush set, so the circle needs its own. With its outline it is 5 units wide,
  // as wide as the box above.
  p.setBrush(QColor(80, 200, 80));
  p.drawEllipse(QRectF(1.5, 6.5, 4, 4));
  Polygon(p, {{1.5, 15.5}, {3.5, 11.5}, {5.5, 15.5}}, QColor(240, 80, 80), kOutline);
  SortArrow(p);
}

void SortByDate(QPainter& p) {
  Box(p, 0, 3, 9, 11, Qt::white, kOutline);
  Fill(p, 1, 4, 7, 2, QColor(220, 40, 40));
  // Nine dots at x = 2, 4, 6 and y = 7.5, 9.5, 11.5, as the days on a calendar sheet.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) Fill(p, 2 + col * 2, 7.5 + row * 2, 1, 1, kOutline);
  SortArrow(p);
}

// The bars grow downwards, 3, 5 and 8 units long, in the direction of the arrow.
void SortBySize(QPainter& p) {
  Fill(p, 1, 2, 3, 2, kSingle);
  Fill(p, 1, 7, 5, 2, kSingle);
  Fill(p, 1, 12, 8, 2, kSingle);
  SortArrow(p);
}

void Rules(QPainter& p) {
  Box(p, 0, 5, 16, 7, QColor(250, 225, 120), kFolderLine);
  for (int i = 0; i < 7; ++i) {
    // Seven marks from 2.5 to 14.5, on half units to stay sharp; every second one is shorter, as
    // on a ruler.
    const qreal x = 2.5 + i * 2;
    Line(p, x, 6, x, i % 2 == 0 ? 9.5 : 8, kFolderLine);
  }
}

void CheckMark(QPainter& p, qreal x, qreal y) {
  Box(p, x, y, 6, 6, Qt::white, kOutline);
  QPen pen(kArrowLine, 1.5);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(
      QPolygonF({QPointF(x + 1.5, y + 3), QPointF(x + 2.7, y + 4.5), QPointF(x + 4.8, y + 1.5)}));
}

void Options(QPainter& p) {
  // The boxes span 1 to 7 and 9 to 15 down the picture, so the bars at 3 and 11, two units high,
  // are centred beside them.
  CheckMark(p, 1, 1);
  Fill(p, 9, 3, 6, 2, kOutline);
  CheckMark(p, 1, 9);
  Fill(p, 9, 11, 6, 2, kOutline);
}

// ---- the file viewer -------------------------------------------------------

const QColor kDifferent(220, 0, 0);
const QColor kSimilar(0, 110, 220);
// A default QColor is invalid, which PageLines takes as a line to leave out.
const QColor kNoLine;

void ShowAll(QPainter& p) {
  Page(p, 2, 1, 12, 14);
  PageLines(p, 4, 4, 8, {kMatch, kDifferent, kMatch, kSimilar, kMatch});
}

void JustChanges(QPainter& p) {
  Page(p, 2, 1, 12, 14);
  PageLines(p, 4, 4, 8, {kDifferent, kNoLine, kSimilar, kNoLine, kDifferent});
  // The dots lie at y = 6 and 10, exactly the two lines left blank above, and mark where unchanged
  // lines were left out.
  for (qreal x = 5; x < 12; x += 2) {
    Fill(p, x, 6, 1, 1, kAbsent);
    Fill(p, x, 10, 1, 1, kAbsent);
  }
}

void JustMajorChanges(QPainter& p) {
  Page(p, 2, 1, 12, 14);
  // Lines are two units thick here and therefore fill the whole line step; the two blank ones
  // between them keep the red bars at 5 and 11 apart.
  PageLines(p, 4, 5, 8, {kDifferent, kNoLine, kNoLine, kDifferent}, 2.0);
}

// Down to the next difference (a red line below the arrow).
void Next(QPainter& p) {
  Fill(p, 1, 13, 14, 2, kDifferent);
  Polygon(p, {{6.5, 1}, {9.5, 1}, {9.5, 6}, {13, 6}, {8, 11.5}, {3, 6}, {6.5, 6}},
          QColor(90, 140, 255), QColor(0, 40, 160));
}

// Flipping turns the arrow upwards and moves the red line from 13 to 15 up to 1 to 3.
void Prev(QPainter& p) { Flipped(p, Next); }

void Magnifier(QPainter& p, qreal x, qreal y, qreal size) {
  // This is the diameter of the lens, not its radius: a size of 14 gives 8.4.
  const qreal r = size * 0.6;
  p.setPen(QPen(kOutline, 1.5));
  p.setBrush(QColor(200, 230, 255));
  p.drawEllipse(QRectF(x, y, r, r));
  QPen handle(QColor(120, 70, 20), 2.5);
  handle.setCapStyle(Qt::RoundCap);
  p.setPen(handle);
  // A circle crosses the diagonal of its square at about 85 % of the side, so the handle starts
  // right on the rim of the lens.
  p.drawLine(QPointF(x + r * 0.85, y + r * 0.85), QPointF(x + size - 1, y + size - 1));
}

void Find(QPainter& p) { Magnifier(p, 1.5, 1.5, 14); }

void FindAgain(QPainter& p) {
  Magnifier(p, 1, 1, 11);
  ArrowRight(p, 8, 15.5, 12.5);
}

void GoTo(QPainter& p) {
  Fill(p, 9, 3, 6, 2, kOlder);
  // The middle row is wider and in the selection colour, as the line to go to; the arrow's tip
  // stops half a unit before it.
  Fill(p, 8, 7, 8, 3, kSelection);
  Fill(p, 9, 12, 6, 2, kOlder);
  ArrowRight(p, 0.5, 7.5, 8.5);
}

void Save(QPainter& p) {
  Box(p, 1, 1, 14, 14, QColor(50, 70, 150), QColor(20, 30, 80));
  Fill(p, 4, 2, 7, 4, QColor(200, 200, 200));
  // Filled with the colour of the body, so that it looks like a slot through the light plate.
  Fill(p, 8, 2.5, 2, 3, QColor(50, 70, 150));
  Fill(p, 3, 9, 10, 5, Qt::white);
  PageLines(p, 4, 10.5, 8, {kOlder, kOlder});
}

void ShowWhitespace(QPainter& p) {
  // Four dots stand for spaces; the arrow running up to a bar below them stands for a tab.
  for (int i = 0; i < 4; ++i) Fill(p, 2 + i * 3.5, 3, 2, 2, kSingle);
  Line(p, 1, 11.5, 10, 11.5, kSingle, 1.0);
  Polygon(p, {{9, 8.5}, {12.5, 11.5}, {9, 14.5}}, kSingle, kSingle);
  Line(p, 14.5, 8, 14.5, 15, kSingle, 1.0);
}

void Open(QPainter& p) { OpenFolder(p); }

void ShiftLeft(QPainter& p) {
  // Two units wide, so it does not use Pen's default width; the miter join keeps the tips of the
  // two angles pointed.
  QPen pen(kOutline, 2.0);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(8, 3), QPointF(3, 8), QPointF(8, 13)}));
  p.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(8, 8), QPointF(13, 13)}));
}

void ShiftRight(QPainter& p) { Mirrored(p, ShiftLeft); }

// Pairs each picture with the name its file gets. Names must be unique, since a second entry with
// the same name would write over the first one's file, while one drawing may serve several names.
// The table is built on the first call and lives until the program ends.
const std::vector<std::pair<const char*, Draw>>& Glyphs() {
  static const std::vector<std::pair<const char*, Draw>> table = {
      {"ShowAnyBtn", ShowAny},
      {"ShowMismatchesBtn", ShowMismatches},
      {"ShowMatchesBtn", ShowMatches},
      {"ShowDoublesBtn", ShowDoubles},
      {"ShowMismatchedDoublesBtn", ShowMismatchedDoubles},
      {"ShowSinglesBtn", ShowSingles},
      {"ShowOlderBtn", ShowOlder},
      {"ShowNewerBtn", ShowNewer},
      {"ExpandBtn", Expand},
      {"CollapseBtn", Collapse},
      {"RefreshBtn", Refresh},
      {"SelectAllBtn", SelectAll},
      {"SelectNewerBtn", SelectNewer},
      {"QuickCompareBtn", QuickCompare},
      {"CopyRightBtn", CopyRight},
      {"CopyLeftBtn", CopyLeft},
      {"DeleteBtn", Delete},
      {"BackupBtn", Backup},
      {"SessionBtn", Session},
      {"RulesBtn", Rules},
      {"SetPropertiesBtn", Options},
      {"PrintBtn", Print},
      {"CloseBtn", Close},
      {"SortByNameBtn", SortByName},
      {"SortByTypeBtn", SortByType},
      {"SortByDateBtn", SortByDate},
      {"SortBySizeBtn", SortBySize},
      {"ShowAllBtn", ShowAll},
      {"JustChangesBtn", JustChanges},
      {"JustMajorChangesBtn", JustMajorChanges},
      {"NextBtn", Next},
      {"PrevBtn", Prev},
      {"FindBtn", Find},
      {"FindAgainBtn", FindAgain},
      {"GoToBtn", GoTo},
      {"ReportBtn", Print},
      {"SaveBtn", Save},
      {"ShowWhitespaceBtn", ShowWhitespace},
      {"OpenBtn", Open},
      {"ShiftLeftBtn", ShiftLeft},
      {"ShiftRightBtn", ShiftRight},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the argument check because Qt takes its own options out of argc and argv; what is
  // left should be the program name and the folder.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: GlyphsToSvg <output folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  for (const auto& [name, draw] : Glyphs()) {
    // A new generator for each picture, since each one writes a single file.
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QLatin1String(name) + QStringLiteral(".svg")));
    svg.setSize(QSize(16, 16));
    // Makes one grid unit one unit of the SVG, so the drawing functions need no scaling and
    // viewers can enlarge the picture freely.
    svg.setViewBox(QRectF(0, 0, 16, 16));
    // The generator works out the physical size from this: 16 units at 96 per inch are 16 pixels
    // in a browser.
    svg.setResolution(96);
    // Declared after the generator, so it is destroyed first and ends the painting while the
    // generator still exists. Being new each time, it also keeps pens and brushes from carrying
    // over into the next picture.
    QPainter p(&svg);
    draw(p);
  }
  return 0;
}
