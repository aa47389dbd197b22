// Desktop palettes the windows are tried under: a light one and a dark one,
// both with the light-blue highlight common on Linux desktops.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace qv::test {

// Starts from the application's current palette and replaces four roles, so the roles not set
// here, such as Window and Button, still follow whatever palette the application has when this is
// called.
inline QPalette LightPalette() {
  QPalette p = QApplication::palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0x99, 0xC9, 0xEF));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

// Starts from a default-constructed palette and sets the window, text, button, bevel, highlight
// and tooltip roles explicitly. setColor without a colour group writes the active, inactive and
// disabled groups alike, so disabled text gets the same colour as enabled text. A role left out
// here would keep its default colour, which may not suit a dark background.
inline QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3B));
  p.setColor(QPalette::WindowText, QColor(0xEF, 0xF0, 0xF1));
  p.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
  p.setColor(QPalette::AlternateBase, QColor(0x31, 0x36, 0x3B));
  p.setColor(QPalette::Text, QColor(0xEF, 0xF0, 0xF1));
  p.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3B));
  p.setColor(QPalette::ButtonText, QColor(0xEF, 0xF0, 0xF1));
  p.setColor(QPalette::Light, QColor(0x40, 0x46, 0x4C));
  p.setColor(QPalette::Midlight, QColor(0x3A, 0x40, 0x45));
  p.setColor(QPalette::Dark, QColor(0x19, 0x1B, 0x1D));
  p.setColor(QPalette::Mid, QColor(0x25, 0x28, 0x2B));
  p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  p.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
  p.setColor(QPalette::HighlightedText, QColor(0xFC, 0xFC, 0xFC));
  p.setColor(QPalette::ToolTipBase, QColor(0x31, 0x36, 0x3B));
  p.setColor(QPalette::ToolTipText, QColor(0xEF, 0xF0, 0xF1));
  p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  p.setColor(QPalette::BrightText, Qt::white);
  return p;
}

}  // namespace qv::test
