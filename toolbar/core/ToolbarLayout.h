// The rules of a configurable toolbar that need no drawing: the layout it
// was designed with, the stored layout of its section, and writing it back.
// Positions are offsets along the bar in pixels at 96 dots per inch.
#pragma once

#include <string>
#include <vector>

#include "shell/core/IniFile.h"

namespace qv {

// Docking sides as stored under Align.
enum TBarAlign { kAlignTop = 1, kAlignBottom = 2, kAlignLeft = 3, kAlignRight = 4 };

inline bool IsHorizontal(int align) { return align != kAlignLeft && align != kAlignRight; }

struct TBarButton {
  std::string Name;  // the INI key
  int Width = 0;
  int Height = 0;
  bool Visible = true;
  int Pos = 0;  // along the bar
};

struct TBarDesign {
  struct TPlace {
    std::string Name;
    int Pos;
  };
  std::vector<TPlace> Layout;  // the visible buttons, in child order
  int ButtonWidth = 0;
  int ButtonHeight = 0;
  int CrossOffset = 0;
  int FarMargin = 0;
  int SpacerSize = 0;
  int Align = kAlignTop;

  int Thickness(int align) const {
    return (IsHorizontal(align) ? ButtonHeight : ButtonWidth) + CrossOffset + FarMargin;
  }
  // A button's extent along a bar docked at `align`.
  static int Extent(const TBarButton& b, int align) { return IsHorizontal(align) ? b.Width : b.Height; }
};

// `cross` is the visible buttons' offset across the bar; `thickness` the
// panel's size across it.
TBarDesign CaptureDesign(const std::vector<TBarButton>& buttons, int align, int cross, int thickness);

// Lays the buttons out from the section; false (and nothing changed) when
// the section has no keys. A stored align outside 1 to 4 docks at the top.
bool ApplyStoredLayout(const TIniFile& ini, const std::string& section,
                       std::vector<TBarButton>& buttons, int& align);

void ApplyDesign(const TBarDesign& design, std::vector<TBarButton>& buttons, int& align);

// Erase, then Align, then every visible button; a failed write is ignored,
// leaving what the file held.
void SaveLayout(TIniFile& ini, const std::string& section, const std::vector<TBarButton>& buttons,
                int align);
void EraseLayout(TIniFile& ini, const std::string& section);

}  // namespace qv
