// Symbolic links to folders in a source tree: what a folder copy, the
// snapshot and a delete do with each layout. A copy takes nothing reached
// through a link that leads to the source base or above it, or into the
// target base, as cp refuses to copy a folder into itself; other links are
// copied as their content.
#include <unistd.h>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/Snapshot.h"
#include "shell/testsupport/Watchdog.h"

namespace qv::test {
namespace {

using Listing = std::vector<std::string>;

struct Layout {
  const char* name;
  // Links made below the base before the operation: (where, what to).
  // "@B" is the source base, "@T" the folder holding both bases, "@R" the
  // target base; anything else is used as it is.
  std::vector<std::pair<std::string, std::string>> links;
  Listing copied;    // what the copy adds to the target besides other/ and sub/
  Listing snapshot;  // what the snapshot lists below sub/ besides f
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class LinkLayoutTest : public FileOpsTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    File(L("sub/f"), "f");
    File(L("other/g"), "g");
    File(R("t/h"), "h");
    File(dir_ / "outside/o", "o");
    for (const auto& [where, to] : GetParam().links) {
      std::string target = to;
      if (target.rfind("@B", 0) == 0) target = left_ + target.substr(2);
      else if (target.rfind("@T", 0) == 0) target = dir_.path() + target.substr(2);
      else if (target.rfind("@R", 0) == 0) target = right_ + target.substr(2);
      ASSERT_EQ(::symlink(target.c_str(), (dir_ / where).c_str()), 0) << where;
    }
  }
};

TEST_P(LinkLayoutTest, FolderCopyTakesOnlyLinksThatLeadElsewhere) {
  Load();
  TRowSelection sel;
  for (int i = 0; i < tree.Display.Count(); ++i) sel.Select(i, true);
  FinishWithin(std::chrono::seconds(30), "folder copy", [&] { CopySelection(tree, sel, TSide::Left); });
  Listing want = {"other/", "other/g", "sub/", "sub/f", "t/", "t/h"};
  want.insert(want.end(), GetParam().copied.begin(), GetParam().copied.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(TreeListing(right_), want);
  EXPECT_THAT(Asked(), ::testing::ElementsAre());
}

TEST_P(LinkLayoutTest, SnapshotEndsAndOpensNoFolderHoldingTheBase) {
  TFolder base(nullptr, left_);
  FinishWithin(std::chrono::seconds(30), "snapshot reading", [&] { ReadWholeTree(&base); });
  Listing got;
  std::function<void(const TFolder*, const std::string&)> walk = [&](const TFolder* f,
                                                                     const std::string& at) {
    for (const auto& c : f->Children) {
      got.push_back(at + c->Name + (c->IsFolder() ? "/" : ""));
      if (c->IsFolder()) walk(static_cast<const TFolder*>(c.get()), at + c->Name + "/");
    }
  };
  walk(&base, "");
  Listing want = {"other/", "other/g", "sub/", "sub/f"};
  for (const auto& [where, to] : GetParam().links)
    if (where.rfind("L/", 0) == 0) want.push_back(where.substr(2) + "/");
  want.insert(want.end(), GetParam().snapshot.begin(), GetParam().snapshot.end());
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST_P(LinkLayoutTest, DeleteRemovesLinksAndNothingTheyLeadTo) {
  Load();
  TRowSelection sel{RowOf("sub")};
  prompt.Then(Answer::Yes, "L").Then(Answer::All);
  FinishWithin(std::chrono::seconds(30), "folder delete", [&] { DeleteSelection(tree, sel); });
  Listing left = {"other/", "other/g"};
  for (const auto& [where, to] : GetParam().links)
    if (where.rfind("L/", 0) == 0 && where.rfind("L/sub/", 0) != 0)
      left.push_back(where.substr(2) + "@");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(TreeListing(left_), left);
  EXPECT_EQ(TreeListing(right_), (Listing{"t/", "t/h"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "outside/o"), "o");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LinkLayoutTest,
    ::testing::Values(Layout{"BaseItself", {{"L/sub/lnk", "@B"}}, {}, {}},
                      Layout{"BasesParent", {{"L/sub/lnk", "@T"}}, {}, {}},
                      Layout{"DotDot", {{"L/sub/lnk", ".."}}, {}, {}},
                      Layout{
                          "SelectedRowLeadingAboveTheBase", {{"L/up", ".."}, {"L/self", "."}}, {}, {}},
                      Layout{"SeveralUpLinksPerLevel",
                             {{"L/sub/u1", "../.."}, {"L/sub/u2", "../.."}, {"L/sub/u3", "../../L"}},
                             {},
                             {}},
                      Layout{"SiblingInsideTheBase",
                             {{"L/sub/lnk", "../other"}},
                             {"sub/lnk/", "sub/lnk/g"},
                             {"sub/lnk/g"}},
                      Layout{"IntoTheTargetBase",
                             {{"L/sub/lnk", "@R/t"}, {"L/sub/top", "@R"}},
                             {},
                             {"sub/lnk/h", "sub/top/t/", "sub/top/t/h"}},
                      Layout{"ChainToTheBase", {{"chain", "@B"}, {"L/sub/lnk", "@T/chain"}}, {}, {}},
                      Layout{"ChainToASibling",
                             {{"chain", "@B/other"}, {"L/sub/lnk", "@T/chain"}},
                             {"sub/lnk/", "sub/lnk/g"},
                             {"sub/lnk/g"}},
                      Layout{"OutsideBothBases",
                             {{"L/sub/lnk", "@T/outside"}},
                             {"sub/lnk/", "sub/lnk/o"},
                             {"sub/lnk/o"}}),
    [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qv::test
