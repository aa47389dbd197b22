#include <gtest/gtest.h>

#include "shell/testsupport/TempDir.h"
#include "toolbar/core/ToolbarLayout.h"

namespace qv {
namespace {

// Three 22-pixel buttons on a 26-pixel top bar, the third hidden.
std::vector<TBarButton> Designed() {
  return {{"SessionBtn", 22, 22, true, 0}, {"ShowAnyBtn", 22, 22, true, 44}, {"PrintBtn", 22, 22, false, 0}};
}

std::string Shown(const std::vector<TBarButton>& buttons) {
  std::string out;
  for (const TBarButton& b : buttons)
    if (b.Visible) out += b.Name + "@" + std::to_string(b.Pos) + " ";
  return out;
}

TEST(ToolbarLayout, DesignIsCapturedFromTheVisibleButtons) {
  std::vector<TBarButton> buttons = Designed();
  buttons[2].Height = 30;  // a hidden button still widens the button size
  TBarDesign d = CaptureDesign(buttons, kAlignTop, 2, 26);
  ASSERT_EQ(d.Layout.size(), 2u);
  EXPECT_EQ(d.Layout[1].Name, "ShowAnyBtn");
  EXPECT_EQ(d.Layout[1].Pos, 44);
  EXPECT_EQ(d.ButtonWidth, 22);
  EXPECT_EQ(d.ButtonHeight, 30);
  EXPECT_EQ(d.SpacerSize, 11);
  EXPECT_EQ(d.FarMargin, 26 - 2 - 30);
  EXPECT_EQ(d.Thickness(kAlignTop), 26);
  EXPECT_EQ(d.Thickness(kAlignLeft), 22 + 2 + 26 - 2 - 30);
}

struct TStoredCase {
  const char* Name;
  const char* Section;  // the section's lines; empty for none
  bool Applied;
  int Align;
  const char* Shown;
};

TEST(ToolbarLayout, StoredSectionsLayTheBarOut) {
  const TStoredCase cases[] = {
      {"no section keeps the design", "", false, kAlignBottom, "SessionBtn@0 ShowAnyBtn@44 "},
      {"an unknown button is ignored", "Align=3\nNoSuchBtn=5\nPrintBtn=22\n", true, kAlignLeft, "PrintBtn@22 "},
      {"without Align the bar is at the top", "showanybtn=66\nSessionBtn=x\n", true, kAlignTop,
       "SessionBtn@0 ShowAnyBtn@66 "},
      {"an Align outside 1 to 4 is the top", "Align=9\nSessionBtn=4\n", true, kAlignTop, "SessionBtn@4 "},
      {"only Align hides every button", "Align=4\n", true, kAlignRight, ""},
  };
  for (const TStoredCase& c : cases) {
    test::TempDir dir;
    std::string text = *c.Section ? std::string("[Other]\nA=1\n[MainToolbar]\n") + c.Section : "[Other]\nA=1\n";
    TIniFile ini(dir.Write("q.ini", text));
    std::vector<TBarButton> buttons = Designed();
    int align = kAlignBottom;
    EXPECT_EQ(ApplyStoredLayout(ini, "MainToolbar", buttons, align), c.Applied) << c.Name;
    EXPECT_EQ(align, c.Align) << c.Name;
    EXPECT_EQ(Shown(buttons), c.Shown) << c.Name;
  }
}

TEST(ToolbarLayout, SavedLayoutIsReadBackAndResetErasesIt) {
  test::TempDir dir;
  TIniFile ini(dir.Write("q.ini", "[MainToolbar]\nStale=1\n[Other]\nA=1\n"));
  std::vector<TBarButton> buttons = Designed();
  buttons[0].Visible = false;
  buttons[2].Visible = true;
  buttons[2].Pos = 66;
  SaveLayout(ini, "MainToolbar", buttons, kAlignLeft);
  EXPECT_EQ(ini.ReadSection("MainToolbar"), (std::vector<std::string>{"Align", "ShowAnyBtn", "PrintBtn"}));

  std::vector<TBarButton> again = Designed();
  int align = kAlignTop;
  ASSERT_TRUE(ApplyStoredLayout(ini, "MainToolbar", again, align));
  EXPECT_EQ(align, kAlignLeft);
  EXPECT_EQ(Shown(again), "ShowAnyBtn@44 PrintBtn@66 ");

  TBarDesign d = CaptureDesign(Designed(), kAlignTop, 2, 26);
  ApplyDesign(d, again, align);
  EXPECT_EQ(align, kAlignTop);
  EXPECT_EQ(Shown(again), "SessionBtn@0 ShowAnyBtn@44 ");
  EraseLayout(ini, "MainToolbar");
  EXPECT_FALSE(ini.SectionExists("MainToolbar"));
  EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
}

TEST(ToolbarLayout, WriteErrorsAreIgnored) {
  test::TempDir dir;
  TIniFile ini(dir.MakeDir("a-folder"));  // every write is refused
  EXPECT_NO_THROW(SaveLayout(ini, "MainToolbar", Designed(), kAlignTop));
  EXPECT_NO_THROW(EraseLayout(ini, "MainToolbar"));
}

}  // namespace
}  // namespace qv
