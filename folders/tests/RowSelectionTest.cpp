#include <gtest/gtest.h>

#include "folders/core/RowSelection.h"

namespace qv {
namespace {

TEST(RowSelection, RemovedRowsShiftTheRestUp) {
  TRowSelection s{1, 3, 4, 9};
  s.Focus = 4;
  s.RowRemoved(3);  // a selected row goes
  EXPECT_EQ(s.Rows(), (std::vector<int>{1, 3, 8}));
  EXPECT_EQ(s.Focus, 3);
  s.RowRemoved(0);  // an unselected row above them goes
  EXPECT_EQ(s.Rows(), (std::vector<int>{0, 2, 7}));
  s.RowRemoved(20);  // past the end: nothing moves
  EXPECT_EQ(s.Rows(), (std::vector<int>{0, 2, 7}));
  EXPECT_TRUE(s.IsSelected(7));
  EXPECT_FALSE(s.IsSelected(8));
  EXPECT_FALSE(s.IsSelected(-1));
  s.Select(2, false);
  s.Select(50, false);
  EXPECT_EQ(s.Rows(), (std::vector<int>{0, 7}));
}

}  // namespace
}  // namespace qv
