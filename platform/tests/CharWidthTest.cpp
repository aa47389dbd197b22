#include "platform/CharWidth.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qv::platform {

// The widths must not depend on the program's locale: the tests and a user
// under LANG=C see the same columns as one under a UTF-8 locale.
TEST(CharWidth, ColumnsOfEachKind) {
  std::setlocale(LC_ALL, "C");
  struct {
    char32_t c;
    int columns;
  } cases[] = {
      {U'a', 1},          {U'\u00e9', 1},        {U'\u0301', 0},  // combining acute
      {U'\u4e2d', 2},                                             // CJK ideograph
      {U'\u3042', 2},                                             // hiragana
      {U'\uac00', 2},                                             // hangul syllable
      {U'\uff21', 2},                                             // full-width A
      {U'\uff76', 1},                                             // half-width katakana
      {U'\u200b', 0},                                             // zero-width space
      {U'\U00020000', 2},                                         // CJK extension B
      {U'\U0001F600', 2},                                         // emoji
      {U'\u0007', 1},     {char32_t(0xDC41), 1},                  // control, lone surrogate
  };
  for (const auto& k : cases) EXPECT_EQ(CharColumns(k.c), k.columns) << std::hex << uint32_t(k.c);
  EXPECT_TRUE(JoinsPrevious(U'\u0301'));
  EXPECT_FALSE(JoinsPrevious(U'a'));
  EXPECT_FALSE(JoinsPrevious(U'\u4e2d'));
}

}  // namespace qv::platform
