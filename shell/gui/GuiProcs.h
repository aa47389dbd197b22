// The common procedures in their Qt form: fonts, colours, window positions
// and the clipboard.
#pragma once

#include <QColor>
#include <QFont>
#include <string>
#include <vector>

#include "shell/core/QVProcs.h"

class QPainter;
class QPalette;
class QRect;
class QString;
class QWidget;

namespace qv::gui {

QFont ToQFont(const TStoredFont& font);
// Qt fonts carry no character set: a stored one is passed in to be kept.
TStoredFont FromQFont(const QFont& font, uint32_t color = 0, int charset = 0);
// A font kept as its stored text ("Name;Size;..."), read as a Qt font and
// written back with the colour and character set the text already held.
QFont QFontOfStored(const std::string& stored);
void StoreQFont(const QFont& font, std::string& stored);
// Colours are stored as 0x00BBGGRR.
QColor ToQColor(uint32_t bgr);
uint32_t FromQColor(const QColor& c);

// Colours on any desktop palette. The contrast of two colours (1 to 21) from
// their relative luminance; a colour below `least` against `background`
// moved towards white or black, whichever the background is farther from,
// just far enough (its hue kept); and the colour of a stored list font: its
// own, or `paletteText` when it stores none (0, or a system colour).
inline constexpr double kLeastContrast = 3.0;
double ContrastRatio(const QColor& a, const QColor& b);
QColor ReadableOn(const QColor& colour, const QColor& background, double least = kLeastContrast);
QColor StoredFontColor(uint32_t stored, const QColor& paletteText);
// A stored status colour as a list shows it: kept as stored on a light list,
// the ground it was chosen on; on a dark list made readable (ReadableOn).
QColor StatusColorOn(const QColor& colour, const QColor& background);

// "Maximize" or "left top width height" of a top-level window; applying it
// answers false when the text gives no window (empty or unreadable).
std::string WindowPosOf(const QWidget* w);
bool ApplyWindowPos(QWidget* w, const std::string& text);
// A window with no stored place: `share` of the screen's free area (never
// less than its own size, never more than the area), centred on it.
void PlaceOnScreen(QWidget* w, double share);

// The two side-by-side panels of a header or status bar painted over `box`:
// the left one ends 2 pixels before, the right one starts 2 pixels after
// half the list's client width plus 2. With `highlight` the panel of
// ActiveSide is drawn selected and the other in button colours; without it
// both keep the bar's colours. Texts are shortened in the middle to fit.
void PaintPathHeaders(QPainter& p, const QRect& box, int listClientWidth, const QString& left,
                      bool highlight, const QString& right, const QPalette& pal);

// The About box of both windows.
void ShowAboutBox(QWidget* owner);

// Puts the lines on the clipboard as text, each ended by CR LF.
void CopyLinesToClipboard(const std::vector<std::string>& lines);

}  // namespace qv::gui
