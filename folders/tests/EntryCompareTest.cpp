// Entry comparison: time order with tolerance, the mismatch test in its
// order, pairing by base name, the checksum and the text of a file time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::TempDir;

// Times are counted in units of 100 ns, so 20'000'000 is two seconds. With tolerance that gap
// still gives 0 in either direction, and one unit more gives 1 or -1. Without it any gap decides:
// 19'999'999 against 0 is 1.
TEST(CompareTimes, ToleranceOfTwoSeconds) {
  struct Case {
    int64_t a, b;
    bool tolerance;
    int result;
  };
  const Case cases[] = {
      {10, 20, false, -1},       {20, 10, false, 1},        {5, 5, false, 0},
      {20'000'000, 0, true, 0},  {0, 20'000'000, true, 0},  {20'000'001, 0, true, 1},
      {0, 20'000'001, true, -1}, {19'999'999, 0, false, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareTimes(c.a, c.b, c.tolerance), c.result) << c.a << " " << c.b;
}

// A case's names in one line, for the test's name.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // An empty name is written as '' so that it still shows between the blanks: {"a", ""} gives "a
  // ''", while a list without names gives "none".
  for (const auto& n : names) out += (out.empty() ? "" : " ") + (n.empty() ? std::string("''") : n);
  return out.empty() ? "none" : out;
}

// The rows below fill this by position, so the order of the fields must not change without them.
struct DiffCase {
  uint32_t flags;
  int64_t sizeL, sizeR, timeL, timeR;
  uint32_t attrL, attrR;
  bool differs;
};

// One comparer serves all rows, with its flags replaced each time. The entries have no parent
// folder, so only the size, time and attributes set here can decide.
TEST(Differs, CriteriaInOrder) {
  using R = TFolderCompareRules;
  // Several rows differ in a property their flags leave out and must come out equal. Attributes
  // count bit by bit: 0x01 on one side is a difference under kCheckReadonly but none under
  // kCheckHidden. With flags 0, a different size, time and attributes together are still no
  // mismatch.
  const DiffCase cases[] = {
      {R::kCheckSize, 1, 1, 0, 99'000'000, 0, 0, false},  // only "Size": dates do not matter
      {R::kCheckSize, 1, 2, 0, 0, 0, 0, true},
      {R::kCheckTimestamp, 1, 2, 0, 0, 0, 0, false},
      {R::kCheckTimestamp, 1, 1, 0, 20'000'000, 0, 0, true},
      {R::kCheckTimestamp | R::kUseTimeTolerance, 1, 1, 0, 20'000'000, 0, 0, false},
      {R::kCheckTimestamp | R::kUseTimeTolerance, 1, 1, 0, 20'000'001, 0, 0, true},
      {R::kCheckArchive, 1, 1, 0, 0, 0x20, 0, true},
      {R::kCheckSystem, 1, 1, 0, 0, 0x04, 0, true},
      {R::kCheckHidden, 1, 1, 0, 0, 0x02, 0, true},
      {R::kCheckReadonly, 1, 1, 0, 0, 0x01, 0, true},
      {R::kCheckHidden, 1, 1, 0, 0, 0x01, 0, false},
      {0, 1, 2, 0, 5, 0x07, 0, false},
      // 64-bit sizes: equal low 32 bits are still different sizes.
      {R::kCheckSize, 1, (int64_t{1} << 32) + 1, 0, 0, 0, 0, true},
  };
  TTreeCompare t;
  for (const auto& c : cases) {
    t.Criteria.Flags = c.flags;
    TEntry l(nullptr, "a"), r(nullptr, "a");
    l.Size = c.sizeL;
    r.Size = c.sizeR;
    l.Time = c.timeL;
    r.Time = c.timeR;
    l.Attributes = c.attrL;
    r.Attributes = c.attrR;
    EXPECT_EQ(t.Differs(&l, &r), c.differs) << std::hex << c.flags;
  }
  // Size is the only criterion and is set on one side alone, which would tell two files apart.
  TFolder fl(nullptr, "x"), fr(nullptr, "x");
  fl.Size = 1;
  t.Criteria.Flags = R::kCheckSize;
  EXPECT_FALSE(t.Differs(&fl, &fr));  // folders never differ
}

