/*
 * Turns comparison results into colours, texts and line coordinates, keeping no state between
 * calls. SideStatusColor is a chain of tests in which the first that applies wins, so their order
 * is the priority of the colours: link, folder, cutoff, single side, match, then time.
 */
#include "mainwin/core/RowStyle.h"

#include <limits>

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "platform/Paths.h"
#include "shell/core/QVProcs.h"

namespace qv {

namespace {
constexpr int64_t kEarliest = std::numeric_limits<int64_t>::min();

// Gives a missing entry the smallest time, so the cutoff test needs no case of its own for it.
int64_t TimeOf(const TEntry* e) { return e ? e->Time : kEarliest; }
}  // namespace

uint32_t SideStatusColor(const TTreeCompare& tree, const TEntryCompare& pair, TSide side,
                         const TFolderColors& colors, const TPendingLink& link) {
  const TEntry* mine = pair.Entry(side);
  const TEntry* other = pair.Entry(Other(side));
  if (link.Side == side && mine && mine == link.Entry) return kLinkColor;
  if (pair.IsFolderPair()) return colors.Font;
  // A time that compares equal to the cutoff takes this colour too.
  if (!tree.CutoffDisabled && tree.CompareTimes(TimeOf(mine), tree.CutoffTime) <= 0)
    return colors.OlderThan;
  if (!other) return colors.SingleSide;
  if (pair.Status == TPairStatus::Match) return colors.Font;
  if (tree.Criteria.CheckTimestamp()) {
    // A missing file counts as the earliest.
    int order = mine ? tree.ComparePairTimes(mine, other) : -1;
    if (order > 0) return colors.Newer;
    if (order < 0) return colors.Older;
  }
  // Reached by a pair not marked Match whose times are equal or not compared.
  return colors.Newer;
}

std::string AttributeText(uint32_t a, bool showArchive) {
  std::string letters;
  if (showArchive && (a & 0x20)) letters += 'a';
  if (a & 0x04) letters += 's';
  if (a & 0x02) letters += 'h';
  if (a & 0x01) letters += 'r';
  return letters.empty() ? letters : "  (" + letters + ")";
}

int RowDepth(const TEntryCompare& pair) { return pair.Parent ? pair.Parent->Depth : 0; }

int TreeLineSegments(const char* lines, int depth, int left, int top, int c, int bottom,
                     std::vector<TLineSegment>& out) {
  for (int i = 1; i <= depth; ++i) {
    // Levels beyond 32 still indent, but lines is not read for them. With left 4, depth 2 and the
    // prefix "|\", level 1 draws a full-height line at x 12; level 2 draws one at x 28 down to c
    // and a branch from 28 to 38; the result is 36.
    left += 16;
    if (i > 32) continue;
    char ch = lines[i - 1];
    if (ch == ' ') continue;
    int x = left - 8;
    out.push_back({x, top, x, ch == '\\' ? c : bottom});
    if (ch != '|') out.push_back({x, c, left + 2, c});
  }
  return left;
}

std::string TimeZoneCaption(int hours) {
  if (hours == 0) return {};
  // A negative number brings its own minus sign, so just the plus is added.
  return (hours > 0 ? "+" : "") + std::to_string(hours) + ":00";
}

std::string WindowCaption(const std::string& sessionName) {
  return "Quorva Compare - \"" + sessionName + "\"";
}

std::string SideStatusText(const std::string& baseFolder, int count, double totalBytes, double freeBytes,
                           bool selection) {
  if (baseFolder.empty()) return {};
  std::string text = std::to_string(count) + " file(s), " + SizeToStr(totalBytes) + "  (" +
                     SizeToStr(freeBytes) + " free on " + platform::MountPointOf(baseFolder) + ")";
  return selection ? "Selected: " + text : text;
}

}  // namespace qv
