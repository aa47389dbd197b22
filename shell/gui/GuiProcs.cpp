#include "shell/gui/GuiProcs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "shell/gui/QtPrompt.h"

namespace qv::gui {

QFont ToQFont(const TFontSpec& font) {
  QFont f(FromEngine(font.Name));
  f.setPointSize(font.Size > 0 ? font.Size : 8);
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  return f;
}

TFontSpec FromQFont(const QFont& font, uint32_t color) {
  TFontSpec s;
  s.Name = ToEngine(font.family());
  s.Size = font.pointSize() > 0 ? font.pointSize() : 8;
  s.Bold = font.bold();
  s.Italic = font.italic();
  s.Underline = font.underline();
  s.StrikeOut = font.strikeOut();
  s.Color = color;
  return s;
}

QColor ToQColor(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

std::string WindowPosOf(const QWidget* w) {
  TWindowBounds b;
  b.Maximized = w->isMaximized();
  QRect r = w->isMaximized() ? w->normalGeometry() : w->geometry();
  b.Left = r.left();
  b.Top = r.top();
  b.Width = r.width();
  b.Height = r.height();
  return WindowPosToStr(b);
}

void ApplyWindowPos(QWidget* w, const std::string& text) {
  if (text.empty()) return;
  TWindowBounds b;
  StrToWindowPos(b, text);
  if (b.Maximized) {
    w->setWindowState(w->windowState() | Qt::WindowMaximized);
    return;
  }
  // Stored bounds that would leave no window are ignored rather than applied.
  if (b.Width <= 0 || b.Height <= 0) return;
  w->setGeometry(b.Left, b.Top, b.Width, b.Height);
}

void CopyLinesToClipboard(const std::vector<std::string>& lines) {
  std::string text = LinesToClipboardText(lines);
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace qv::gui