TEST(Differs, ContentsReadOnlyWhenEverythingElseAgrees) {
  TempDir l, r;
  l.Write("same", "abc");
  r.Write("same", "abc");
  l.Write("diff", "abc");
  r.Write("diff", "abd");
  l.Write("short", "ab");
  r.Write("short", "abc");
  // "diff" has the same size and time on both sides, so nothing but its bytes can make it a
  // mismatch.
  for (auto* d : {&l, &r})
    for (const char* n : {"same", "diff", "short"}) test::SetMTime(*d / n, 1'000'000'000);
  TTreeCompare t;
  t.Criteria.Flags = TFolderCompareRules::kCheckContents | TFolderCompareRules::kCheckSize |
                     TFolderCompareRules::kIgnoreExtension;
  t.SetBases(l.path(), r.path());
  test::TScriptedPrompt prompt;
  t.BuildChildren(t.Root.get());
  std::vector<std::string> got;
  // Left is read without a null check, which holds because each name was written to both sides; a
  // file on the right only would have no left entry.
  for (auto& c : t.Root->Children)
    got.push_back(c->Left->Name + ":" + std::to_string(static_cast<int>(c->Status)));
  // Pairs come in name order, not in the order the files were written. Status 0 is equal and 2 is
  // different.
  EXPECT_EQ(got, (std::vector<std::string>{"diff:2", "same:0", "short:2"}));
  // Both sides the same folder: equal without a read, even for a file that
  // cannot be read at all.
  t.SetBases(l.path(), l.path());
  l.Write("unreadable", "x");
  t.BuildChildren(t.Root.get());
  for (auto& c : t.Root->Children) EXPECT_EQ(c->Status, TPairStatus::Match) << c->Left->Name;
  // The prompt was in place before the first build, so this covers both comparisons.
  EXPECT_TRUE(prompt.Texts().empty());
}

TEST(Differs, ContentsNotReadWhenTheSizeAlreadyDiffers) {
  TempDir l, r;
  l.Write("f", "ab");
  r.Write("f", "abc");
  l.Write("g", "ab");
  r.Write("g", "ab");
  TTreeCompare t;
  t.Criteria.Flags = TFolderCompareRules::kCheckContents | TFolderCompareRules::kCheckSize;
  t.SetBases(l.path(), r.path());
  // The listing is made apart from the pairing so that the files can be deleted in between. The
  // entries keep the sizes they were listed with: 2 against 3 for f, 2 against 2 for g.
  ReadContents(t.LeftFolder(), false);
  ReadContents(t.RightFolder(), false);
  // With the files gone, any read would fail and be reported as skipped.
  unlink((r / "f").c_str());
  unlink((r / "g").c_str());
  test::TScriptedPrompt prompt;
  MergePairs(t.Root.get(), t.LeftFolder(), t.RightFolder(), AddPair);
  // Fatal on failure, because the next lines index both children.
  ASSERT_EQ(t.Root->Children.size(), 2u);
  EXPECT_EQ(t.Root->Children[0]->Status, TPairStatus::Mismatch);  // f: sizes differ, nothing read
  EXPECT_EQ(t.Root->Children[1]->Status, TPairStatus::Match);     // g: read, skipped, counts as matching
  // The one question is for g. A read of f would have added another.
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

struct BaseCase {
  std::vector<std::string> left, right;
  // Expected rows as "left|right:status", with "-" for a missing side; 0 is equal, 3 left only, 4
  // right only.
  std::vector<std::string> pairs;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BaseCase; without it a failing case would be printed as raw bytes.
void PrintTo(const BaseCase& c, std::ostream* os) { *os << Joined(c.left) << " | " << Joined(c.right); }

class PairByBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(PairByBase, JoinsOneSidedFilesThatDifferInExtension) {
  TempDir l, r;
  // All files hold the same single byte, so with size as the criterion any two that are joined
  // come out as 0.
  for (const auto& n : GetParam().left) l.Write(n, "1");
  for (const auto& n : GetParam().right) r.Write(n, "1");
  TTreeCompare t;
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kIgnoreExtension;
  t.SetBases(l.path(), r.path());
  t.BuildChildren(t.Root.get());
  std::vector<std::string> got;
  for (auto& c : t.Root->Children)
    got.push_back((c->Left ? c->Left->Name : "-") + "|" + (c->Right ? c->Right->Name : "-") + ":" +
                  std::to_string(static_cast<int>(c->Status)));
  EXPECT_EQ(got, GetParam().pairs);
}

// Each file gets one partner at most: a.doc takes a.bak and a.txt stays alone. Base names match
// regardless of case, as A.txt and a.md show. A pair with equal full names is kept, so n.a joins
// n.b and not n.c.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairByBase,
    ::testing::Values(BaseCase{{"report.txt"}, {"report.bak"}, {"report.txt|report.bak:0"}},
                      BaseCase{{"a.doc", "a.txt"}, {"a.bak"}, {"a.doc|a.bak:0", "a.txt|-:3"}},
                      BaseCase{
                          {"x.1", "x.2"}, {}, {"x.1|-:3", "x.2|-:3"}},  // never two on the same side
                      BaseCase{{"only"}, {}, {"only|-:3"}},
                      BaseCase{{"A.txt", "b.c"}, {"a.md", "b.c"}, {"A.txt|a.md:0", "b.c|b.c:0"}},
                      // A name between them with another base name ends the search.
                      BaseCase{{"k.bak"}, {"k.c.d", "k.txt"}, {"k.bak|-:3", "-|k.c.d:4", "-|k.txt:4"}},
                      BaseCase{{"n.a", "n.c"}, {"n.b", "n.c"}, {"n.a|n.b:0", "n.c|n.c:0"}}));

// A plain TEST may share the fixture's name here, since the parameterised cases run under the
// suite name Cases/PairByBase.
TEST(PairByBase, LeftAloneWhenTheExtensionIsACriterion) {
  TempDir l, r;
  l.Write("report.txt", "1");
  r.Write("report.bak", "1");
  TTreeCompare t;
  t.Criteria.SetCheckExtension(true);
  t.SetBases(l.path(), r.path());
  t.BuildChildren(t.Root.get());
  EXPECT_EQ(t.Root->Children.size(), 2u);
}

// The first argument is the running sum, 0 to start, and no bytes leave it as it was. The sum of
// "abc" is not that of the common CRC-32, 0x352441C2, so a stock routine cannot stand in for this
// one.
TEST(Checksum, ProgramTable) {
  EXPECT_EQ(UpdateChecksum(0, "abc", 3), 0x9E89AF1Bu);
  EXPECT_EQ(UpdateChecksum(0, "", 0), 0u);
  // Continuing over pieces gives the sum of the whole.
  EXPECT_EQ(UpdateChecksum(UpdateChecksum(0, "a", 1), "bc", 2), 0x9E89AF1Bu);
}

class FileTimeText : public ::testing::Test {
 protected:
  // Regional settings are shared by the whole process; the reset runs even after a failed
  // expectation, so no later test inherits them.
  void TearDown() override { platform::ResetRegionalSettings(); }
  static int64_t At(int y, int mo, int d, int h, int mi, int s, int units = 0) {
    int64_t ft = 0;
    platform::CalendarToFileTime({y, mo, d, h, mi, s, units}, ft);
    return ft;
  }
};

TEST_F(FileTimeText, FormatsUnderTheRegionalSettings) {
  platform::RegionalSettings us;  // M/d/yy and h:mm:ss AMPM
  us.morning = "AM";
  us.afternoon = "PM";
  platform::SetRegionalSettings(us);
  EXPECT_EQ(FormatFileTime(At(1998, 12, 31, 12, 30, 30)), "12/31/98 12:30:30 pm");
  // The hour stays on the 24-hour clock even with a pm mark, and the marks are written in lower
  // case although set as "PM" and "AM".
  EXPECT_EQ(FormatFileTime(At(1998, 12, 31, 23, 59, 7)), "12/31/98 23:59:07 pm");
  EXPECT_EQ(FormatFileTime(At(2005, 3, 4, 9, 5, 0)), "3/4/05 9:05:00 am");
  EXPECT_EQ(FormatFileTime(-5), "?");

  platform::RegionalSettings de;
  de.shortDate = "dd.MM.yyyy";
  de.longTime = "HH:mm:ss";
  de.dateSeparator = ".";
  platform::SetRegionalSettings(de);
  // Doubled letters pad to two digits, giving 04.03. and 09. The blank at the end is the gap
  // before the morning or afternoon mark, which these settings do not set.
  EXPECT_EQ(FormatFileTime(At(2005, 3, 4, 9, 5, 0)), "04.03.2005 09:05:00 ");

  platform::RegionalSettings iso;
  iso.shortDate = "yyyy-MMM-d";
  iso.longTime = "H:mm:ss";
  iso.dateSeparator = "-";
  platform::SetRegionalSettings(iso);
  EXPECT_EQ(FormatFileTime(At(2005, 3, 4, 9, 5, 0)), "2005-Mar-4 9:05:00 ");
}

TEST_F(FileTimeText, ParsesToTwoSecondResolution) {
  platform::SetRegionalSettings(platform::RegionalSettings{});
  // An odd second is rounded down: 10:00:01 is read as 10:00:00. The year may have two digits or
  // four, and a missing time means midnight.
  EXPECT_EQ(ParseFileTime("12/31/98 10:00:01"), At(1998, 12, 31, 10, 0, 0));
  EXPECT_EQ(ParseFileTime("12/31/1998 10:00:01"), At(1998, 12, 31, 10, 0, 0));
  EXPECT_EQ(ParseFileTime("12/31/1998"), At(1998, 12, 31, 0, 0, 0));
  EXPECT_EQ(ParseFileTime(" 1/2/03 3:04 pm"), At(2003, 1, 2, 15, 4, 0));
  EXPECT_EQ(ParseFileTime("1/2/03 12:00:00 AM"), At(2003, 1, 2, 0, 0, 0));
  // What FormatFileTime writes reads back.
  EXPECT_EQ(ParseFileTime(FormatFileTime(At(2010, 7, 8, 16, 20, 44))), At(2010, 7, 8, 16, 20, 44));
  // Out-of-range months, days and hours are refused rather than carried over, so 2/30 does not
  // become a day in March. 1/1/1970 is a real date and is refused all the same.
  for (const char* bad :
       {"", "13/1/98", "2/30/98", "12/31/98 25:00", "tomorrow", "1/2/03 10:00 xx", "1/1/1970"})
    EXPECT_THROW(ParseFileTime(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace qv
