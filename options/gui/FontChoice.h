// The font dialog behind the option dialogs' font buttons.
#pragma once

#include <QFont>

class QWidget;

namespace qv::gui {

// The face a font is drawn in: its own when installed, else the one the
// system puts in its place (the metric-compatible Liberation Sans for Arial).
QFont DrawnFont(const QFont& font);

// Opens the font dialog on `font` as it is drawn. True on OK: `font` then
// holds the choice, or is left exactly as it was when the user changed
// nothing, so a stored face that is not installed keeps its name.
bool ExecFontDialog(QWidget* parent, QFont& font, bool printerFonts);

}  // namespace qv::gui
