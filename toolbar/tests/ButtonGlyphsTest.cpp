#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "shell/gui/GuiProcs.h"
#include "shell/testsupport/Palettes.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {
namespace {

QImage Image(const QString& name, int size) {
  return ButtonGlyph(name).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The buttons of both windows and of the Session Settings dialog.
const char* const kButtons[] = {
    "ShowAnyBtn",
    "ShowMismatchesBtn",
    "ShowMatchesBtn",
    "ShowDoublesBtn",
    "ShowMismatchedDoublesBtn",
    "ShowSinglesBtn",
    "ShowOlderBtn",
    "ShowNewerBtn",
    "ExpandBtn",
    "CollapseBtn",
    "RefreshBtn",
    "SelectAllBtn",
    "SelectNewerBtn",
    "QuickCompareBtn",
    "CopyRightBtn",
    "CopyLeftBtn",
    "DeleteBtn",
    "BackupBtn",
    "SessionBtn",
    "RulesBtn",
    "SetPropertiesBtn",
    "PrintBtn",
    "CloseBtn",
    "SortByNameBtn",
    "SortByTypeBtn",
    "SortByDateBtn",
    "SortBySizeBtn",
    "ShowAllBtn",
    "JustChangesBtn",
    "JustMajorChangesBtn",
    "NextBtn",
    "PrevBtn",
    "FindBtn",
    "FindAgainBtn",
    "GoToBtn",
    "ReportBtn",
    "SaveBtn",
    "ShowWhitespaceBtn",
    "OpenBtn",
    "ShiftLeftBtn",
    "ShiftRightBtn",
};

int OpaquePixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 128;
  return n;
}

// The pictures are SVG: they must come out drawn at every size a toolbar or
// a high-density screen asks for. Without the SVG icon engine they are blank,
// or stay 16 pixels in a corner of a larger one.
TEST(ButtonGlyphs, EveryButtonHasADistinctPictureAtEverySize) {
  QStringList expected;
  for (const char* n : kButtons) expected << QLatin1String(n);
  QStringList names = ButtonGlyphNames();
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected) << "a picture without a button, or a button without a picture";

  std::vector<std::pair<QString, QImage>> seen;
  for (const char* n : kButtons) {
    const QString name = QLatin1String(n);
    ASSERT_FALSE(ButtonGlyph(name).isNull()) << n;
    const QImage small = Image(name, 16), medium = Image(name, 32), large = Image(name, 48);
    EXPECT_EQ(small.size(), QSize(16, 16)) << n;
    EXPECT_EQ(medium.size(), QSize(32, 32)) << n;
    EXPECT_EQ(large.size(), QSize(48, 48)) << n;
    EXPECT_GT(OpaquePixels(small), 12) << n;
    EXPECT_GT(OpaquePixels(medium), 3 * OpaquePixels(small)) << n;
    EXPECT_GT(OpaquePixels(large), 7 * OpaquePixels(small)) << n;
    for (const auto& [other, img] : seen) {
      // The folder window's Print and the viewer's Report are the same command.
      if ((name == "ReportBtn" && other == "PrintBtn")) {
        EXPECT_EQ(small, img);
        continue;
      }
      EXPECT_NE(small, img) << n << " looks like " << other.toStdString();
    }
    seen.emplace_back(name, small);
  }
}

// How much of a picture's outline stands out from the button face it is
// drawn on: of the picture's solid pixels that touch the face, the share
// whose colour there has 3:1 contrast against the face (the half-covered
// pixels along a stroke's edge only soften it).
double LegibleOutline(const QImage& picture, const QColor& face) {
  QImage img(picture.size(), QImage::Format_RGB32);
  img.fill(face);
  QPainter(&img).drawImage(0, 0, picture);
  int edge = 0, legible = 0;
  const int w = picture.width(), h = picture.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (qAlpha(picture.pixel(x, y)) < 200) continue;
      bool touches = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < w && ny < h && qAlpha(picture.pixel(nx, ny)) < 128)
          touches = true;
      }
      if (!touches) continue;
      ++edge;
      legible += ContrastRatio(img.pixelColor(x, y), face) >= 3.0;
    }
  return edge ? static_cast<double>(legible) / edge : 0;
}

// Every picture keeps a legible outline on a light and on a dark button face.
TEST(ButtonGlyphs, PicturesStayLegibleOnLightAndDarkPalettes) {
  const QPalette saved = QGuiApplication::palette();
  for (const QPalette& pal : {test::LightPalette(), test::DarkPalette()}) {
    QGuiApplication::setPalette(pal);
    const QColor face = pal.color(QPalette::Window);
    SCOPED_TRACE(face.name().toStdString());
    for (const QString& name : ButtonGlyphNames()) {
      for (const int size : {16, 32}) {
        const QImage img = Image(name, size);
        EXPECT_GE(LegibleOutline(img, face), 0.8) << name.toStdString() << " at " << size;
      }
    }
  }
  QGuiApplication::setPalette(saved);
}

TEST(ButtonGlyphs, UnknownNamesHaveNoPicture) {
  EXPECT_TRUE(ButtonGlyph(QStringLiteral("NoSuchBtn")).isNull());
  EXPECT_TRUE(ButtonGlyph(QStringLiteral("showanybtn")).isNull()) << "component names are exact";
  EXPECT_TRUE(ButtonGlyph(QString()).isNull());
  // Names are not paths into the resources.
  EXPECT_TRUE(ButtonGlyph(QStringLiteral("ShowAnyBtn.svg")).isNull());
  EXPECT_TRUE(ButtonGlyph(QStringLiteral("../icons/ShowAnyBtn")).isNull());
}

// The filter buttons show rows in the folder window's colours: the newer side
// red, the older gray, a one-sided file blue.
TEST(ButtonGlyphs, FilterPicturesUseTheFolderWindowColours) {
  const QRgb red = qRgb(255, 0, 0), gray = qRgb(128, 128, 128), blue = qRgb(0, 0, 255);
  auto has = [](const QImage& img, QRgb c, int x0, int x1) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = x0; x < x1; ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF) && qAlpha(img.pixel(x, y)) == 255)
          return true;
    return false;
  };
  struct Case {
    const char* name;
    bool leftRed, leftGray, rightRed, rightGray, blue;
  } cases[] = {
      {"ShowNewerBtn", true, false, false, true, false},
      {"ShowOlderBtn", false, true, true, false, false},
      {"ShowSinglesBtn", false, false, false, false, true},
      {"ShowMatchesBtn", false, false, false, false, false},
      {"ShowAnyBtn", true, false, false, true, true},
  };
  for (const Case& c : cases) {
    const QImage img = Image(QLatin1String(c.name), 16);
    EXPECT_EQ(has(img, red, 0, 8), c.leftRed) << c.name;
    EXPECT_EQ(has(img, gray, 0, 8), c.leftGray) << c.name;
    EXPECT_EQ(has(img, red, 8, 16), c.rightRed) << c.name;
    EXPECT_EQ(has(img, gray, 8, 16), c.rightGray) << c.name;
    EXPECT_EQ(has(img, blue, 0, 16), c.blue) << c.name;
  }
}

}  // namespace
}  // namespace qv::gui
