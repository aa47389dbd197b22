/*
 * Checks the text form of a rules set: entries separated by semicolons, a letter and a hexadecimal
 * number, some with text after a slash. A text is loaded into a TRulesObject, looked at through
 * fields and getters, and saved again; the result is compared with an expected text or loaded into
 * a second object. Several settings share one 32-bit word, so the tests look at the neighbouring
 * bits as well as at the setting that changed. Loading limits numbers to a range, while the
 * setters of packed fields only cut them to the width of their bits.
 */
#include <gtest/gtest.h>

#include "rules/core/BuiltinRules.h"
#include "rules/core/RulesObject.h"

namespace qv {
namespace {

// One stored text, the state it must load to and the text it must be saved as. The saved text is
// given separately because saving normalises: "f30;t8;s1F40A00;mE" loses its f entry, and an empty
// text comes back with the defaults filled in.
struct LoadCase {
  const char* text;
  int32_t tab;
  uint32_t sync;
  uint32_t minor;
  int32_t columns;
  uint32_t options;
  std::string token;
  std::vector<TLineWeight> weights;
  const char* saved;
};
// GoogleTest finds this through the namespace of LoadCase and names a failing case by its text;
// without it the failure would show a dump of the struct's bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RulesLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(RulesLoad, ReadsFieldsAndWritesThemBack) {
  const LoadCase& c = GetParam();
  TRulesObject r;
  // Values set before the load separate what it replaces from what it leaves. Name is not part of
  // the text and must survive, while the stale weight and token must vanish even when, as with "",
  // no entry mentions them.
  r.Name = "kept";
  r.Weights.push_back({"stale", 3});
  r.CommentToken = "old";
  r.LoadFromString(c.text);
  EXPECT_EQ(r.Name, "kept");
  EXPECT_EQ(r.TabWidth, c.tab);
  EXPECT_EQ(r.SyncWord, c.sync);
  EXPECT_EQ(r.MinorMask, c.minor);
  EXPECT_EQ(r.ColumnWord, c.columns);
  EXPECT_EQ(r.OptionWord, c.options);
  EXPECT_EQ(r.CommentToken, c.token);
  // A different count ends the test here, because the loop indexes r.Weights up to the expected
  // size.
  ASSERT_EQ(r.Weights.size(), c.weights.size());
  for (size_t i = 0; i < c.weights.size(); ++i) {
    EXPECT_EQ(r.Weights[i].Match, c.weights[i].Match) << i;
    EXPECT_EQ(r.Weights[i].Weight, c.weights[i].Weight) << i;
  }
  EXPECT_EQ(r.SaveToString(), c.saved);
}

// 0x1F40A00 packs a skew tolerance of 0x1F4 = 500 in the high 16 bits, an initial match of 0x0A =
// 10 in bits 8 to 15, and a clear recursion flag in bit 0.
constexpr uint32_t S = TRulesObject::kDefaultSyncWord;

// Saving writes t, s and m in that order, then c and o only where they differ from 1 and 0, then
// the weights in the order read. A repeated entry replaces the earlier one: "t8;tA" gives 10, and
// "mE/2F2F;m1E" loses the token along with the old mask. Weights add up instead. A weight without
// a slash is taken whole as the match and its digits also as the number, so "w14" becomes "14"
// with 20, but "wZZ/x" and "w/y" have no readable number and are dropped.
INSTANTIATE_TEST_SUITE_P(
    Entries, RulesLoad,
    ::testing::Values(
        LoadCase{"", 4, S, 0xE, 1, 0, "", {}, "t4;s1F40A00;mE"},
        LoadCase{"f30;t8;s1F40A00;mE", 8, S, 0xE, 1, 0, "", {}, "t8;s1F40A00;mE"},
        LoadCase{"mE/2F2F", 4, S, 0xE, 1, 0, "//", {}, "t4;s1F40A00;mE/2F2F"},
        LoadCase{"m4A1E/52454D", 4, S, 0x4A1E, 1, 0, "REM", {}, "t4;s1F40A00;m4A1E/52454D"},
        // leading zero bytes of the token are lost; a bad token leaves it empty
        LoadCase{"m1F/00414243", 4, S, 0x1F, 1, 0, "ABC", {}, "t4;s1F40A00;m1F/414243"},
        LoadCase{"m1F/ZZ", 4, S, 0x1F, 1, 0, "", {}, "t4;s1F40A00;m1F"},
        LoadCase{"m1F/", 4, S, 0x1F, 1, 0, "", {}, "t4;s1F40A00;m1F"},
        // an unreadable mask keeps the default, the token is still read
        LoadCase{"m/2F2F", 4, S, 0xE, 1, 0, "//", {}, "t4;s1F40A00;mE/2F2F"},
        LoadCase{"mE/2F2F;m1E", 4, S, 0x1E, 1, 0, "", {}, "t4;s1F40A00;m1E"},
        LoadCase{"c500001", 4, S, 0xE, 0x500001, 0, "", {}, "t4;s1F40A00;mE;c500001"},
        LoadCase{"c1", 4, S, 0xE, 1, 0, "", {}, "t4;s1F40A00;mE"},
        LoadCase{"o1", 4, S, 0xE, 1, 1, "", {}, "t4;s1F40A00;mE;o1"},
        LoadCase{"tZZ;T8;x9", 4, S, 0xE, 1, 0, "", {}, "t4;s1F40A00;mE"},
        LoadCase{" t8 ; s640501", 8, 0x640501, 0xE, 1, 0, "", {}, "t8;s640501;mE"},
        LoadCase{"\tt8\r\n;;  ;", 8, S, 0xE, 1, 0, "", {}, "t8;s1F40A00;mE"},
        // the payload itself is not trimmed again
        LoadCase{"t 8", 4, S, 0xE, 1, 0, "", {}, "t4;s1F40A00;mE"},
        LoadCase{"t8;tA", 10, S, 0xE, 1, 0, "", {}, "tA;s1F40A00;mE"},
        LoadCase{"t", 4, S, 0xE, 1, 0, "", {}, "t4;s1F40A00;mE"},
        // 32-bit signed conversion: full patterns wrap (then are clamped),
        // longer numbers fail
        LoadCase{"tFFFFFFFF", 0, S, 0xE, 1, 0, "", {}, "t0;s1F40A00;mE"},
        LoadCase{"t100000000;s0000000000641401", 4, 0x641401, 0xE, 1, 0, "", {}, "t4;s641401;mE"},
        LoadCase{"ta;sffffffff", 10, 0xFFFF32FF, 0xE, 1, 0, "", {}, "tA;sFFFF32FF;mE"},
        // reserved bits survive
        LoadCase{"s1F40AFE;m7FFE0", 4, 0x1F40AFE, 0x7FFE0, 1, 0, "", {}, "t4;s1F40AFE;m7FFE0"},
        LoadCase{"w14/procedure;w1/begin",
                 4,
                 S,
                 0xE,
                 1,
                 0,
                 "",
                 {{"procedure", 20}, {"begin", 1}},
                 "t4;s1F40A00;mE;w14/procedure;w1/begin"},
        LoadCase{"w5/a/b;w14;wZZ/x;w/y;w2/ lead  ",
                 4,
                 S,
                 0xE,
                 1,
                 0,
                 "",
                 {{"a/b", 5}, {"14", 20}, {" lead", 2}},
                 "t4;s1F40A00;mE;w5/a/b;w14/14;w2/ lead"},
        LoadCase{"wFFFFFFFF/neg", 4, S, 0xE, 1, 0, "", {{"neg", -1}}, "t4;s1F40A00;mE;wFFFFFFFF/neg"}));

// A hand-edited configuration file may hold any number; loading keeps each
// field within what the rules editor can store, so the viewer and the report
// never see a tab width of millions or a zero skew tolerance.
TEST(RulesObject, NumbersBeyondTheEditorAreClampedOnLoading) {
  // s3201 has a high half of 0, so the skew tolerance rises to 1, while 0x32 = 50 in bits 8 to 15
  // is the highest initial match and stays. t80000000 is negative as a signed 32-bit number and
  // becomes 0. c500000 holds start column 0, raised to 1, and stop column 0x50 = 80; a stop column
  // of 0 is valid and is kept.
  struct Case {
    const char* text;
    int32_t tab;
    uint32_t initial, skew, start, stop;
  } cases[] = {
      {"t7FFFFFFF", 99, 10, 500, 1, 0}, {"t64", 99, 10, 500, 1, 0},
      {"t63", 99, 10, 500, 1, 0},       {"t0", 0, 10, 500, 1, 0},
      {"t80000000", 0, 10, 500, 1, 0},  {"s0", 4, 1, 1, 1, 0},
      {"s3201", 4, 50, 1, 1, 0},        {"sFFFFFFFF", 4, 50, 0xFFFF, 1, 0},
      {"s10100", 4, 1, 1, 1, 0},        {"c0", 4, 10, 500, 1, 0},
      {"c500000", 4, 10, 500, 1, 80},   {"cFFFFFFFF", 4, 10, 500, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    TRulesObject r;
    r.LoadFromString(c.text);
    EXPECT_EQ(r.TabWidth, c.tab) << c.text;
    EXPECT_EQ(r.InitialMatch(), c.initial) << c.text;
    EXPECT_EQ(r.SkewTolerance(), c.skew) << c.text;
    EXPECT_EQ(r.StartCol(), c.start) << c.text;
    EXPECT_EQ(r.StopCol(), c.stop) << c.text;
    // A second load and save must change nothing more, or a file would drift each time it is
    // written.
    TRulesObject back;
    back.LoadFromString(r.SaveToString());
    EXPECT_EQ(back.SaveToString(), r.SaveToString()) << c.text << ": the clamped values are stored";
  }
  TRulesObject r;
  r.LoadFromString("sFFFFFFFF");
  EXPECT_EQ(r.SyncWord & 0xFF, 0xFFu) << "recursion flag and reserved bits kept";
}

TEST(RulesObject, BuiltinSetsReadBackToTheirStoredText) {
  // Rows belong to kBuiltinRules by position, and the loop runs to the size of that table, so a
  // built-in set added or moved there needs the same change here.
  struct Expect {
    int32_t tab;
    uint32_t initial, skew;
    bool suppress;
    size_t weights;
  };
  const Expect expect[] = {
      {8, 10, 500, false, 0}, {4, 20, 600, false, 7}, {4, 20, 600, false, 1}, {8, 5, 100, true, 0}};
  for (size_t i = 0; i < kBuiltinRules.size(); ++i) {
    const auto& b = kBuiltinRules[i];
    TRulesObject r;
    r.LoadFromString(b.Value);
    EXPECT_EQ(r.TabWidth, expect[i].tab) << b.Name;
    EXPECT_EQ(r.InitialMatch(), expect[i].initial) << b.Name;
    EXPECT_EQ(r.SkewTolerance(), expect[i].skew) << b.Name;
    EXPECT_EQ(r.SuppressRecursion(), expect[i].suppress) << b.Name;
    EXPECT_EQ(r.Weights.size(), expect[i].weights) << b.Name;
    // The f entry is not kept by this object and is put back by hand. The rest must match exactly,
    // so built-in values have to be written in saved form: the same entry order, upper-case digits
    // and no entry that only repeats a default.
    EXPECT_EQ("f30;" + r.SaveToString(), b.Value);
  }
  EXPECT_EQ(kBuiltinRules[0].Name, kDefaultRulesName);
}

TEST(RulesObject, BuiltinMinorFlags) {
  // The sets are taken by position: 1 must stay the Pascal rules and 2 the C rules.
  TRulesObject pascal, c;
  pascal.LoadFromString(kBuiltinRules[1].Value);
  c.LoadFromString(kBuiltinRules[2].Value);
  EXPECT_TRUE(pascal.IgnoreEmbeddedWS() && pascal.ParenStarComments() && pascal.CurlyBraceComments() &&
              pascal.TokenComments());
  EXPECT_FALSE(pascal.SlashStarComments() || pascal.LiteralsInDblQuotes() || pascal.IgnoreMinorDiff());
  EXPECT_TRUE(c.SlashStarComments() && c.LiteralsInDblQuotes() && c.TokenComments() && c.IgnoreCase());
  EXPECT_FALSE(c.ParenStarComments() || c.LiteralsInQuotes());
}

TEST(RulesObject, FlagSettersTouchOnlyTheirBit) {
  struct Flag {
    uint32_t bit;
    bool (TRulesObject::*get)() const;
    void (TRulesObject::*set)(bool);
  };
  const Flag flags[] = {
      {0x1, &TRulesObject::IgnoreMinorDiff, &TRulesObject::SetIgnoreMinorDiff},
      {0x2, &TRulesObject::IgnoreCase, &TRulesObject::SetIgnoreCase},
      {0x4, &TRulesObject::IgnoreLeadingWS, &TRulesObject::SetIgnoreLeadingWS},
      {0x8, &TRulesObject::IgnoreTrailingWS, &TRulesObject::SetIgnoreTrailingWS},
      {0x10, &TRulesObject::IgnoreEmbeddedWS, &TRulesObject::SetIgnoreEmbeddedWS},
      {0x100, &TRulesObject::LiteralsInQuotes, &TRulesObject::SetLiteralsInQuotes},
      {0x200, &TRulesObject::LiteralsInDblQuotes, &TRulesObject::SetLiteralsInDblQuotes},
      {0x800, &TRulesObject::SlashStarComments, &TRulesObject::SetSlashStarComments},
      {0x1000, &TRulesObject::ParenStarComments, &TRulesObject::SetParenStarComments},
      {0x2000, &TRulesObject::CurlyBraceComments, &TRulesObject::SetCurlyBraceComments},
      {0x4000, &TRulesObject::TokenComments, &TRulesObject::SetTokenComments},
      {0x10000, &TRulesObject::FortranComments, &TRulesObject::SetFortranComments},
  };
  for (const Flag& f : flags) {
    // Each flag is switched on in an empty mask and off in a full one, so both times exactly its
    // own bit has to flip. For 0x2 that is 0 to 0x2 and FFFFFFFF to FFFFFFFD; a setter touching
    // another bit fails in one of the two.
    for (uint32_t start : {0u, 0xFFFFFFFFu}) {
      TRulesObject r;
      r.MinorMask = start;
      (r.*f.set)(start == 0);
      EXPECT_EQ(r.MinorMask, start ^ f.bit) << std::hex << f.bit;
      EXPECT_EQ((r.*f.get)(), start == 0) << std::hex << f.bit;
    }
  }
}

TEST(RulesObject, PackedFieldsKeepTheirNeighbours) {
  TRulesObject r;
  r.SyncWord = 0xFFFFFFFF;
  r.SetInitialMatch(0x123);  // only the low 8 bits fit
  EXPECT_EQ(r.SyncWord, 0xFFFF23FFu);
  EXPECT_EQ(r.InitialMatch(), 0x23u);
  // 70000 needs 17 bits and leaves 70000 - 65536 = 4464. The setter does not clamp, so a caller
  // has to limit the number first.
  r.SetSkewTolerance(70000);
  EXPECT_EQ(r.SkewTolerance(), 70000u & 0xFFFF);
  EXPECT_EQ(r.SyncWord & 0xFFFF, 0x23FFu);
  r.SetSuppressRecursion(false);
  EXPECT_EQ(r.SyncWord & 0xFF, 0xFEu) << "reserved bits 1-7 untouched";

  r.SetStartCol(5);
  // Stop column is the high half and start column the low half. The extra bit of 0x1FFFF is cut
  // off and must not disturb the 5 below it.
  r.SetStopCol(0x1FFFF);
  EXPECT_EQ(r.StartCol(), 5u);
  EXPECT_EQ(r.StopCol(), 0xFFFFu);
  EXPECT_EQ(static_cast<uint32_t>(r.ColumnWord), 0xFFFF0005u);
  r.SetStopCol(80);
  r.SetStartCol(1);
  EXPECT_EQ(r.ColumnWord, 0x500001);

  r.OptionWord = 0x10;
  r.SetFlexibleTerm(true);
  EXPECT_EQ(r.OptionWord, 0x11u);
  r.SetFlexibleTerm(false);
  EXPECT_EQ(r.OptionWord, 0x10u);
}

TEST(RulesObject, AssignCopiesEveryField) {
  TRulesObject a, b;
  // Gives every entry a value other than its default, so that a field forgotten by Assign shows up
  // in the saved text.
  a.LoadFromString("t2;s640501;m4A1E/52454D;c500001;o1;w14/function;w1/x");
  a.Name = "C-C++";
  b.Assign(a);
  EXPECT_EQ(b.Name, "C-C++");
  EXPECT_EQ(b.SaveToString(), a.SaveToString());
  a.Weights.clear();
  EXPECT_EQ(b.Weights.size(), 2u) << "weights are copied, not shared";
}

TEST(RulesObject, TokenRoundTripsUpToFourCharacters) {
  // The token is stored as hexadecimal digits, which is why one containing ";" or "/" cannot break
  // the entry apart and bytes that are not valid UTF-8 come back unchanged.
  for (std::string token : {"!", "REM", "--", "//;#", "\xFF\x80"}) {
    TRulesObject r, back;
    r.CommentToken = token;
    back.LoadFromString(r.SaveToString());
    EXPECT_EQ(back.CommentToken, token);
  }
  TRulesObject r, back;
  r.CommentToken = "ABCDE";
  back.LoadFromString(r.SaveToString());
  EXPECT_EQ(back.CommentToken, "ABCD") << "four characters at most";
  // Characters of several bytes are kept whole, beyond the four bytes of the
  // older form; leading zero bytes are dropped as that form drops them.
  struct Case {
    // Rows with an empty token only test reading. An odd number of digits is read as if a zero
    // stood in front: 00616263646 gives 00 06 16 26 36 46, and the leading zero byte is dropped.
    // The limit of four characters applies on saving, so "abcdef" is read with all six.
    std::string token, stored, back;
  } cases[] = {
      {"ab\xE2\x82\xAC\xE2\x82\xAC", "/6162E282ACE282AC", "ab\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xACx", "/E282ACE282ACE282ACE282AC",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {"", "/0000616263646566", "abcdef"},
      {"", "/00616263646", "\x06\x16\x26\x36\x46"},
      {"", "/6162636465XY", ""},
  };
  for (const Case& c : cases) {
    TRulesObject t, read;
    t.CommentToken = c.token;
    if (!c.token.empty()) {
      EXPECT_NE(t.SaveToString().find("mE" + c.stored), std::string::npos) << t.SaveToString();
    }
    read.LoadFromString(c.token.empty() ? "mE" + c.stored : t.SaveToString());
    EXPECT_EQ(read.CommentToken, c.back) << c.stored;
  }
}

// A tab width beyond the editor's range is in force as its limit and written
// back as the file held it, until another width is set.
TEST(RulesObject, AnOutOfRangeTabWidthIsWrittenBackAsRead) {
  TRulesObject r;
  r.LoadFromString("t64;s1F40A00");
  EXPECT_EQ(r.TabWidth, TRulesObject::kMaxTabWidth);
  EXPECT_EQ(r.SaveToString().rfind("t64;", 0), 0u) << r.SaveToString();
  TRulesObject copy;
  copy.Assign(r);
  EXPECT_EQ(copy.SaveToString().rfind("t64;", 0), 0u);
  // 99 is already the width in force, yet setting it must still discard the remembered 0x64 = 100.
  r.SetTabWidth(99);
  EXPECT_EQ(r.SaveToString().rfind("t63;", 0), 0u) << "a width the user set is written as set";
  r.LoadFromString("t64");
  // Assigning the field goes past SetTabWidth, and saving must still prefer the new value to the
  // one remembered from the file.
  r.TabWidth = 8;
  EXPECT_EQ(r.SaveToString().rfind("t8;", 0), 0u);
}

}  // namespace
}  // namespace qv
