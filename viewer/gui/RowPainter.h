// Painting one row of the viewer list from plain values: the row's texts and
// marks and the style every row shares. It reads nothing else and changes
// nothing; what it measured comes back as its answer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <cstdint>

#include "text/core/LineMatch.h"
#include "text/core/TextComparison.h"
#include "viewer/core/ViewerSettings.h"

class QPainter;

namespace qv::gui {

// What rows are painted with; the form fills it in from its settings, the
// list and the session's rules.
struct TRowStyle {
  QPalette Palette;   // the list's
  QFont Font;         // the list's
  int CharWidth = 1;  // of a "T" in Font
  QColor TextColor;   // matching text
  QColor SimilarColor;
  QColor DifferentColor;
  QColor MissingColor;
  TMissingStyle MissingStyle = TMissingStyle::Filled;  // Filled: MissingColor
  bool SectionLines = false;                           // a line above the first row of each section
  // The rules' columns (1-based; no stop column when below the start), with
  // their guide lines, and the tab width.
  uint32_t StartCol = 0, StopCol = 0;
  int TabWidth = 4;
  bool ShowWhitespace = false;
  int ScrollCol = 0;
  int DividerOffset = 0;  // from the middle of the row
  int ListHeight = 0;     // the divider of the last row goes down to it
  QPixmap CopyRightMark, CopyLeftMark;
};

// One row as the list shows it.
struct TPaintedRow {
  // The row's own lines, before its edit; null where the side has no line.
  const char* LeftText = nullptr;
  const char* RightText = nullptr;
  TLineKind Kind = lkMatch;
  TLineEdit Edit = leNone;
  bool SectionStart = false;
  bool LeftLinked = false, RightLinked = false;  // the first half of a link
  bool Selected = false, Focused = false;
  bool CurrentDifference = false;  // a row of the difference Next/Previous went to
  bool Last = false;               // the list's last row
};

// Width in pixels of the bars at both ends of the rows of the current difference.
inline constexpr int kCurrentMarkWidth = 4;

// Paints the row into `rect`; answers the wider of its halves in display
// columns.
int PaintViewerRow(QPainter& p, const QRect& rect, const TRowStyle& style, const TPaintedRow& row);

// The pictures of rows edited by copying, drawn by the program: an arrow to
// the right ("COPYRT") or to the left ("COPYLT").
QPixmap CopyMarkGlyph(bool toRight);

}  // namespace qv::gui
