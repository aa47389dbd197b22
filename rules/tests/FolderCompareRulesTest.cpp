/*
 * Checks how the criteria word is read from a rules string, held as bits and written back. A table
 * of strings drives the loading test, and the other tests work on Flags directly or through the
 * setters. What ties them together is the 0x1030 word that a load falls back to and the one bit,
 * 0x1000, whose sense is reversed.
 */
#include <gtest/gtest.h>

#include "rules/core/FolderCompareRules.h"

namespace qv {
namespace {

// One string with the word it must leave in Flags. readWhole is false where a malformed f field
// ends the reading early.
struct CriteriaCase {
  const char* text;
  uint32_t flags;
  bool readWhole;
};
// GoogleTest finds this by argument lookup and names a failing case by its text instead of dumping
// the struct's bytes.
void PrintTo(const CriteriaCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CriteriaLoad : public ::testing::TestWithParam<CriteriaCase> {};

TEST_P(CriteriaLoad, ReadsTheLastCriteriaField) {
  const CriteriaCase& c = GetParam();
  TFolderCompareRules f;
  // A junk start value shows that loading first resets the word: the empty string must give
  // 0x1030, not 0xDEAD.
  f.Flags = 0xDEAD;
  EXPECT_EQ(f.LoadFromString(c.text), c.readWhole);
  EXPECT_EQ(f.Flags, c.flags) << std::hex << f.Flags;
}

// The last good f field wins, so "f10;t4;f8030" gives 0x8030, and the letter is case-sensitive, so
// "F30" is passed over. An f field without a valid number of at most 32 bits ends the reading but
// keeps what came before: "f30;f;f40" stays at 0x30 and never reaches f40.
INSTANTIATE_TEST_SUITE_P(
    Strings, CriteriaLoad,
    ::testing::Values(CriteriaCase{"f30;t8;s1F40A00;mE", 0x30, true}, CriteriaCase{"", 0x1030, true},
                      CriteriaCase{"t8;s1F40A00;mE;w14/f10", 0x1030, true},
                      CriteriaCase{"  f30 \t;t8", 0x30, true}, CriteriaCase{"F30;t8", 0x1030, true},
                      CriteriaCase{"f10;t4;f8030", 0x8030, true}, CriteriaCase{"fffff", 0xFFFF, true},
                      CriteriaCase{"fFFFFFFFF", 0xFFFFFFFF, true},
                      // an unreadable field stops the reading where it stands
                      CriteriaCase{"fZZ;f40", 0x1030, false}, CriteriaCase{"f30;f;f40", 0x30, false},
                      CriteriaCase{"f100000000", 0x1030, false}));

TEST(FolderCompareRules, SeededStringMeansTimestampSizeAndExtension) {
  TFolderCompareRules f;
  f.LoadFromString("f30;t8;s1F40A00;mE");
  EXPECT_TRUE(f.CheckTimestamp());
  EXPECT_TRUE(f.CheckSize());
  EXPECT_TRUE(f.CheckExtension());
  EXPECT_FALSE(f.UseTimeTolerance() || f.CheckArchive() || f.CheckSystem() || f.CheckHidden() ||
               f.CheckReadonly() || f.CheckContents() || f.UseTextBasedQC());
}

// Bit 0x1000 set means the extension is not compared. Turning the check on therefore clears it,
// 0x1030 to 0x30, and 0x1000 is left out of the table in the next test.
TEST(FolderCompareRules, ExtensionIsStoredInverted) {
  TFolderCompareRules f;
  EXPECT_EQ(f.Flags, 0x1030u);
  EXPECT_FALSE(f.CheckExtension());
  f.SetCheckExtension(false);
  EXPECT_EQ(f.Flags, 0x1030u);
  f.SetCheckExtension(true);
  EXPECT_EQ(f.Flags, 0x0030u);
}

TEST(FolderCompareRules, SettersTouchOnlyTheirBit) {
  struct Criterion {
    uint32_t bit;
    bool (TFolderCompareRules::*get)() const;
    void (TFolderCompareRules::*set)(bool);
  };
  using F = TFolderCompareRules;
  const Criterion all[] = {
      {0x10, &F::CheckTimestamp, &F::SetCheckTimestamp},
      {0x20, &F::CheckSize, &F::SetCheckSize},
      {0x40, &F::CheckArchive, &F::SetCheckArchive},
      {0x80, &F::CheckSystem, &F::SetCheckSystem},
      {0x100, &F::CheckHidden, &F::SetCheckHidden},
      {0x200, &F::CheckReadonly, &F::SetCheckReadonly},
      {0x400, &F::CheckContents, &F::SetCheckContents},
      {0x800, &F::UseTimeTolerance, &F::SetUseTimeTolerance},
      {0x8000, &F::UseTextBasedQC, &F::SetUseTextBasedQC},
  };
  for (const Criterion& c : all) {
    F f;
    // Starting from all zeros and then from all ones catches a setter that disturbs a neighbour in
    // either direction.
    f.Flags = 0;
    (f.*c.set)(true);
    EXPECT_EQ(f.Flags, c.bit);
    EXPECT_TRUE((f.*c.get)());
    f.Flags = 0xFFFFFFFF;
    (f.*c.set)(false);
    EXPECT_EQ(f.Flags, ~c.bit);
  }
}

TEST(FolderCompareRules, WordsSurviveWritingAndReading) {
  // 0 matters here: it must still be written as a field, since a string without one loads as
  // 0x1030. 0xFFFFF and 0x80000000 carry bits that have no accessor in these tests.
  for (uint32_t w : {0x1030u, 0x30u, 0x8030u, 0xFFFFFu, 0x0u, 0x80000000u}) {
    TFolderCompareRules f, back;
    f.Flags = w;
    back.Assign(f);
    EXPECT_EQ(back.Flags, w);
    back.Flags = 0;
    // The added t4 stands for the text rules that follow the criteria in a stored value; it must
    // be skipped without ending the read.
    EXPECT_TRUE(back.LoadFromString(f.SaveToString() + ";t4"));
    EXPECT_EQ(back.Flags, w) << f.SaveToString();
  }
  TFolderCompareRules f;
  f.Flags = 0x8030;
  EXPECT_EQ(f.SaveToString(), "f8030");
  f.Flags = 0x1030;
  EXPECT_EQ(f.SaveToString(), "f1030");
}

}  // namespace
}  // namespace qv
