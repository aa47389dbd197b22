#include "toolbar/gui/ButtonGlyphs.h"

#include <QDir>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "shell/gui/GuiProcs.h"

namespace qv::gui {

namespace {

const QString kFolder = QStringLiteral(":/icons/");
const QString kSuffix = QStringLiteral(".svg");

// The pictures were drawn for a light face. Where a picture meets the face
// (its outline, within one unit of the ground around it or the picture's
// edge), a colour below 3:1 against the face is lightened or darkened just
// enough, as the lists' status colours are; inside, the picture keeps its
// colours (black bars on a white page stay black). So dark strokes stay
// legible on a dark palette and the set stays one set on every palette.
QPixmap Outlined(const QPixmap& picture) {
  if (picture.isNull()) return picture;
  const QColor face = QGuiApplication::palette().color(QPalette::Window);
  QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage original = img;
  const int w = img.width(), h = img.height();
  const int reach = std::max(1, static_cast<int>(picture.devicePixelRatio() + 0.5));
  auto ground = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h || qAlpha(original.pixel(x, y)) < 128;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = original.pixel(x, y);
      if (qAlpha(c) == 0) continue;
      bool outline = false;
      for (int dy = -reach; dy <= reach && !outline; ++dy)
        for (int dx = -reach; dx <= reach && !outline; ++dx)
          outline = (dx != 0 || dy != 0) && ground(x + dx, y + dy);
      if (!outline) continue;
      // Judged as it shows over the face: a pixel the edge of a stroke only
      // partly covers takes the colour that makes its blend readable.
      const double a = qAlpha(c) / 255.0;
      auto blend = [&](int v, int under) {
        return static_cast<int>(std::lround(a * v + (1 - a) * under));
      };
      const QColor shown(blend(qRed(c), face.red()), blend(qGreen(c), face.green()),
                         blend(qBlue(c), face.blue()));
      // A little over the least, so the rounding of the blend keeps it.
      const QColor readable = ReadableOn(shown, face, kLeastContrast + 0.15);
      if (readable == shown) continue;
      auto ink = [&](int want, int under) {
        return std::clamp(static_cast<int>(std::lround((want - (1 - a) * under) / a)), 0, 255);
      };
      img.setPixel(x, y,
                   qRgba(ink(readable.red(), face.red()), ink(readable.green(), face.green()),
                         ink(readable.blue(), face.blue()), qAlpha(c)));
    }
  QPixmap out = QPixmap::fromImage(img);
  out.setDevicePixelRatio(picture.devicePixelRatio());
  return out;
}

class TGlyphEngine : public QIconEngine {
 public:
  explicit TGlyphEngine(QIcon svg) : svg_(std::move(svg)) {}
  QIconEngine* clone() const override { return new TGlyphEngine(svg_); }
  QString key() const override { return QStringLiteral("qv_glyph"); }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return svg_.actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Outlined(svg_.pixmap(size, scale, mode, state));
  }
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = p->device() ? p->device()->devicePixelRatio() : 1.0;
    p->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
  }
  bool isNull() override { return svg_.isNull(); }

 private:
  QIcon svg_;
};

}  // namespace

QIcon ButtonGlyph(const QString& name) {
  // Looked up in the list rather than tried as a path, so that a name with
  // a slash or a different case never reaches another resource.
  if (!ButtonGlyphNames().contains(name)) return QIcon();
  return QIcon(new TGlyphEngine(QIcon(kFolder + name + kSuffix)));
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
