#include "shell/gui/GuiProcs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "shell/core/Switches.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

QFont ToQFont(const TStoredFont& font) {
  QFont f(FromEngine(font.Name));
  f.setPointSize(font.Size > 0 ? font.Size : 8);
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  return f;
}

TStoredFont FromQFont(const QFont& font, uint32_t color, int charset) {
  TStoredFont s;
  s.Name = ToEngine(font.family());
  // pointSize() is -1 for a font whose size was set in pixels, so such a font is stored as 8
  // points.
  s.Size = font.pointSize() > 0 ? font.pointSize() : 8;
  s.Bold = font.bold();
  s.Italic = font.italic();
  s.Underline = font.underline();
  s.StrikeOut = font.strikeOut();
  s.Color = color;
  s.Charset = charset;
  return s;
}

QFont QFontOfStored(const std::string& stored) {
  TStoredFont f;
  StrToFont(stored, f);
  return ToQFont(f);
}

// The old text is parsed first because a QFont holds neither colour nor character set; writing
// without it would reset both to 0. Underline and strike-out are lost here, as FontToStr does not
// store them.
void StoreQFont(const QFont& font, std::string& stored) {
  TStoredFont old;
  StrToFont(stored, old);
  stored = FontToStr(FromQFont(font, old.Color, old.Charset));
}

// Red is the lowest byte: 0x000080 gives red 128, green 0, blue 0. The top byte is ignored, so
// system colours must be sorted out beforehand, as StoredFontColor does.
QColor ToQColor(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

namespace {

// Relative luminance from 0 (black) to 1 (white): each sRGB channel is made linear before
// weighting, and the weights add up to 1.
double Luminance(const QColor& c) {
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

}  // namespace

// The order of the arguments does not matter. White against black gives 1.05 / 0.05 = 21, and
// equal colours give 1; the 0.05 also keeps the divisor above zero.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double least) {
  if (ContrastRatio(colour, background) >= least) return colour;
  // Towards the end the background is farther from; white or black always
  // reaches 3:1 against anything, so the search has an answer.
  const QColor end = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
                         ? QColor(Qt::white)
                         : QColor(Qt::black);
  // Bisection on the share of `end` in the mix: lo stays too weak, while hi is either a share that
  // passed or the initial 1. Sixteen halvings narrow the gap to 1/65536, finer than one step of an
  // 8-bit channel. Returning hi rather than lo keeps the result on the passing side; if even `end`
  // misses `least`, the result is practically `end` itself.
  double lo = 0, hi = 1;
  for (int i = 0; i < 16; ++i) {
    const double mid = (lo + hi) / 2;
    (ContrastRatio(Mix(colour, end, mid), background) >= least ? hi : lo) = mid;
  }
  return Mix(colour, end, hi);
}

QColor StatusColorOn(const QColor& colour, const QColor& background) {
  return background.lightness() >= 128 ? colour : ReadableOn(colour, background);
}

// 0 counts as no colour, so a font stored as plain black follows the palette and stays legible on
// a dark one.
QColor StoredFontColor(uint32_t stored, const QColor& paletteText) {
  return stored == 0 || (stored & 0x80000000u) ? paletteText : ToQColor(stored);
}

std::string WindowPosOf(const QWidget* w) {
  TWindowBounds b;
  b.Maximized = w->isMaximized();
  // geometry() leaves out the window frame, matching the setGeometry() in ApplyWindowPos, so
  // saving and restoring does not shift the window by the frame's size.
  QRect r = w->isMaximized() ? w->normalGeometry() : w->geometry();
  b.Left = r.left();
  b.Top = r.top();
  b.Width = r.width();
  b.Height = r.height();
  return WindowPosToStr(b);
}

bool ApplyWindowPos(QWidget* w, const std::string& text) {
  if (text.empty()) return false;
  TWindowBounds b;
  StrToWindowPos(b, text);
  if (b.Maximized) {
    w->setWindowState(w->windowState() | Qt::WindowMaximized);
    return true;
  }
  // Stored bounds that would leave no window are ignored rather than applied.
  if (b.Width <= 0 || b.Height <= 0) return false;
  w->setGeometry(b.Left, b.Top, b.Width, b.Height);
  return true;
}

void PlaceOnScreen(QWidget* w, double share) {
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  auto side = [share](int own, int room) {
    return std::min(room, std::max(own, static_cast<int>(room * share)));
  };
  const QSize size(side(w->width(), free.width()), side(w->height(), free.height()));
  w->resize(size);
  w->move(free.left() + (free.width() - size.width()) / 2,
          free.top() + (free.height() - size.height()) / 2);
}

void PaintPathHeaders(QPainter& p, const QRect& box, int listClientWidth, const QString& left,
                      bool highlight, const QString& right, const QPalette& pal) {
  // A client width of 400 gives h = 202: the left panel's right edge is at 200 and the right panel
  // starts at 204.
  const int h = listClientWidth / 2 + 2;
  const QRect all = box.adjusted(0, 2, 0, -2);
  for (TSide side : kSides) {
    QRect r = all;
    if (side == TSide::Left) r.setRight(h - 2);
    else r.setLeft(h + 2);
    const bool active = highlight && side == ActiveSide;
    QColor text = pal.color(QPalette::WindowText);
    if (highlight) {
      p.fillRect(r, active ? pal.highlight() : pal.button());
      text = pal.color(active ? QPalette::HighlightedText : QPalette::ButtonText);
    }
    p.setPen(pal.color(QPalette::Dark));  // sunken: shadow top and left
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // The light lines come after the dark ones and so take the two corners they share, bottom left
    // and top right.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (active) {
      p.setPen(pal.color(QPalette::ButtonText));
      // drawRect adds a pixel at the right and bottom, so -2 puts this frame directly inside the
      // sunken edge on all four sides.
      p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    p.setPen(text);
    const QString& full = side == TSide::Left ? left : right;
    // The 6 pixels taken off here match the text's left indent below, so the shortened text ends
    // within the panel.
    QString shown = p.fontMetrics().elidedText(full, Qt::ElideMiddle, r.width() - 6);
    p.drawText(r.adjusted(6, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
}

void ShowAboutBox(QWidget* owner) {
  QMessageBox box(owner);
  box.setWindowTitle(QStringLiteral("About Quorva Compare"));
  box.setIconPixmap(SharpPixmap(QGuiApplication::windowIcon(), 48, &box));
  box.setText(QStringLiteral("<b>Quorva Compare</b> " QUORVA_VERSION));
  box.setInformativeText(
      QStringLiteral("Compares two folder trees side by side and two text files line by line."));
  box.setStandardButtons(QMessageBox::Ok);
  FitCaption(&box);
  box.exec();
}

void CopyLinesToClipboard(const std::vector<std::string>& lines) {
  std::string text = LinesToClipboardText(lines);
  // Passing the length keeps text after an embedded zero byte, where a plain C string would stop.
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace qv::gui
