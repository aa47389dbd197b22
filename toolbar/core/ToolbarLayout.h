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
bool ApplyStoredLayout(const TIniFile& ini, const std::string& section, std::vector<TBarButton>& buttons,
                       int& align);

void ApplyDesign(const TBarDesign& design, std::vector<TBarButton>& buttons, int& align);

// Erase, then Align, then every visible button; a failed write is ignored,
// leaving what the file held.
void SaveLayout(TIniFile& ini, const std::string& section, const std::vector<TBarButton>& buttons,
                int align);
void EraseLayout(TIniFile& ini, const std::string& section);

// An item of the configuration dialog's lists: a button's name, or a spacer
// (no name) of half a button.
struct TBarItem {
  std::string Name;
  bool IsSpacer() const { return Name.empty(); }
  bool operator==(const TBarItem&) const = default;
};

enum TBarList { kOnBar = 0, kAvailable = 1 };
using TBarLists = std::vector<TBarItem>[2];

// The lists for the bar as it is: the available list starts with its one
// spacer, which supplies any number; gaps on the bar become spacers.
void FillLists(const std::vector<TBarButton>& buttons, int align, int spacerSize, TBarLists& lists);

// Drags item `item` of list `from` to drop point `at` of list `to` (its
// count when below the last item). Returns the index to select in `to`, -1
// when nothing is left there to select, or -2 when the drop is refused.
int DropItem(TBarLists& lists, int from, int item, int to, int at);

// The buttons of the bar list end to end, a spacer adding `spacerSize`;
// every other button hidden.
void LayoutFromList(const std::vector<TBarItem>& onBar, int align, int spacerSize,
                    std::vector<TBarButton>& buttons);

}  // namespace qv
