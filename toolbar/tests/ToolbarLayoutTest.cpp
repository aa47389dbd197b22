/*
 * Checks the layout rules on plain button records, with no widgets involved. A layout is captured
 * from the design, replaced by a stored section, saved and erased again; the dialog's two lists
 * are filled from the buttons, changed by drops and turned back into positions. Pos runs along the
 * bar from its margin, so the design that sits at 2 and 46 in a window is 0 and 44 here. Most
 * functions change the buttons, lists or alignment passed to them, so tests start from new records
 * where an earlier call would matter.
 */
#include <gtest/gtest.h>

#include "shell/testsupport/TempDir.h"
#include "toolbar/core/ToolbarLayout.h"

namespace qv {
namespace {

// Three 22-pixel buttons on a 26-pixel top bar, the third hidden.
std::vector<TBarButton> Designed() {
  // The fields are name, width, height, visible and position along the bar.
  return {
      {"SessionBtn", 22, 22, true, 0}, {"ShowAnyBtn", 22, 22, true, 44}, {"PrintBtn", 22, 22, false, 0}};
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
  // 2 is the margin before the buttons and 26 the thickness of the bar.
  TBarDesign d = CaptureDesign(buttons, kAlignTop, 2, 26);
  ASSERT_EQ(d.Layout.size(), 2u);
  EXPECT_EQ(d.Layout[1].Name, "ShowAnyBtn");
  EXPECT_EQ(d.Layout[1].Pos, 44);
  EXPECT_EQ(d.ButtonWidth, 22);
  EXPECT_EQ(d.ButtonHeight, 30);
  // Half the button size along the bar: 22 / 2 on a top bar, although the height is now 30.
  EXPECT_EQ(d.SpacerSize, 11);
  // This is -6: the margin on the far side may be negative and is not cut off at 0.
  EXPECT_EQ(d.FarMargin, 26 - 2 - 30);
  EXPECT_EQ(d.Thickness(kAlignTop), 26);
  // A left bar is as thick as its buttons are wide, so 22 + 2 - 6 = 18.
  EXPECT_EQ(d.Thickness(kAlignLeft), 22 + 2 + 26 - 2 - 30);
}

struct TStoredCase {
  const char* Name;
  const char* Section;  // the section's lines; empty for none
  // The expected return value: whether a section was there to apply.
  bool Applied;
  int Align;
  const char* Shown;
};

// A key makes its button visible even when its value is no number: SessionBtn=x lands at 0. A
// button without a key is hidden, which is why a section holding only Align empties the bar.
TEST(ToolbarLayout, StoredSectionsLayTheBarOut) {
  const TStoredCase cases[] = {
      {"no section keeps the design", "", false, kAlignBottom, "SessionBtn@0 ShowAnyBtn@44 "},
      {"an unknown button is ignored", "Align=3\nNoSuchBtn=5\nPrintBtn=22\n", true, kAlignLeft,
       "PrintBtn@22 "},
      {"without Align the bar is at the top", "showanybtn=66\nSessionBtn=x\n", true, kAlignTop,
       "SessionBtn@0 ShowAnyBtn@66 "},
      {"an Align outside 1 to 4 is the top", "Align=9\nSessionBtn=4\n", true, kAlignTop,
       "SessionBtn@4 "},
      {"only Align hides every button", "Align=4\n", true, kAlignRight, ""},
  };
  for (const TStoredCase& c : cases) {
    test::TempDir dir;
    // The other section is there in both forms, so "no section" means a file without this bar's
    // section, not an empty file.
    std::string text =
        *c.Section ? std::string("[Other]\nA=1\n[MainToolbar]\n") + c.Section : "[Other]\nA=1\n";
    TIniFile ini(dir.Write("q.ini", text));
    std::vector<TBarButton> buttons = Designed();
    // No case stores the bottom, so a kept alignment can be told from one that was read or
    // replaced by the top.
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
  // Saving replaces the whole section: Stale is gone, and the hidden SessionBtn gets no key, since
  // a key would show it again.
  EXPECT_EQ(ini.ReadSection("MainToolbar"),
            (std::vector<std::string>{"Align", "ShowAnyBtn", "PrintBtn"}));

  std::vector<TBarButton> again = Designed();
  int align = kAlignTop;
  ASSERT_TRUE(ApplyStoredLayout(ini, "MainToolbar", again, align));
  EXPECT_EQ(align, kAlignLeft);
  EXPECT_EQ(Shown(again), "ShowAnyBtn@44 PrintBtn@66 ");

  TBarDesign d = CaptureDesign(Designed(), kAlignTop, 2, 26);
  // The design lists only visible buttons, so PrintBtn, shown by the stored layout, has to be
  // hidden again here.
  ApplyDesign(d, again, align);
  EXPECT_EQ(align, kAlignTop);
  EXPECT_EQ(Shown(again), "SessionBtn@0 ShowAnyBtn@44 ");
  EraseLayout(ini, "MainToolbar");
  EXPECT_FALSE(ini.SectionExists("MainToolbar"));
  EXPECT_EQ(ini.ReadString("Other", "A", ""), "1");
}

TEST(ToolbarLayout, WriteErrorsAreIgnored) {
  test::TempDir dir;
  // The path names a folder, so it cannot be opened as a file for writing.
  TIniFile ini(dir.MakeDir("a-folder"));  // every write is refused
  EXPECT_NO_THROW(SaveLayout(ini, "MainToolbar", Designed(), kAlignTop));
  EXPECT_NO_THROW(EraseLayout(ini, "MainToolbar"));
}

std::string Text(const std::vector<TBarItem>& list) {
  std::string out;
  for (const TBarItem& i : list) out += (out.empty() ? "" : " ") + (i.IsSpacer() ? "_" : i.Name);
  return out;
}

TEST(ToolbarLists, GapsBecomeSpacersAndTheBarIsLaidOutEndToEnd) {
  // 22-pixel buttons: spacers of 11; a gap of up to 5 is none.
  std::vector<TBarButton> buttons = {{"B", 22, 22, true, 46 + 22},
                                     {"A", 22, 22, true, 2},
                                     {"H", 22, 22, false, 0},
                                     {"C", 22, 22, true, 46 + 22}};
  TBarLists lists;
  // A ends at 2 + 22 = 24 and B starts at 68, so the gap of 44 gives four spacers. The 2 pixels
  // before A are too few for one.
  FillLists(buttons, kAlignTop, 11, lists);
  EXPECT_EQ(Text(lists[kOnBar]), "A _ _ _ _ B C");  // equal positions keep child order
  EXPECT_EQ(Text(lists[kAvailable]), "_ H");

  // A takes 0 to 22 and four spacers reach 66, so B goes there and C, which shared its position,
  // moves on to 88.
  LayoutFromList(lists[kOnBar], kAlignTop, 11, buttons);
  EXPECT_EQ(Shown(buttons), "B@66 A@0 C@88 ");
  // A left bar lays them top to bottom by their heights.
  buttons[0].Height = 30;
  // B takes 30 and the spacer 15, so A starts at 45. C is not in the list and is hidden.
  LayoutFromList({{"B"}, {}, {"A"}}, kAlignLeft, 15, buttons);
  EXPECT_EQ(Shown(buttons), "B@0 A@45 ");
}

struct TDropCase {
  const char* Name;
  // At is the row to insert before, counted while the dragged item is still in its list.
  int From, Item, To, At;
  // For an item that survives the move, this is its new row in the target list: A dropped at 3 in
  // its own list of three ends up in row 2.
  int Selected;  // -2 refused
  const char* Bar;
  const char* Available;
};

TEST(ToolbarLists, DropsAreRefusedOrMoveTheItem) {
  const int bar = kOnBar, avail = kAvailable;
  const TDropCase cases[] = {
      {"a button onto the available spacer", bar, 0, avail, 0, -2, "A _ B", "_ C"},
      {"an available button onto its spacer", avail, 1, avail, 0, -2, "A _ B", "_ C"},
      {"an item onto itself", bar, 0, bar, 0, -2, "A _ B", "_ C"},
      {"the available spacer moved", avail, 0, avail, 2, -2, "A _ B", "_ C"},
      {"the last item below the end", bar, 2, bar, 3, -2, "A _ B", "_ C"},
      {"past the end within a list", bar, 0, bar, 3, 2, "_ B A", "_ C"},
      {"moved up within a list", bar, 2, bar, 0, 0, "B A _", "_ C"},
      {"the spacer dragged in stays available", avail, 0, bar, 0, 0, "_ A _ B", "_ C"},
      {"a spacer dragged out is dropped", bar, 1, avail, 2, 1, "A B", "_ C"},
      {"a button put on the bar", avail, 1, bar, 1, 1, "A C _ B", "_"},
      {"a button taken off the bar", bar, 2, avail, 2, 2, "A _", "_ C B"},
  };
  for (const TDropCase& c : cases) {
    TBarLists lists;
    // An item without a name is a spacer. The lists are rebuilt for each case because DropItem
    // changes them in place.
    lists[kOnBar] = {{"A"}, {}, {"B"}};
    lists[kAvailable] = {{}, {"C"}};
    EXPECT_EQ(DropItem(lists, c.From, c.Item, c.To, c.At), c.Selected) << c.Name;
    // Both lists are compared for refused drops too, which must leave them as they were.
    EXPECT_EQ(Text(lists[kOnBar]), c.Bar) << c.Name;
    EXPECT_EQ(Text(lists[kAvailable]), c.Available) << c.Name;
  }
}

}  // namespace
}  // namespace qv
