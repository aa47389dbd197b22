/*
 * Keeps one flag per display row, grown when a row past the end is selected; deselecting such a
 * row changes nothing.
 */
#include "folders/core/RowSelection.h"

namespace qv {

void TRowSelection::Select(int row, bool selected) {
  if (row < 0) return;
  size_t r = static_cast<size_t>(row);
  if (r >= flags_.size()) {
    if (!selected) return;
    flags_.resize(r + 1, 0);
  }
  flags_[r] = selected ? 1 : 0;
}

void TRowSelection::RowRemoved(int row) {
  if (row >= 0 && static_cast<size_t>(row) < flags_.size()) flags_.erase(flags_.begin() + row);
  // Removing the focused row itself keeps the number, so the focus falls on the row that moved up.
  if (Focus > row) --Focus;
}

std::vector<int> TRowSelection::Rows() const {
  std::vector<int> rows;
  for (size_t i = 0; i < flags_.size(); ++i)
    if (flags_[i]) rows.push_back(static_cast<int>(i));
  return rows;
}

}  // namespace qv
