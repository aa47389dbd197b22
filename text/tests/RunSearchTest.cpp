// The indexed run search against the plain one it replaced: on generated
// shapes and on real pairs of files, under many rules, both give the same
// rows and report the same progress.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/Watchdog.h"
#include "text/core/TextComparison.h"

namespace qv {
namespace {

// A shift-and-xor generator with fixed seeds, so each run sees the same texts. A state of 0 would
// stay 0 for good; the added 7 keeps seed 0 away from it.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  // Gives 0 to n - 1, and n must not be 0. Each call moves the state on, so adding, removing or
  // reordering a call changes all the data drawn after it.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// The last line gets its line end too, and an empty list gives an empty text.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct TextPair {
  std::string name, left, right;
};

// Closing braces and empty lines with one other line in three, which
// differs between the sides.
TextPair Braces(int blocks) {
  // Three lines a block, so 400 blocks make 1200 lines a side. Every brace and empty line has
  // hundreds of equal partners, yet a run of equal lines breaks after two.
  std::vector<std::string> l, r;
  for (int i = 0; i < blocks; ++i) {
    l.insert(l.end(), {"}", "", "left " + std::to_string(i)});
    r.insert(r.end(), {"}", "", "right " + std::to_string(i)});
  }
  return {"braces", Join(l), Join(r)};
}

// Lines drawn from a few common ones (braces, blank, a return) and rarer
// ones, then edited: changed, dropped, inserted, case or blanks altered.
std::vector<std::string> Drawn(Rng& r, int n, bool blanks) {
  static const char* kCommon[] = {"}", "", "    return 0;", "{", "  }", "\t}", "#endif", "else"};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    // Six lines in ten come from the common ones; the rest share 40 different calls, so even those
    // repeat in a text of 700 lines.
    const uint32_t pick = r.Below(10);
    if (pick < 6) out.push_back(kCommon[r.Below(8)]);
    else out.push_back("    call_" + std::to_string(r.Below(40)) + "(x);");
    // Without blanks the draw is skipped as well, so the flag changes the whole sequence and not
    // just the lines replaced.
    if (blanks && r.Below(15) == 0) out.back() = r.Below(2) ? "  " : "\t";
  }
  return out;
}

// Takes the lines by value because one edit changes them in place. A per1000 of 60 edits about 6
// lines in 100, and a sixth of those are dropped.
std::vector<std::string> Edited(Rng& r, std::vector<std::string> lines, int per1000) {
  std::vector<std::string> out;
  for (std::string& l : lines) {
    if (r.Below(1000) >= static_cast<uint32_t>(per1000)) {
      out.push_back(l);
      continue;
    }
    switch (r.Below(6)) {
      case 0: break;  // dropped
      case 1: out.push_back(l + " // changed"); break;
      case 2:
        out.push_back(l);
        out.push_back("inserted " + std::to_string(r.Below(9)));
        break;
      case 3:
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : l) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(l);
        break;
      case 4: out.push_back(l + "  "); break;
      default: out.push_back("\t" + l); break;
    }
  }
  return out;
}

