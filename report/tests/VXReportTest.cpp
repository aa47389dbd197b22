// The printed report's engine: the layout language, pagination with its
// heading and footer, the spool file, and where rendering puts texts and
// rules, on a paint target that records what it is asked to draw.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "report/core/VXReport.h"
#include "shell/testsupport/FullFileSystem.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

// Every call as a line of text; a text is 10 pixels a letter.
class TRecorder : public IReportPaintTarget {
 public:
  std::vector<std::string> calls;
  void BeginPage() override { calls.push_back("page"); }
  void EndPage() override { calls.push_back("end"); }
  void SetFont(const TReportFont& f, int px, bool bold) override {
    calls.push_back("font " + f.Name + " " + std::to_string(px) + (bold ? " bold" : ""));
  }
  int TextWidth(const std::string& t) override { return 10 * static_cast<int>(t.size()); }
  void DrawText(int l, int t, int r, int b, TColumnAlign a, const std::string& s) override {
    const char* al = a == TColumnAlign::Left ? "L" : a == TColumnAlign::Center ? "C" : "R";
    calls.push_back("text " + std::to_string(l) + "," + std::to_string(t) + "-" + std::to_string(r) +
                    "," + std::to_string(b) + " " + al + " " + s);
  }
  void DrawLine(int x1, int y1, int x2, int y2, int pen) override {
    calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) +
                    "," + std::to_string(y2) + " w" + std::to_string(pen));
  }
  void DrawLogo(int l, int t, int r, int b) override {
    calls.push_back("logo " + std::to_string(l) + "," + std::to_string(t) + "-" + std::to_string(r) +
                    "," + std::to_string(b));
  }
  // The calls that start with `kind`.
  std::vector<std::string> Only(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind(kind, 0) == 0) out.push_back(c);
    return out;
  }
};

// Two fonts: Arial 10 points (13 pixels at 96 dpi) and 6 points (8 pixels).
void TwoFonts(TVXReport& r) {
  r.AddFont("Arial", 10, true, false, false);
  r.AddFont("Arial", 6, true, false, false);
}

