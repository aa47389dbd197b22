// The pictures of the speed buttons of the folder window, the viewer and the
// Session Settings dialog, drawn by the program itself.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace qv::gui {

// The picture of the speed button with the component name `name`, at 16x16
// and at 32x32 for high-density screens. A null icon for a name that has none.
QIcon ButtonGlyph(const QString& name);

// Every name ButtonGlyph draws a picture for.
QStringList ButtonGlyphNames();

}  // namespace qv::gui
