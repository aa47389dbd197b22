// The common procedures in their Qt form: fonts, colours, window positions
// and the clipboard.
#pragma once

#include <QColor>
#include <QFont>
#include <string>
#include <vector>

#include "shell/core/QVProcs.h"

class QWidget;

namespace qv::gui {

QFont ToQFont(const TFontSpec& font);
TFontSpec FromQFont(const QFont& font, uint32_t color = 0);
// Colours are stored as 0x00BBGGRR.
QColor ToQColor(uint32_t bgr);
uint32_t FromQColor(const QColor& c);

// "Maximize" or "left top width height" of a top-level window.
std::string WindowPosOf(const QWidget* w);
void ApplyWindowPos(QWidget* w, const std::string& text);

// Puts the lines on the clipboard as text, each ended by CR LF.
void CopyLinesToClipboard(const std::vector<std::string>& lines);

}  // namespace qv::gui
