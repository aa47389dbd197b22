// Name comparison and masks of the file-system layer.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"

namespace qv::platform {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool match;
};

TEST(MatchMask, WildcardsWithoutRegardToCase) {
  const MaskCase cases[] = {
      {"*.*", "README", true},       {"*.*", ".hidden", true}, {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false},  {"?.c", "a.c", true},
      {"?.c", "ab.c", false},        {"?.c", ".c", false},     {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},    {"*", "", true},          {"rep*.*", "report", true},
      {"data.*", "data", true},      {"*.", "x", false},       {"Ä*", "äpfel", true},
      {"?x", "\xC3\xA9x", true},     {"?x", "\xFFx", true},    {"\xFF*", "\xFF\xFE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(CompareNames, CaseInsensitiveWithByteTieBreak) {
  EXPECT_EQ(CompareNoCase("Readme", "README"), 0);
  EXPECT_LT(CompareNoCase("a", "B"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareNoCase("Ärger", "ärger"), 0);
  // Names that differ only in case still have an order, the same both ways.
  EXPECT_NE(CompareNames("a", "A"), 0);
  EXPECT_EQ(CompareNames("a", "A"), -CompareNames("A", "a"));
  EXPECT_LT(CompareNames("a", "B"), 0);
  // Bytes that are no UTF-8 compare consistently with letters.
  EXPECT_EQ(CompareNames("\xFF", "\xFF"), 0);
  EXPECT_EQ(CompareNames("z", "\xFF"), -CompareNames("\xFF", "z"));
}

}  // namespace
}  // namespace qv::platform