TEST(VXReport, FontHeightsAreThoseOf96DotsPerInch) {
  EXPECT_EQ(FontHeightFromPoints(10), -13);
  EXPECT_EQ(FontHeightFromPoints(6), -8);
  EXPECT_EQ(FontHeightFromPoints(9), -12);
  EXPECT_EQ(FontHeightFromPoints(12), -16);
  EXPECT_EQ(PrintableFontName("Arial"), "Liberation Sans");
  EXPECT_EQ(PrintableFontName("courier new"), "Liberation Mono");
  EXPECT_EQ(PrintableFontName("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(PrintableFontName("DejaVu Sans"), "DejaVu Sans");
}

TEST(VXReport, LayoutLanguage) {
  struct Case {
    const char* text;
    int lineHeight, weight;
    bool leftRule;
    const char* columns;  // font, align, resolved width, "|" for a right rule
  } cases[] = {
      // Page 850 wide with margins 75: 700 units between them.
      {"F1L*C400R*", 15, 10, false, "1L150 1C400 1R150"},
      {"F1|L*R70L120|C30|L*R70L120|", 15, 10, true, "1L145 1R70 1L120| 1C30| 1L145 1R70 1L120|"},
      {"W8F1|L50|F2L*|", 15, 8, true, "1L50| 2L650|"},
      {"W4F2S50L*", 10, 4, false, "2S50 2L650"},
      // "+" adds up, a leading one is allowed, no number is 0.
      {"L+10+20R5+C", 15, 10, false, "1L30 1R5 1C0"},
      // Parsing stops at the first code it does not know.
      {"F1L*X R20", 15, 10, false, "1L700"},
      {"F2L*3R9", 10, 10, false, "2L700"},
      {"", 2, 10, false, ""},
      // Three "*" columns share 700 - 101: the remainder goes to the later ones.
      {"L*L*L*L101", 15, 10, false, "1L199 1L200 1L200 1L101"},
      {"F3L*", 2, 10, false, "3L700"},  // no such font: no height
  };
  for (const Case& c : cases) {
    TVXReport r;
    r.LeftMargin = r.RightMargin = 75;
    TwoFonts(r);
    r.BeginReport();
    r.SetLayout(7, c.text);
    r.AddLine(7, "");
    TRecorder rec;
    r.RenderRange(rec, {}, 1, 1);
    const TReportLayout& lay = r.Layout(7);
    std::string cols;
    for (const TReportColumn& col : lay.Columns) {
      if (!cols.empty()) cols += ' ';
      cols += std::to_string(col.FontNo) + "LCRS"[static_cast<int>(col.Align)] +
              std::to_string(col.Width) + (col.RightRule ? "|" : "");
    }
    EXPECT_EQ(cols, c.columns) << c.text;
    EXPECT_EQ(lay.LineHeight, c.lineHeight) << c.text;
    EXPECT_EQ(lay.LineWeight, c.weight) << c.text;
    EXPECT_EQ(lay.LeftRule, c.leftRule) << c.text;
  }
}

TEST(VXReport, BeginReportGivesEachFontAWholeLineLayout) {
  TVXReport r;
  TwoFonts(r);
  r.BeginReport();
  ASSERT_EQ(r.Layout(2).Columns.size(), 1u);
  EXPECT_EQ(r.Layout(2).Columns[0].FontNo, 2);
  EXPECT_EQ(r.Layout(2).Columns[0].Width, -1);
  EXPECT_EQ(r.Layout(2).LineHeight, 10);
  EXPECT_TRUE(r.Layout(3).Columns.empty());
  EXPECT_EQ(r.RemainingHeight(), -1);  // the first line starts a page
  EXPECT_EQ(r.PageCount, 0);
}

// A report whose heading records the moments it runs.
struct THeaded {
  TVXReport r;
  std::vector<std::string> log;
  explicit THeaded(int headingLines = 2) {
    TwoFonts(r);
    r.OnHeading = [this, headingLines](TVXReport& rep) {
      log.push_back("heading " + std::to_string(rep.PageNumber) +
                    " pages=" + std::to_string(rep.PageCount));
      for (int i = 0; i < headingLines; ++i) rep.AddLine(1, "head");
      rep.AddRule(1, 1, -1);
    };
    r.BeginReport();
  }
};

TEST(VXReport, PaginationByLineHeights) {
  THeaded h;
  // The first line starts page 1 and its heading before it is stored.
  EXPECT_EQ(h.r.RemainingHeight(), -1);
  h.r.AddLine(1, "first");
  ASSERT_EQ(h.log.size(), 1u);
  EXPECT_EQ(h.log[0], "heading 1 pages=1");
  // Heading 15 + 15 + rule 1, then the line: 46 of 1000.
  EXPECT_EQ(h.r.CurrentY, 46);
  std::string page = h.r.PageRecords(1);
  EXPECT_EQ(page.substr(0, 2), std::string("\0\0", 2));
  EXPECT_EQ(page.substr(2), std::string("\1head\0\1head\0U\1\1\1\0\1first\0", 24));

  // 1000 units hold 31 + 15k: lines 2 to 64 fit, the 65th starts page 2.
  for (int i = 2; i <= 64; ++i) h.r.AddLine(1, "x");
  EXPECT_EQ(h.r.PageCount, 1);
  EXPECT_EQ(h.r.RemainingHeight(), 1000 - 31 - 64 * 15);
  EXPECT_EQ(h.r.RemainingHeight(), 9);
  h.r.AddLine(2, "small");  // 10 high: does not fit in 9
  EXPECT_EQ(h.r.PageCount, 2);
  EXPECT_EQ(h.log.back(), "heading 2 pages=2");

  // EnsureRoom breaks only when the lines do not fit.
  const int before = h.r.PageCount;
  h.r.EnsureRoom(1, (h.r.RemainingHeight()) / 15);
  EXPECT_EQ(h.r.PageCount, before);
  h.r.EnsureRoom(1, h.r.RemainingHeight() / 15 + 1);
  EXPECT_EQ(h.r.PageCount, before + 1);
}

TEST(VXReport, LinesInsideTheHeadingNeverBreakAPage) {
  THeaded h(100);  // a heading taller than the page
  h.r.AddLine(1, "row");
  EXPECT_EQ(h.r.PageCount, 1);
  EXPECT_EQ(h.log.size(), 1u);
  h.r.AddLine(1, "row");  // the page is over-full: the next line starts a new one
  EXPECT_EQ(h.r.PageCount, 2);
}

TEST(VXReport, RulesAndPositions) {
  TVXReport r;
  TwoFonts(r);
  r.BeginReport();
  r.SetLayout(5, "F1|L*R70L120|C30|L*R70L120|");
  r.SetLayout(6, "W4F1S50L*");
  // Before the first page a rule is ignored.
  r.AddRule(5, 1, -1);
  EXPECT_EQ(r.PageCount, 0);
  r.AddLine(1, "a");
  r.AddRule(5, 1, -1);   // every column: 1 to 7
  r.AddRule(5, -3, -2);  // 5 to 6
  r.AddRule(6, 1, -1);
  EXPECT_EQ(r.CurrentY, 15 + 3);
  r.SetY(900);
  EXPECT_EQ(r.CurrentY, 850);
  const std::string page = r.PageRecords(1);
  EXPECT_EQ(page, std::string("\0\0\1a\0U\5\1\7\0U\5\5\6\0U\6\1\2\0A\x84\x03", 23));

  // Drawn at 100 dpi (one pixel a unit): the spacer gets no rule.
  TRecorder rec;
  r.RenderRange(rec, {}, 1, 1);
  const auto lines = rec.Only("line");
  // Layout 5 has 650 - 410 = 240 units for its two "*" columns.
  const std::vector<std::string> expected = {
      "line 100,65-220,65 w1", "line 220,65-290,65 w1", "line 290,65-410,65 w1", "line 410,65-440,65 w1",
      "line 440,65-560,65 w1", "line 560,65-630,65 w1", "line 630,65-750,65 w1", "line 440,66-560,66 w1",
      "line 560,66-630,66 w1", "line 150,67-750,67 w1"};
  EXPECT_EQ(lines, expected);
}

TEST(VXReport, FootersOnlyWithAFooterHeight) {
  for (int footer : {0, 40}) {
    TVXReport r;
    TwoFonts(r);
    int footers = 0, footY = 0;
    r.FooterHeight = footer;
    r.OnFooter = [&](TVXReport& rep) {
      ++footers;
      footY = rep.CurrentY;
      rep.AddLine(1, "foot");  // never starts a page of its own
    };
    r.BeginReport();
    for (int i = 0; i < 200; ++i) r.AddLine(1, "row");
    // 1000 (or 960) units hold 66 (or 64) lines of 15.
    EXPECT_EQ(r.PageCount, 4) << footer;
    // The last page gets no footer: footers come when the next page starts.
    EXPECT_EQ(footers, footer ? 3 : 0) << footer;
    if (footer) {
      EXPECT_EQ(footY, 1100 - 50 - 40 - 50);
      EXPECT_EQ(r.PageRecords(1).find(std::string("A\xf2\x03\1foot", 8)) != std::string::npos, true);
    }
  }
}

TEST(VXReport, RenderingAt300Dpi) {
  TVXReport r;
  r.LeftMargin = r.RightMargin = 75;
  TwoFonts(r);
  r.Fonts[1].Bold = true;
  r.TildeForTab = false;
  r.BeginReport();
  r.SetLayout(3, "W8F1|L50|F2R*|");
  r.AddLine(3, "L12\ttext~more\tignored");
  r.AddLine(3, "");  // no texts: the rules still stand
  TRecorder rec;
  // 300 dpi: 30 pixels a 10 units; the printable area starts 20 and 10 pixels in.
  r.RenderRange(rec, {300, 300, 20, 10}, 1, 1);
  // x = 75 + 4 = 79 -> (79 * 30 + 5) / 10 - 20 = 217; y 50 -> 140; the band ends at 64 -> 182.
  // The pen of weight 8 is (8 * 30 + 5) / 100 = 2 pixels.
  const std::vector<std::string> expected = {
      "page",
      "line 205,137-205,185 w2",     // left rule at x - 4 = 75 -> 205, from 49 -> 137 to 65 -> 185
      "font Arial 39",               // (13 * 30 + 5) / 10
      "text 217,140-343,182 L L12",  // to 79 + 50 - 8 = 121 -> 343
      "line 355,137-355,185 w2",     // 79 + 50 - 4 = 125 -> 355
      "font Arial 24 bold",          // (8 * 30 + 5) / 10
      // x = 129, 650 wide: text to 771 -> 2293, rule at 775 -> 2305; "~" is text.
      "text 367,140-2293,182 R text~more", "line 2305,137-2305,185 w2",
      // The empty line: 65 to 79.
      "line 205,182-205,230 w2", "font Arial 39", "line 355,182-355,230 w2", "font Arial 24 bold",
      "line 2305,182-2305,230 w2", "end"};
  EXPECT_EQ(rec.calls, expected);
}

TEST(VXReport, TildeSeparatesWhenAsked) {
  for (bool tilde : {true, false}) {
    TVXReport r;
    TwoFonts(r);
    r.TildeForTab = tilde;
    r.BeginReport();
    r.SetLayout(3, "L100L100");
    r.AddLine(3, "one~two");
    TRecorder rec;
    r.RenderRange(rec, {}, 1, 1);
    const auto texts = rec.Only("text");
    ASSERT_EQ(texts.size(), tilde ? 2u : 1u);
    EXPECT_EQ(texts[0], tilde ? "text 104,50-196,64 L one" : "text 104,50-196,64 L one~two");
  }
}

TEST(VXReport, EscapeSwitchesBoldInsideAColumn) {
  TVXReport r;
  TwoFonts(r);
  r.BeginReport();
  r.SetLayout(3, "L200L200");
  r.AddLine(3,
            "ab\x1b\x02\x01"
            "cd\x1b\x02\x02"
            "ef\x1bzgh\tnext");
  TRecorder rec;
  r.RenderRange(rec, {}, 1, 1);
  const std::vector<std::string> expected = {
      "page", "font Arial 13", "text 104,50-296,64 L ab", "font Arial 13 bold",
      "text 124,50-296,64 L cd", "font Arial 13", "text 144,50-296,64 L ef", "text 164,50-296,64 L gh",
      // The next column sets its font again: bold ends there.
      "font Arial 13", "text 304,50-496,64 L next", "end"};
  EXPECT_EQ(rec.calls, expected);
}

TEST(VXReport, LogoPlacement) {
  struct Case {
    TVXReport::TLogoAlign align;
    int shrink;
    const char* drawn;
  } cases[] = {
      {TVXReport::TLogoAlign::Left, 0, "logo 100,60-300,160"},
      {TVXReport::TLogoAlign::Right, 2, "logo 650,60-750,110"},
      {TVXReport::TLogoAlign::Center, -1, "logo 325,60-525,160"},
  };
  for (const Case& c : cases) {
    TVXReport r;
    TwoFonts(r);
    r.LogoWidth = 200;
    r.LogoHeight = 100;
    r.LogoOffset = 10;
    r.LogoAlignment = c.align;
    r.LogoShrink = c.shrink;
    r.BeginReport();
    r.AddLine(1, "x");
    TRecorder rec;
    r.RenderRange(rec, {}, 1, 1);
    EXPECT_EQ(rec.Only("logo"), std::vector<std::string>{c.drawn});
  }
}

class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = getenv("TMPDIR");
    if (t) saved_ = t, had_ = true;
    setenv("TMPDIR", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("TMPDIR", saved_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  test::TempDir tmp;
  std::string saved_;
  bool had_ = false;
};

// The open files of this process that lie in `dir` (a file without a name
// there shows as the folder, its number and "(deleted)").
int OpenFilesIn(const std::string& dir) {
  int n = 0;
  for (const std::string& fd : test::NamesIn("/proc/self/fd")) {
    char target[4096];
    const ssize_t len = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)).rfind(dir + "/", 0) == 0) ++n;
  }
  return n;
}

