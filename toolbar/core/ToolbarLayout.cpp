/*
 * Converts the placement of toolbar buttons between the button records, a captured design, a
 * section of an INI file and the two lists used for customizing. A start takes the stored section
 * if there is one and otherwise keeps or reapplies the design. Customizing runs FillLists, then
 * DropItem for each move, then LayoutFromList, whose result SaveLayout can write. A button's
 * presence in a section, design or bar list is what makes it visible.
 */
#include "toolbar/core/ToolbarLayout.h"

#include <strings.h>
#include <exception>

namespace qv {

TBarDesign CaptureDesign(const std::vector<TBarButton>& buttons, int align, int cross, int thickness) {
  TBarDesign d;
  d.Align = align;
  d.CrossOffset = cross;
  // Hidden buttons count towards the largest size, though only visible ones enter the layout.
  for (const TBarButton& b : buttons) {
    if (b.Width > d.ButtonWidth) d.ButtonWidth = b.Width;
    if (b.Height > d.ButtonHeight) d.ButtonHeight = b.Height;
    if (b.Visible) d.Layout.push_back({b.Name, b.Pos});
  }
  const bool h = IsHorizontal(align);
  // Along a horizontal bar the width counts and across it the height; a vertical bar swaps them.
  // Thickness 30, offset 2 and height 22 leave a far margin of 6.
  d.SpacerSize = (h ? d.ButtonWidth : d.ButtonHeight) / 2;
  d.FarMargin = thickness - cross - (h ? d.ButtonHeight : d.ButtonWidth);
  return d;
}

bool ApplyStoredLayout(const TIniFile& ini, const std::string& section, std::vector<TBarButton>& buttons,
                       int& align) {
  std::vector<std::string> keys;
  try {
    keys = ini.ReadSection(section);
  } catch (const std::exception&) {
    return false;  // an unreadable file keeps the design
  }
  // Both early returns come before any change, so the caller's buttons and align stay intact.
  if (keys.empty()) return false;
  long a = ini.ReadInteger(section, "Align", kAlignTop);
  // The range is tested on the long, before the cast could cut off a large value.
  align = a >= kAlignTop && a <= kAlignRight ? static_cast<int>(a) : kAlignTop;
  for (TBarButton& b : buttons) {
    b.Visible = false;
    for (const std::string& k : keys)
      if (strcasecmp(k.c_str(), b.Name.c_str()) == 0) b.Visible = true;
    if (b.Visible) b.Pos = static_cast<int>(ini.ReadInteger(section, b.Name, 0));
  }
  return true;
}

void ApplyDesign(const TBarDesign& design, std::vector<TBarButton>& buttons, int& align) {
  align = design.Align;
  for (TBarButton& b : buttons) {
    b.Visible = false;
    for (const TBarDesign::TPlace& p : design.Layout)
      if (p.Name == b.Name) {
        b.Visible = true;
        b.Pos = p.Pos;
      }
  }
}

void SaveLayout(TIniFile& ini, const std::string& section, const std::vector<TBarButton>& buttons,
                int align) {
  try {
    // Keys of buttons hidden since the last save must go, because a key alone makes a button
    // visible. Align is written even for an empty bar, so that it reads back as a stored layout.
    ini.EraseSection(section);
    ini.WriteInteger(section, "Align", align);
    for (const TBarButton& b : buttons)
      if (b.Visible) ini.WriteInteger(section, b.Name, b.Pos);
  } catch (const std::exception&) {
  }
}

void EraseLayout(TIniFile& ini, const std::string& section) {
  try {
    ini.EraseSection(section);
  } catch (const std::exception&) {
  }
}

}  // namespace qv

namespace qv {

void FillLists(const std::vector<TBarButton>& buttons, int align, int spacerSize, TBarLists& lists) {
  std::vector<TBarItem>& bar = lists[kOnBar];
  std::vector<TBarItem>& avail = lists[kAvailable];
  bar.clear();
  avail.assign(1, TBarItem{});
  std::vector<const TBarButton*> shown;  // ordered by position, equal ones in child order
  for (const TBarButton& b : buttons) {
    if (!b.Visible) {
      avail.push_back({b.Name});
      continue;
    }
    auto at = shown.begin();
    while (at != shown.end() && (*at)->Pos <= b.Pos) ++at;
    shown.insert(at, &b);
  }
  int end = 0;
  for (const TBarButton* b : shown) {
    int gap = b->Pos - end;
    // Rounds a gap to whole spacers: with size 10, a gap of 25 gives two and 26 gives three. A
    // size of 0 would loop forever, hence the first test.
    while (spacerSize > 0 && gap > spacerSize / 2) {
      bar.push_back({});
      gap -= spacerSize;
    }
    bar.push_back({b->Name});
    end = b->Pos + TBarDesign::Extent(*b, align);
  }
}

// Returns the index to select in the target list, or -2 when the drop is refused and nothing
// changes. A position outside the target means its end.
int DropItem(TBarLists& lists, int from, int item, int to, int at) {
  std::vector<TBarItem>& source = lists[from];
  std::vector<TBarItem>& target = lists[to];
  if (item < 0 || item >= static_cast<int>(source.size())) return -2;
  const int count = static_cast<int>(target.size());
  if (at < 0 || at > count) at = count;
  const TBarItem dragged = source[item];
  // Keeps the spacer entry at the head of the available list.
  if (to == kAvailable && at < count && target[at].IsSpacer() && !dragged.IsSpacer()) return -2;
  if (from == to) {
    if (at == item) return -2;
    if (to == kAvailable && dragged.IsSpacer()) return -2;
    if (item == count - 1 && at == count) return -2;
    // Erasing shortens the list by one, so the end moves too. Moving item 0 of A, B, C to the end
    // gives B, C, A and returns 2.
    if (at == count) at = count - 1;
    source.erase(source.begin() + item);
    source.insert(source.begin() + at, dragged);
    return at;
  }
  int selected = at;
  // The available list holds one lasting spacer: dragging it out copies it, and dropping one back
  // just removes it from the bar.
  if (!(dragged.IsSpacer() && to == kAvailable)) target.insert(target.begin() + at, dragged);
  if (!(dragged.IsSpacer() && from == kAvailable)) source.erase(source.begin() + item);
  if (selected >= static_cast<int>(target.size())) selected = static_cast<int>(target.size()) - 1;
  return selected;
}

void LayoutFromList(const std::vector<TBarItem>& onBar, int align, int spacerSize,
                    std::vector<TBarButton>& buttons) {
  for (TBarButton& b : buttons) b.Visible = false;
  // Positions are rebuilt from 0: a 20 wide button, a spacer of 10 and another button give 0 and
  // 30. Hidden buttons keep their old Pos.
  int pos = 0;
  for (const TBarItem& item : onBar) {
    if (item.IsSpacer()) {
      pos += spacerSize;
      continue;
    }
    for (TBarButton& b : buttons)
      if (b.Name == item.Name) {
        b.Visible = true;
        b.Pos = pos;
        pos += TBarDesign::Extent(b, align);
      }
  }
}

}  // namespace qv
