// Two inputs of the same bytes are paired line by line without the search and
// reported without being split: the rows, the report and its exit code must
// be those the search gives, whatever the rules and the row limit.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "report/core/DifferencesReport.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "text/core/SameBytes.h"
#include "text/core/TextComparison.h"

namespace qv {
namespace {

using namespace std::string_literals;

// Aligns by the search alone.
class SearchOnly : public TTextComparison {
 public:
  // This is the reference side of the tests: with the switch off, equal inputs go through the
  // search like other inputs do.
  SearchOnly() { HotMatchByLeftLine = false; }
};

// Judges as the base class does and counts the pairs it is asked about.
class CountingPairs : public TTextComparison {
 public:
  // The shortcut pairs lines without asking for a judgement, so a count of 0 proves it was taken.
  // The base class still decides, which keeps the rows the same as without counting.
  TLineKind CompareLines(const char* left, const char* right, int32_t& weight) override {
    ++Compared;
    return TTextComparison::CompareLines(left, right, weight);
  }
  // It is not set back between runs, so a count belongs to a fresh object.
  int Compared = 0;
};

// What a run leaves behind, as plain values that can be compared after its streams and prompts are
// gone.
struct Aligned {
  int rc = 0;
  bool limit = false;
  std::vector<std::string> rows;
  std::vector<std::string> prompts;
};

Aligned Align(TTextComparison& c, const std::string& text, const TRulesObject& rules, int32_t maxRows) {
  // The prompt is in place before anything else, so that questions asked during Compare() are
  // answered and recorded.
  test::TScriptedPrompt prompt;
  // The streams end with this call while c belongs to the caller, so whatever is wanted from c is
  // copied into the result before returning.
  TMemoryStream l(text), r(text);
  c.Rules.Assign(rules);
  c.MaxRows = maxRows;
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  Aligned a;
  a.rc = c.Compare();
  a.limit = c.RowLimitReached();
  for (int32_t i = 0; i < c.RowCount(); ++i) {
    const TLineRow& row = c.Row(i);
    // A row becomes one string of left line, right line, kind and edit, so a failed comparison
    // prints the rows that differ in readable form.
    a.rows.push_back(std::to_string(row.LeftLine) + "/" + std::to_string(row.RightLine) + "/" +
                     std::to_string(row.Kind) + "/" + std::to_string(row.Edit));
  }
  a.prompts = prompt.Texts();
  return a;
}

// A named change to a rules object. The tests apply it to a new TRulesObject, so one setting does
// not leak into the next.
struct Rules {
  const char* name;
  std::function<void(TRulesObject&)> set;
};

const std::vector<Rules>& AllRules() {
  static const std::vector<Rules> rules = {
      {"default", [](TRulesObject&) {}},
      {"flexible", [](TRulesObject& r) { r.SetFlexibleTerm(true); }},
      {"no search", [](TRulesObject& r) { r.SetInitialMatch(0); }},
      {"high requirement, no skew, no recursion",
       [](TRulesObject& r) {
         r.SetInitialMatch(50);
         r.SetSkewTolerance(0);
         r.SetSuppressRecursion(true);
       }},
      {"every minor difference, ignored",
       [](TRulesObject& r) {
         r.MinorMask = 0x1FFFF;
         r.CommentToken = "//";
         r.SetLiteralsInQuotes(true);
       }},
      {"columns and tabs",
       [](TRulesObject& r) {
         r.SetStartCol(3);
         r.SetStopCol(6);
         r.TabWidth = 0;
       }},
      {"weights", [](TRulesObject& r) {
         r.SetInitialMatch(3);
         // A zero, a negative and a positive weight, for tokens that occur in the inputs: the
         // search has to weigh them, and the shortcut must still arrive at the same rows.
         r.Weights = {{"x", 0}, {"}", -5}, {"a", 20}};
       }}};
  return rules;
}

std::string Lines(int n, const std::vector<std::string>& cycle, const char* eol) {
  std::string out;
  // The cycle must not be empty, since its size is the divisor. Seven lines from a cycle of four
  // take the first to the fourth and then the first to the third again.
  for (int i = 0; i < n; ++i) out += cycle[static_cast<size_t>(i) % cycle.size()] + eol;
  return out;
}

struct Input {
  const char* name;
  // A std::string and not a pointer, because one input holds NUL bytes that would end a C string;
  // its literal has the s suffix for the same reason.
  std::string text;
};

const std::vector<Input>& AllInputs() {
  // The long lines are measured against the stream's chunk: one is longer than two chunks, one is
  // a letter short of a chunk and one is three letters over, so lines have to be put together from
  // several reads. The ^Z texts are split in two literals because the "a" after \x1a would be read
  // as another hex digit.
  const int32_t chunk = TStreamCache::kChunkSize;
  static const std::vector<Input> inputs = {
      {"empty", ""},
      {"one line", "only\n"},
      {"no final line end", "one\ntwo\nthree"},
      {"CR LF", "a\r\nb\r\n\r\n}\r\nlone\rcr\r\n"},
      {"lone CR", "a\rb\r\rc"},
      {"LF CR and mixed", "a\n\rb\r\nc\rd\n"},
      {"NUL bytes", "a\0b\n\0\n\r\0\n"s},
      {"^Z",
       "a\nb\x1a"
       "after\n"},
      {"starts with ^Z",
       "\x1a"
       "a\nb\n"},
      {"long lines", std::string(2 * chunk + 5, 'x') + "\nshort\n" + std::string(chunk - 1, 'y') +
                         "\r\n" + std::string(chunk + 3, 'z')},
      {"blank and braces", Lines(7, {"", "}", "  ", "x"}, "\n")},
      {"many lines", Lines(3000, {"int a = 1;", "}", "", "x = a;", "    return a;"}, "\n")},
  };
  return inputs;
}

// The rows of both paths, for every rules setting, input and row limit; the
// shortcut compares no pair.
TEST(SameBytes, RowsAreTheSearchsRows) {
  for (const Rules& rules : AllRules()) {
    TRulesObject r;
    rules.set(r);
    for (const Input& in : AllInputs()) {
      // 5 cuts off the seven lines of the blank and braces input, and 3000 is exactly the length
      // of the longest input, so the limit is tried at its edge too.
      for (int32_t maxRows : {0, 5, 3000}) {
        SCOPED_TRACE(std::string(rules.name) + " / " + in.name + " / maxRows " +
                     std::to_string(maxRows));
        // Both objects are new for each combination, so no count, limit or row of an earlier one
        // is left in them.
        SearchOnly search;
        CountingPairs fast;
        const Aligned want = Align(search, in.text, r, maxRows);
        const Aligned got = Align(fast, in.text, r, maxRows);
        EXPECT_EQ(got.rc, want.rc);
        EXPECT_EQ(got.limit, want.limit);
        EXPECT_EQ(got.rows, want.rows);
        // A question the search asks, such as one about a limit, must be asked by the shortcut in
        // the same words.
        EXPECT_EQ(got.prompts, want.prompts);
        EXPECT_EQ(fast.Compared, 0);
      }
    }
  }
}

// Progress reports and a cancel from one come as the search gives them.
TEST(SameBytes, ProgressAndCancelAsTheSearch) {
  const std::string text = Lines(3000, {"int a = 1;", "}", "", "x = a;"}, "\n");
  for (int32_t interval : {128, 1, 0}) {
    SCOPED_TRACE(interval);
    // Runs one comparison and returns its rows together with its progress calls, so that a single
    // comparison of the pairs covers both.
    auto run = [&](TTextComparison& c) {
      std::vector<std::string> calls;
      c.ProgressInterval = interval;
      c.OnProgress = [&](TTextComparison&, int32_t lc, int32_t rc, int32_t ll, int32_t lr, int32_t,
                         int32_t, int32_t req, bool& abort) {
        // The two counts left unnamed in the parameter list are not compared; the other five must
        // agree call by call.
        calls.push_back(std::to_string(lc) + " " + std::to_string(rc) + " " + std::to_string(ll) + " " +
                        std::to_string(lr) + " " + std::to_string(req));
        // The seventh report cancels, so both ways must have reported seven times by then, with
        // the interval 0 too, and must stop with the same rows.
        if (calls.size() == 7) abort = true;
      };
      const Aligned a = Align(c, text, TRulesObject(), 0);
      // -1 is the result of a cancelled comparison; 0 would mean that it ran to its end and the
      // cancel was ignored.
      EXPECT_EQ(a.rc, -1);
      return std::pair{a.rows, calls};
    };
    SearchOnly search;
    TTextComparison fast;
    EXPECT_EQ(run(fast), run(search));
  }
}

// Texts of the same lines but other bytes are left to the search.
TEST(SameBytes, OtherBytesAreSearched) {
  TRulesObject flexible;
  flexible.SetFlexibleTerm(true);
  CountingPairs c;
  // 6 bytes against 9: with flexible line ends the lines are equal, but the bytes are not.
  TMemoryStream l("a\nb\nc\n"s), r("a\r\nb\r\nc\r\n"s);
  c.Rules.Assign(flexible);
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  EXPECT_EQ(c.Compare(), 0);
  EXPECT_EQ(c.RowCount(), 3);
  // This also shows that the counter works, without which the zeros expected in the rows test
  // would prove nothing.
  EXPECT_GT(c.Compared, 0);
}

struct Reported {
  int rc;
  std::string out;
  std::vector<std::string> prompts;
};

// As RunDifferencesReport does it, with the search.
Reported SearchReport(const std::string& f1, const std::string& f2, const TRulesObject& rules,
                      const DifferencesReportOptions& opt) {
  test::TScriptedPrompt prompt;
  TFileStream l, r;
  EXPECT_TRUE(l.OpenRead(f1) && r.OpenRead(f2));
  SearchOnly c;
  c.Rules.Assign(rules);
  c.MaxRows = opt.maxRows;
  c.SetLeftStream(&l);
  c.SetRightStream(&r);
  // The alignment comes before the report, which is built from its rows.
  const int aligned = c.Compare();
  const TDifferencesReport report = BuildDifferencesReport(c, f1, f2, opt);
  std::ostringstream out;
  WriteReportLines(out, report.Lines, "\n");
  // The exit code is 2 when the alignment did not finish, even if differences were found;
  // otherwise 1 with difference blocks and 0 without.
  return {aligned != 0 ? 2 : report.DifferenceBlocks ? 1 : 0, out.str(), prompt.Texts()};
}

// The way under test: RunDifferencesReport opens the files and aligns them itself. The prompt is
// set up first here as well, so both ways are recorded alike.
Reported Report(const std::string& f1, const std::string& f2, const TRulesObject& rules,
                const DifferencesReportOptions& opt) {
  test::TScriptedPrompt prompt;
  std::ostringstream out;
  const int rc = RunDifferencesReport(f1, f2, rules, opt, out);
  return {rc, out.str(), prompt.Texts()};
}

// The report of two files of the same bytes (and of a file with itself) for
// every rules setting, layout and row limit.
TEST(SameBytes, ReportIsTheSearchsReport) {
  test::TempDir dir;
  struct Layout {
    const char* name;
    bool sideBySide;
    TReportDisplay display;
  };
  const Layout layouts[] = {{"one after the other", false, TReportDisplay::JustChanges},
                            {"side by side, show all", true, TReportDisplay::ShowAll},
                            {"one after the other, show all", false, TReportDisplay::ShowAll},
                            {"side by side, major only", true, TReportDisplay::JustMajorChanges}};
  for (const Input& in : AllInputs()) {
    // The two names are written anew for each input, so the files hold the same bytes in every
    // round.
    const std::string a = dir.Write("a.txt", in.text), b = dir.Write("b.txt", in.text);
    for (const Rules& rules : AllRules()) {
      TRulesObject r;
      rules.set(r);
      for (const Layout& layout : layouts) {
        for (int32_t maxRows : {0, 5, TTextComparison::kDefaultMaxRows}) {
          SCOPED_TRACE(std::string(in.name) + " / " + rules.name + " / " + layout.name + " / maxRows " +
                       std::to_string(maxRows));
          DifferencesReportOptions opt;
          opt.sideBySide = layout.sideBySide;
          opt.display = layout.display;
          opt.maxRows = maxRows;
          // The date is part of the heading; left to the clock, two reports made a second apart
          // would differ.
          opt.dateTime = "12/31/98 12:30:30";
          const Reported want = SearchReport(a, b, r, opt);
          const Reported got = Report(a, b, r, opt);
          EXPECT_EQ(got.rc, want.rc);
          EXPECT_EQ(got.out, want.out);
          EXPECT_EQ(got.prompts, want.prompts);
          // The same path is given for both sides, so one file is open in two streams at once and
          // must still read as two full inputs.
          const Reported self = Report(a, a, r, opt);
          const Reported selfWant = SearchReport(a, a, r, opt);
          EXPECT_EQ(self.rc, selfWant.rc);
          EXPECT_EQ(self.out, selfWant.out);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv
