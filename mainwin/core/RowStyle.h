// What the folder window shows for a row, a header, the legend and the status
// bar, decided without any drawing: the status colours, attribute letters,
// tree-line segments and the texts. The Qt window only paints these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/Side.h"

namespace qv {

class TEntry;
class TEntryCompare;
class TTreeCompare;

// Colours of the folder window, 0x00BBGGRR, as the configuration file keeps them.
struct TFolderColors {
  uint32_t Font = 0x000000;        // matching entries and folder pairs
  uint32_t Newer = 0x0000FF;       // NewerColor
  uint32_t Older = 0x808080;       // OlderColor
  uint32_t OlderThan = 0x808000;   // OlderThanColor
  uint32_t SingleSide = 0xFF0000;  // SingleSideColor
};
constexpr uint32_t kLinkColor = 0x00FF00;

// A link in progress: the side and entry picked first (no side: none).
struct TPendingLink {
  std::optional<TSide> Side;
  const TEntry* Entry = nullptr;
  std::string Path;   // RelativePath of Entry when picked
  uint64_t Pair = 0;  // the Serial of the pair that shows Entry
};

// The status colour of one side of a row.
uint32_t SideStatusColor(const TTreeCompare& tree, const TEntryCompare& pair, TSide side,
                         const TFolderColors& colors, const TPendingLink& link);

// "  (ashr)" letters of the attributes that are set, or "".
std::string AttributeText(uint32_t attributes, bool showArchive);

// The depth a row is drawn at: that of its parent folder pair, 0 at the top.
int RowDepth(const TEntryCompare& pair);

// One dotted line of the tree drawn left of a name.
struct TLineSegment {
  int X1, Y1, X2, Y2;
};
// The tree lines of `depth` levels with the prefix characters `lines`, in a
// row from top to bottom with middle c, starting at left edge `left`;
// returns the left edge after the indentation.
int TreeLineSegments(const char* lines, int depth, int left, int top, int c, int bottom,
                     std::vector<TLineSegment>& out);

// "+3:00", "-5:00", "" for 0.
std::string TimeZoneCaption(int hours);
// "Quorva Compare - \"name\"".
std::string WindowCaption(const std::string& sessionName);

// "12 file(s), 3.4KB  (1.2GB free on /home)", with "Selected: " in front when
// only the selection was counted; "" without a base folder.
std::string SideStatusText(const std::string& baseFolder, int count, double totalBytes, double freeBytes,
                           bool selection);

struct TSideTotals {
  int Count = 0;
  double Bytes = 0;
};

}  // namespace qv
