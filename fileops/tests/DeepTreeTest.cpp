// Trees whose paths grow far past the system's path limit: 500 folders of
// 20 letters (over 10,000 bytes). Copy, delete and the snapshot reach the
// bottom of them.
#include <limits.h>

#include <cstdlib>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/Snapshot.h"
#include "shell/testsupport/BuildTree.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

const std::string kName(20, 'n');
constexpr int kLevels = 500;

class DeepTreeTest : public FileOpsTest {
 protected:
  // L/top/nnnn.../nnnn/bottom.txt; returns the bottom folder's path below L.
  std::string MakeLeftTree() {
    const std::string deep = MakeDeepFolders(dir_.MakeDir("L/top"), kLevels, kName);
    EXPECT_GT(deep.size(), 2u * PATH_MAX);
    WriteFileBytes(deep + "/bottom.txt", "the bottom");
    return deep.substr(left_.size() + 1);
  }
};

TEST_F(DeepTreeTest, FolderCopyCopiesTheWholeTree) {
  const std::string rel = MakeLeftTree();
  Load();
  TRowSelection sel{RowOf("top")};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), ElementsAre());
  EXPECT_EQ(ReadFileBytes(R(rel + "/bottom.txt")), "the bottom");
  EXPECT_EQ(TreeListing(R()), TreeListing(L()));
}

TEST_F(DeepTreeTest, FolderDeleteRemovesTheWholeTree) {
  MakeLeftTree();
  Load();
  TRowSelection sel{RowOf("top")};
  prompt.Then(Answer::Yes, "L").Then(Answer::All);
  DeleteSelection(tree, sel);
  EXPECT_EQ(TreeListing(L()), std::vector<std::string>{});
  EXPECT_TRUE(Rows().empty());
}

TEST_F(DeepTreeTest, SnapshotListsTheDeepestFile) {
  MakeLeftTree();
  TFolder base(nullptr, left_);
  ReadWholeTree(&base);
  const std::string bytes = SnapshotBytes(&base);
  EXPECT_THAT(prompt.Texts(), ElementsAre());  // every checksum was read
  // The deepest file's record: its name, size 10, then time, attributes and
  // a checksum that is not the mark of an unreadable file.
  const std::string record = std::string("\2\12\0bottom.txt\12\0\0\0", 17);
  const size_t at = bytes.find(record);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(bytes.substr(at + record.size() + 12, 4), std::string(4, '\xff'));

  const std::string out = dir_ / "snap.bin";
  const std::string cmd =
      "timeout 30 '" + test::InBuildTree("quorva") + "' --snapshot=" + out + " " + left_;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(out), bytes);
}

}  // namespace
}  // namespace qv::test