// A run stopped by a signal removes nothing, so the spool file is given no
// name in the temporary folder at all.
TEST_F(SpoolTest, UnnamedFileInTheTemporaryFolderClosedWithTheReport) {
  {
    TVXReport r;
    TwoFonts(r);
    r.BeginReport();
    EXPECT_EQ(r.SpoolFolder(), tmp.path());
    EXPECT_EQ(OpenFilesIn(tmp.path()), 1);
    for (int i = 0; i < 200; ++i) r.AddLine(1, "line " + std::to_string(i));
    EXPECT_EQ(test::NamesIn(tmp.path()), std::vector<std::string>{});
    // Starting again closes the first file.
    r.BeginReport();
    EXPECT_EQ(OpenFilesIn(tmp.path()), 1);
    r.AddLine(1, "x");
    TRecorder rec;
    r.RenderRange(rec, {}, 1, 1);
    EXPECT_EQ(rec.Only("text").size(), 1u);
  }
  EXPECT_EQ(OpenFilesIn(tmp.path()), 0);
  EXPECT_EQ(test::NamesIn(tmp.path()), std::vector<std::string>{});
}

TEST_F(SpoolTest, LongReportsPagesAndLines) {
  TVXReport r;
  TwoFonts(r);
  r.BeginReport();
  // 66 lines of 15 a page: 40000 lines make 607 pages, past 500.
  for (int i = 0; i < 40000; ++i) r.AddLine(1, "line " + std::to_string(i));
  EXPECT_EQ(r.PageCount, 607);
  const std::string line(5000, 'x');  // past 2046 letters
  r.NewPage();
  for (int i = 0; i < 10; ++i) r.AddLine(2, line);  // 50000 bytes in one page
  const std::string last = r.PageRecords(r.PageCount);
  EXPECT_EQ(last.size(), 2u + 10 * (line.size() + 2));
  EXPECT_NE(r.PageRecords(607).find("line 39999"), std::string::npos);
  TRecorder rec;
  r.RenderRange(rec, {}, 608, 999);  // clamped to the last page
  const auto texts = rec.Only("text");
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0].size(), std::string("text 104,50-746,59 L ").size() + 5000);
}

TEST_F(SpoolTest, ErrorsReachTheCallerAsMessages) {
  setenv("TMPDIR", (tmp.path() + "/missing").c_str(), 1);
  TVXReport r;
  TwoFonts(r);
  try {
    r.BeginReport();
    ADD_FAILURE() << "no error";
  } catch (const EReportError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create the report's spool file in " + tmp.path() +
                                         "/missing: No such file or directory");
  }

  setenv("TMPDIR", tmp.path().c_str(), 1);
  test::TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  setenv("TMPDIR", fs.path().c_str(), 1);
  {
    TVXReport full;
    TwoFonts(full);
    full.BeginReport();
    fs.Fill();
    try {
      for (int i = 0; i < 100000; ++i) full.AddLine(1, std::string(200, 'x'));
      ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot write the report's spool file in " + fs.path()),
                std::string::npos);
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
  }
  fs.Unfill();
  EXPECT_EQ(fs.Names(), "");
}

}  // namespace
}  // namespace qv