// Read as binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string, which the test over the corpus rejects for the left side.
std::string Read(const std::string& name) {
  std::ifstream in(test::InBuildTree("text/tests/data/" + name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Expects bare line feeds: a line end that already has its carriage return would get a second one.
std::string WithCrLf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::vector<TextPair> Corpus() {
  std::vector<TextPair> c;
  c.push_back(Braces(400));
  {
    // Every line of one side unrelated to every line of the other.
    std::vector<std::string> l, r;
    // 7919 shares no factor with 1000, so the 900 left numbers are all different, only out of
    // order: 0, 919, 838 and so on.
    for (int i = 0; i < 900; ++i) {
      l.push_back("left line " + std::to_string(i * 7919 % 1000));
      r.push_back("right line " + std::to_string(i));
    }
    c.push_back({"unrelated", Join(l), Join(r)});
  }
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    Rng r(seed);
    // The base is drawn before it is edited, from the same generator. Only seed 3 mixes in lines
    // of blanks.
    const auto base = Drawn(r, 700, seed == 3);
    c.push_back({"drawn" + std::to_string(seed), Join(base), Join(Edited(r, base, 60))});
  }
  {
    // A block repeated with small changes, and the copies reordered.
    Rng r(9);
    // With 40 edits per 1000, a copy of 25 lines has about one change, so nearly every copy is a
    // plausible partner for every other.
    std::vector<std::string> block = Drawn(r, 25, false), l, rt;
    for (int i = 0; i < 30; ++i) {
      auto copy = Edited(r, block, 40);
      l.insert(l.end(), copy.begin(), copy.end());
      auto other = Edited(r, block, 40);
      // Every fourth copy goes to the front, so the right side begins with copies 28, 24, 20 down
      // to 0, followed by the others in order.
      rt.insert(i % 4 == 0 ? rt.begin() : rt.end(), other.begin(), other.end());
    }
    c.push_back({"repeated", Join(l), Join(rt)});
  }
  {
    // Lines of blanks against empty lines, with tabs.
    std::vector<std::string> l, r;
    // The steps of 3, 4 and 5 overlap in varying ways: at 0 and 12 blanks face a tab, at 3 blanks
    // face an empty line, and at 4 an empty line faces a tab.
    for (int i = 0; i < 300; ++i) {
      const std::string t = "\tv" + std::to_string(i % 23) + " =\tw;";
      l.insert(l.end(), {t, i % 3 ? "" : "   ", "}"});
      r.insert(r.end(),
               {i % 5 ? t : "    v" + std::to_string(i % 23) + " = w;", i % 4 ? "" : "\t", "}"});
    }
    c.push_back({"blanks", Join(l), Join(r)});
  }
  for (const char* name : {"reader", "report", "align"}) {
    const std::string l = Read(std::string(name) + "-old.txt"), r = Read(std::string(name) + "-new.txt");
    c.push_back({name, l, r});
  }
  c.push_back({"crlf", WithCrLf(Read("align-old.txt")), Read("align-new.txt")});
  return c;
}

struct RulesCase {
  const char* name;
  uint32_t mask, initial, skew;
  bool suppress;
  std::vector<TLineWeight> weights;
};

// The list is static, so the returned reference stays valid. The cases vary the mask, target and
// skew, and the weights include zero and negative ones.
const std::vector<RulesCase>& RulesCases() {
  static const std::vector<RulesCase> cases = {
      {"defaults", 0xE, 10, 500, false, {}},
      {"exact", 0x0, 4, 60, false, {}},
      {"ignoreAllBlanks", 0x1F, 3, 25, false, {}},
      {"minorAsMatch", 0xF, 6, 9, true, {}},
      {"requireOne", 0xE, 1, 3, false, {}},
      {"weights", 0xE, 10, 200, false, {{"return", 20}, {"}", 0}, {"call_1", 3}}},
      {"negativeWeights", 0x1E, 5, 40, false, {{"{", -3}, {"call", -20}, {"", 30}}},
      {"heavyAndWeightless", 0xE, 4, 30, false, {{"}", -20}, {"e", 0}, {"call_2", 9}, {"ab", 1}}},
      {"nearlyWeightless", 0xE, 3, 20, false, {{"e", -1}, {"a", -2}, {"}", 0}, {" ", 0}, {"i", -5}}},
      {"comments",
       0xE | TRulesObject::kSlashStarComments | TRulesObject::kLiteralsInDblQuotes,
       5,
       30,
       false,
       {}},
  };
  return cases;
}

// Only the first character of the left line counts, so "#endif" is hot and the same line after a
// tab is not. An empty line is fine, as its first character is the terminator.
class HashHot : public TTextComparison {
 public:
  bool IsHotMatch(const char* left, const char*) override { return left[0] == '#'; }
};

// Rows as text, and what progress reported.
std::string Align(TTextComparison& c, const TextPair& p, const RulesCase& rc, std::string& log) {
  // The comparison is given pointers to these locals, so all work on it, the relink included, is
  // done before returning.
  TMemoryStream l(p.left), r(p.right);
  c.MaxRows = 0;
  c.Rules.MinorMask = rc.mask;
  c.Rules.SetInitialMatch(rc.initial);
  c.Rules.SetSkewTolerance(rc.skew);
  c.Rules.SetSuppressRecursion(rc.suppress);
  c.Rules.Weights = rc.weights;
  c.ProgressInterval = 13;
  // The log is appended to and never cleared, so the caller passes a fresh string for each pass.
  c.OnProgress = [&log](TTextComparison&, int32_t, int32_t, int32_t ll, int32_t lr, int32_t cl,
                        int32_t cr, int32_t req, bool&) {
    log += std::to_string(ll) + "," + std::to_string(lr) + "," + std::to_string(cl) + "," +
           std::to_string(cr) + "," + std::to_string(req) + ";";
  };
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  EXPECT_EQ(c.Compare(), 0);
  auto rowsNow = [&c] {
    std::string rows;
    for (int32_t i = 0; i < c.RowCount(); ++i) {
      const TLineRow& row = c.Row(i);
      rows += std::to_string(row.LeftLine) + "/" + std::to_string(row.RightLine) + "/" +
              std::to_string(row.Kind) + " ";
    }
    return rows;
  };
  std::string rows = rowsNow();
  // A link aligns again from a pair the search did not choose.
  int32_t leftRow = -1, rightRow = -1;
  // Starts a third of the way down and takes the first row with a left line, then a row at least
  // three further on with a right line. With 30 rows and a left line in row 10, the right row is
  // 13 or later. If either is not found, the relink is skipped.
  for (int32_t i = c.RowCount() / 3; i < c.RowCount() && (leftRow < 0 || rightRow < 0); ++i) {
    if (leftRow < 0 && c.Row(i).LeftLine >= 0) leftRow = i;
    else if (leftRow >= 0 && rightRow < 0 && i > leftRow + 2 && c.Row(i).RightLine >= 0) rightRow = i;
  }
  if (leftRow >= 0 && rightRow >= 0) {
    EXPECT_EQ(c.Relink(leftRow, rightRow), 0);
    rows += "| " + rowsNow();
  }
  return rows;
}

TEST(RunSearch, IndexedGivesTheRowsAndProgressOfThePlainSearch) {
  const auto corpus = Corpus();
  for (const TextPair& p : corpus) {
    ASSERT_FALSE(p.left.empty()) << p.name;
    for (const RulesCase& rc : RulesCases()) {
      for (bool hot : {false, true}) {
        // Index 0 holds the reference search and index 1 the indexed one.
        std::string rows[2], log[2];
        for (int pass = 0; pass < 2; ++pass) {
          TTextComparison plain;
          HashHot hashHot;
          // A reference, not a copy: copying a HashHot into the base type would lose its override.
          // Both objects are new in each pass, so nothing carries over between the searches.
          TTextComparison& c = hot ? hashHot : plain;
          c.RunSearch =
              pass == 0 ? TTextComparison::TRunSearch::Reference : TTextComparison::TRunSearch::Indexed;
          rows[pass] = Align(c, p, rc, log[pass]);
        }
        EXPECT_EQ(rows[0], rows[1]) << p.name << " under " << rc.name << (hot ? ", hot" : "");
        // Compared inside EXPECT_TRUE so that a failure prints the names and not two very long
        // logs.
        EXPECT_TRUE(log[0] == log[1]) << p.name << " under " << rc.name << (hot ? ", hot" : "");
      }
    }
  }
}

// Random texts from a few lines under random rules, with row limits, cancels
// and a link: the pairs where the two searches could part.
TEST(RunSearch, RandomTextsAndRules) {
  static const char* kLines[] = {"}",  "",          "  ",        "\t",  "{",   "x",   "X",
                                 "x ", " x",        "a b",       "ab",  "#if", "'s'", "\"t\"",
                                 "f;", "/* c */ x", "x /* d */", "\tx", "f",   "e"};
  test::TScriptedPrompt prompt;  // "Too many lines!"
  // One generator serves all rounds, so a failing round can be repeated only by running the draws
  // of the rounds before it.
  Rng rng(2024);
  for (int round = 0; round < 600; ++round) {
    // Between 2 and all 20 of the lines are in play; a low number gives texts full of repeats.
    const uint32_t kinds = 2 + rng.Below(19);
    auto text = [&] {
      std::string t;
      for (uint32_t n = rng.Below(150); n > 0; --n) {
        t += kLines[rng.Below(kinds)];
        if (rng.Below(8) == 0) t += std::to_string(rng.Below(5));
        t += rng.Below(30) == 0 ? "\r\n" : "\n";
      }
      return t;
    };
    // One round in four makes the right side the left one with two lines added, so that long equal
    // runs occur too.
    const std::string left = text(), right = rng.Below(4) == 0 ? left + "}\n\n" : text();
    TRulesObject rules;
    // A third of the masks use any of the 32 bits, the others only the lowest five.
    rules.MinorMask = rng.Below(3) == 0 ? rng.Next() : rng.Below(0x20);
    rules.SetInitialMatch(1 + rng.Below(12));
    rules.SetSkewTolerance(rng.Below(4) == 0 ? rng.Below(3) : 1 + rng.Below(80));
    rules.SetSuppressRecursion(rng.Below(4) == 0);
    // The stop column may fall before the start column, or be 0; both searches must agree there
    // too.
    if (rng.Below(4) == 0) {
      rules.SetStartCol(1 + rng.Below(5));
      rules.SetStopCol(rng.Below(10));
    }
    // Half the rounds may get up to two weights, each from -25 to 34.
    for (uint32_t n = rng.Below(2) ? rng.Below(3) : 0; n > 0; --n)
      rules.Weights.push_back({kLines[rng.Below(kinds)], static_cast<int32_t>(rng.Below(60)) - 25});
    const bool hot = rng.Below(5) == 0;
    const int32_t interval = 1 + static_cast<int32_t>(rng.Below(20));
    const int32_t maxRows = rng.Below(10) == 0 ? 50 : 0;
    // Calls are counted from 1, so -1 never cancels.
    const int cancelAt = rng.Below(4) == 0 ? 1 + static_cast<int>(rng.Below(300)) : -1;
    std::string seen[2];
    for (int pass = 0; pass < 2; ++pass) {
      TMemoryStream l(left), r(right);
      TTextComparison plain;
      HashHot hashHot;
      TTextComparison& c = hot ? hashHot : plain;
      c.RunSearch =
          pass == 0 ? TTextComparison::TRunSearch::Reference : TTextComparison::TRunSearch::Indexed;
      c.Rules = rules;
      c.MaxRows = maxRows;
      c.ProgressInterval = interval;
      int calls = 0;
      std::string& log = seen[pass];
      c.OnProgress = [&](TTextComparison&, int32_t, int32_t, int32_t ll, int32_t lr, int32_t cl,
                         int32_t cr, int32_t req, bool& abort) {
        log += std::to_string(ll) + "," + std::to_string(lr) + "," + std::to_string(cl) + "," +
               std::to_string(cr) + "," + std::to_string(req) + ";";
        // Sets the flag on one call only, unlike the cancel test below, which keeps setting it.
        if (++calls == cancelAt) abort = true;
      };
      c.SetLeftStream(&l);
      c.SetRightStream(&r);
      auto rows = [&] {
        for (int32_t i = 0; i < c.RowCount(); ++i) {
          const TLineRow& row = c.Row(i);
          log += std::to_string(row.LeftLine) + "/" + std::to_string(row.RightLine) + "/" +
                 std::to_string(row.Kind) + " ";
        }
      };
      // Compare runs before its result is appended, so the progress it logs comes first. The
      // result is recorded, not required to be 0, since a cancel or the row limit may end the
      // comparison early.
      log += "compare " + std::to_string(c.Compare()) + ": ";
      rows();
      // From four rows on, a third and a half of the count are different rows: 1 and 2 for a count
      // of 4.
      if (c.RowCount() > 3) {
        log += "| link " + std::to_string(c.Relink(c.RowCount() / 3, c.RowCount() / 2)) + ": ";
        rows();
      }
    }
    ASSERT_TRUE(seen[0] == seen[1]) << "round " << round << ", rules " << rules.SaveToString();
  }
}

TEST(RunSearch, CancelStopsAtTheSamePair) {
  const TextPair p = Braces(300);
  // Each count must be reached before the comparison ends, or Compare would not return -1; a
  // smaller text could break the largest one.
  for (int cancelAt : {1, 7, 40, 41, 5000, 60001}) {
    std::string rows[2];
    for (int pass = 0; pass < 2; ++pass) {
      TMemoryStream l(p.left), r(p.right);
      TTextComparison c;
      c.RunSearch =
          pass == 0 ? TTextComparison::TRunSearch::Reference : TTextComparison::TRunSearch::Indexed;
      // Every tried pair reports: after a cancel the pairs of the same skew
      // are still tried.
      c.ProgressInterval = 1;
      int calls = 0;
      c.OnProgress = [&](TTextComparison&, int32_t, int32_t, int32_t, int32_t, int32_t cl, int32_t cr,
                         int32_t, bool& abort) {
        // Logged before the flag is set, so the pair that cancels is part of what is compared.
        rows[pass] += std::to_string(cl) + "," + std::to_string(cr) + ";";
        if (++calls >= cancelAt) abort = true;
      };
      c.SetLeftStream(&l);
      c.SetRightStream(&r);
      EXPECT_EQ(c.Compare(), -1);
      rows[pass] += "rows " + std::to_string(c.RowCount());
    }
    EXPECT_EQ(rows[0], rows[1]) << "cancelled at call " << cancelAt;
  }
}

// Weights that keep every line at or below 0: no run can ever reach its
// target, and the search must see that without walking each diagonal.
TEST(RunSearch, RunsThatCanNeverReachTheirTargetEndFast) {
  std::vector<std::string> lines;
  // Two equal texts of 2500 lines have 6.25 million pairs, and walking on from each would multiply
  // that by up to 2500.
  for (int i = 0; i < 2500; ++i) lines.push_back(i % 7 ? "f" : "f;");
  const std::string text = Join(lines);
  for (uint32_t mask : {0xEu, 0xEu | TRulesObject::kSlashStarComments}) {
    test::FinishWithin(std::chrono::seconds(60), "aligning lines that weigh nothing", [&] {
      TMemoryStream l(text), r(text);
      // The search is left at its default here, so only that one is timed.
      TTextComparison c;
      c.Rules.MinorMask = mask;
      c.Rules.Weights = {{"f;", 0}, {"f", -20}};
      c.SetLeftStream(&l);
      c.SetRightStream(&r);
      EXPECT_EQ(c.Compare(), 0);
      // Leaves only the lambda when it fails, which keeps the loop below from reading rows that
      // are not there.
      ASSERT_EQ(c.RowCount(), 2500);
      for (int32_t i = 0; i < c.RowCount(); ++i) {
        const TLineRow& row = c.Row(i);
        // Line i must pair with line i although nearly all lines are alike; the loop stops at the
        // first wrong row to keep the output short.
        if (row.LeftLine != i || row.RightLine != i || row.Kind != lkMatch) {
          ADD_FAILURE() << "row " << i;
          break;
        }
      }
    });
  }
}

}  // namespace
}  // namespace qv
