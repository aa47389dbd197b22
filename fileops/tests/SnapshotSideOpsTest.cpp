// The file operations on a comparison with a snapshot side: whatever would
// change the snapshot, or needs contents from it, is refused before anything
// is done; the live side can still be worked on.
#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/QuickCompareCmd.h"
#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

class SnapshotSideOpsTest : public FileOpsTest {
 protected:
  std::string snap_;
  // The right side becomes the snapshot of R as it is now.
  void LoadWithSnapshot() {
    TFolder base(nullptr, R());
    ReadWholeTree(&base);
    snap_ = dir_.Write("right.snp", SnapshotBytes(&base));
    std::string error;
    auto image = TSnapshotImage::Load(snap_, error);
    ASSERT_NE(image, nullptr) << error;
    Load();
    tree.SetBases(L(), snap_);
    UseSnapshotSide(tree, TSide::Right, image);
    tree.ExpandPair(tree.Root.get());
  }
};

TEST_F(SnapshotSideOpsTest, CopyEitherWayIsRefusedBeforeAnything) {
  File(L("a.txt"), "new");
  File(R("a.txt"), "old", 1'500'000'000);
  File(L("only.txt"), "x");
  LoadWithSnapshot();
  const std::string before = ReadFileBytes(snap_);
  const auto listing = TreeListing(L());
  for (TSide from : kSides) {
    TRowSelection sel{0, 1};
    EXPECT_FALSE(CopySelection(tree, sel, from));
  }
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Texts()[0],
            "Cannot copy to " + snap_ + "\r\rIt is a snapshot file, which is never changed.");
  EXPECT_EQ(prompt.Texts()[1].rfind("Cannot copy from " + snap_ + "\r\r", 0), 0u);
  EXPECT_EQ(ReadFileBytes(snap_), before);
  EXPECT_EQ(TreeListing(L()), listing);
  EXPECT_EQ(ReadFileBytes(L("a.txt")), "new");
  EXPECT_EQ(ReadFileBytes(R("a.txt")), "old");
}

TEST_F(SnapshotSideOpsTest, DeleteOffersOnlyTheLiveSideAndRenameIsRefused) {
  File(L("a.txt"), "a");
  File(R("a.txt"), "a");
  File(R("b.txt"), "b");
  LoadWithSnapshot();
  const std::string before = ReadFileBytes(snap_);
  // Only snapshot entries chosen: refused without the question.
  TRowSelection onlySnap{RowOf("b.txt")};
  DeleteSelection(tree, onlySnap);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].dialog, "Message");
  // Both: the question counts nothing on the snapshot side, and a scripted
  // answer for both sides still removes only the live file.
  TRowSelection both{RowOf("a.txt"), RowOf("b.txt")};
  prompt.Then(Answer::Yes, "LR");
  DeleteSelection(tree, both);
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[1].detail, "left=1 right=0 checked=L");
  EXPECT_FALSE(PathExists(L("a.txt")));
  EXPECT_THAT(Rows(), ElementsAre("-|a.txt:4", "-|b.txt:4"));
  // Rename on the snapshot side asks nothing and changes nothing.
  EXPECT_FALSE(RenameWithDialog(tree, tree.Display.Row(0)->Right));
  ASSERT_EQ(prompt.Asked().size(), 3u);
  EXPECT_EQ(prompt.Texts()[2], "Cannot rename " + snap_ + "/a.txt\r\rIt is in the snapshot file " +
                                   snap_ + ", which holds no contents and is never changed.");
  EXPECT_EQ(ReadFileBytes(snap_), before);
  EXPECT_TRUE(PathExists(R("a.txt")));
}

class TSilentView : public IQuickCompareView {
 public:
  void Start(const std::string&) override {}
  void ShowFile(const std::string&) override {}
  bool IsVisible() const override { return false; }
  void ShowResult(const TQuickCompareSummary&) override {}
  void Hide() override {}
};

// The quick compare of a pair with a snapshot side compares its checksums;
// the live files are read, the snapshot's are not looked for on disk.
TEST_F(SnapshotSideOpsTest, QuickCompareUsesTheStoredChecksums) {
  File(L("same.txt"), "same");
  File(R("same.txt"), "same");
  File(L("edited.txt"), "after");
  File(R("edited.txt"), "befor");
  LoadWithSnapshot();
  TRowSelection sel{RowOf("edited.txt"), RowOf("same.txt")};
  TSilentView view;
  const TQuickCompareSummary s = QuickCompareSelection(tree, sel, view);
  EXPECT_EQ(s.Matches, 1);
  EXPECT_EQ(s.Mismatched, std::vector<std::string>{"   edited.txt"});
  EXPECT_TRUE(s.Skipped.empty());
  EXPECT_TRUE(prompt.Asked().empty());
}

}  // namespace
}  // namespace qv::test
