// The selected rows of the display list and the focused row, kept in step as
// rows leave the list during an operation. The folder window fills it from
// its list's selection and reads it back afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qv {

class TRowSelection {
 public:
  TRowSelection() = default;
  TRowSelection(std::initializer_list<int> rows) {
    for (int r : rows) Select(r);
  }

  bool IsSelected(int row) const {
    return row >= 0 && static_cast<size_t>(row) < flags_.size() && flags_[static_cast<size_t>(row)];
  }
  void Select(int row, bool selected = true);
  // Row `row` left the list: the rows after it, and the focus, move up.
  void RowRemoved(int row);
  std::vector<int> Rows() const;

  int Focus = -1;

 private:
  // One flag a row, so that removing a row costs one move of memory however
  // many rows are selected.
  std::vector<uint8_t> flags_;
};

}  // namespace qv
