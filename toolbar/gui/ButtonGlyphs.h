// The pictures of the speed buttons of the folder window, the viewer and the
// Session Settings dialog: SVG files compiled into the GUI library.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace qv::gui {

// The picture of the speed button with the component name `name`, drawn by
// Qt's SVG icon engine at whatever size is asked, its outline kept legible on
// the application palette's window colour. A null icon for a name that has
// none.
QIcon ButtonGlyph(const QString& name);

// Every name ButtonGlyph has a picture for.
QStringList ButtonGlyphNames();

}  // namespace qv::gui
