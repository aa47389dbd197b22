#include "toolbar/gui/ButtonGlyphs.h"

#include <QDir>

namespace qv::gui {

namespace {

const QString kFolder = QStringLiteral(":/icons/");
const QString kSuffix = QStringLiteral(".svg");

}  // namespace

QIcon ButtonGlyph(const QString& name) {
  // Looked up in the list rather than tried as a path, so that a name with
  // a slash or a different case never reaches another resource.
  if (!ButtonGlyphNames().contains(name)) return QIcon();
  return QIcon(kFolder + name + kSuffix);
}

QStringList ButtonGlyphNames() {
  static const QStringList names = [] {
    QStringList list;
    for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files))
      list << file.chopped(kSuffix.size());
    return list;
  }();
  return names;
}

}  // namespace qv::gui
