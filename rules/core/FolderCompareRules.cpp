/*
 * Writes the criteria flag word as one hexadecimal "f" field and finds it again among the other
 * fields of a rules value.
 */
#include "rules/core/FolderCompareRules.h"

#include "shell/core/QVProcs.h"

namespace qv {

std::string TFolderCompareRules::SaveToString() const { return "f" + HexText(Flags); }

bool TFolderCompareRules::LoadFromString(std::string_view text) {
  Flags = kDefaultFlags;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t semi = text.find(';', pos);
    if (semi == std::string_view::npos) semi = text.size();
    std::string_view piece = TrimControl(text.substr(pos, semi - pos));
    pos = semi + 1;
    // Of "f30;t8;mE" only "f30" gets past this test, giving Flags 0x30.
    if (piece.empty() || piece[0] != 'f') continue;
    int32_t v;
    if (!TryStrToInt("$" + std::string(piece.substr(1)), v)) return false;
    Flags = static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace qv
