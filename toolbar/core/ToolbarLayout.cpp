#include "toolbar/core/ToolbarLayout.h"

#include <exception>
#include <strings.h>

namespace qv {

TBarDesign CaptureDesign(const std::vector<TBarButton>& buttons, int align, int cross, int thickness) {
  TBarDesign d;
  d.Align = align;
  d.CrossOffset = cross;
  for (const TBarButton& b : buttons) {
    if (b.Width > d.ButtonWidth) d.ButtonWidth = b.Width;
    if (b.Height > d.ButtonHeight) d.ButtonHeight = b.Height;
    if (b.Visible) d.Layout.push_back({b.Name, b.Pos});
  }
  const bool h = IsHorizontal(align);
  d.SpacerSize = (h ? d.ButtonWidth : d.ButtonHeight) / 2;
  d.FarMargin = thickness - cross - (h ? d.ButtonHeight : d.ButtonWidth);
  return d;
}

bool ApplyStoredLayout(const TIniFile& ini, const std::string& section,
                       std::vector<TBarButton>& buttons, int& align) {
  std::vector<std::string> keys;
  try {
    keys = ini.ReadSection(section);
  } catch (const std::exception&) {
    return false;  // an unreadable file keeps the design
  }
  if (keys.empty()) return false;
  long a = ini.ReadInteger(section, "Align", kAlignTop);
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
