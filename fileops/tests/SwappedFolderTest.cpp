// Folders that change between the listing and the change made in them: a
// folder swapped for a link to another place, before the command or while it
// runs, must leave that place as it was; and backups that must not take each
// other's place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/FoldMech.h"
#include "platform/Fd.h"
#include "shell/core/Switches.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every file and folder below `root`, links not followed, with the contents
// of files and the text of links: what a victim holds.
std::vector<std::string> Holding(const std::string& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) out.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_directory()) out.push_back(rel + "/");
    else out.push_back(rel + " = " + ReadFileBytes(it->path().string()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SwappedFolderTest : public FileOpsTest {
 protected:
  SwappedFolderTest() {
    victim_ = dir_.MakeDir("victim");
    File(victim_ + "/data1.txt", "one");
    File(victim_ + "/sub/data2.txt", "two");
    before_ = Holding(victim_);
  }
  // Puts a link to the victim where the folder `path` was.
  void SwapForLink(const std::string& path) {
    fs::rename(path, path + ".moved");
    ASSERT_EQ(::symlink(victim_.c_str(), path.c_str()), 0);
  }
  // `step` runs each time the operation lets messages through: a change
  // made while the command is under way.
  void DuringOperation(std::function<void()> step) { prompt.onProcessMessages = std::move(step); }
  void ExpectVictimUntouched() { EXPECT_EQ(Holding(victim_), before_); }

  std::string victim_;
  std::vector<std::string> before_;
};

TEST_F(SwappedFolderTest, DeleteOfAFolderSwappedForALinkAfterTheListingLeavesItsTargetAlone) {
  File(L("doomed/a.txt"), "a");
  File(L("doomed/deep/b.txt"), "b");
  Load();
  SwapForLink(L("doomed"));
  TRowSelection sel{RowOf("doomed")};
  prompt.Then(Answer::Yes, "L").Then(Answer::Yes);
  DeleteSelection(tree, sel);
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("no longer the one that was listed")));
  EXPECT_TRUE(fs::is_symlink(L("doomed")));  // left alone, and so is the folder moved away
  EXPECT_EQ(ReadFileBytes(L("doomed.moved/deep/b.txt")), "b");
}

TEST_F(SwappedFolderTest, DeleteThatMeetsAFolderSwappedWhileItRunsStopsThere) {
  File(L("doomed/s1/a.txt"), "a");
  File(L("doomed/s2/a.txt"), "a");
  Load();
  // Both were listed as folders with doomed; once the delete has emptied
  // one of them, the other turns into a link.
  std::string swapped;
  DuringOperation([&] {
    for (const char* one : {"s1", "s2"}) {
      const std::string other = std::string(one) == "s1" ? "s2" : "s1";
      if (swapped.empty() && !fs::exists(L("doomed/" + std::string(one) + "/a.txt"))) {
        swapped = other;
        SwapForLink(L("doomed/" + other));
      }
    }
  });
  TRowSelection sel{RowOf("doomed")};
  prompt.Then(Answer::Yes, "L").Then(Answer::Yes);
  DeleteSelection(tree, sel);
  ASSERT_FALSE(swapped.empty());
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("no longer the one that was listed")));
  // The folder moved away was the one listed: what goes from it is what
  // the user chose; the link in its place stays.
  EXPECT_TRUE(fs::is_symlink(L("doomed/" + swapped)));
}

TEST_F(SwappedFolderTest, DeleteOfAListedLinkRemovesTheLinkOnly) {
  ASSERT_EQ(::symlink(victim_.c_str(), L("link").c_str()), 0);
  Load();
  TRowSelection sel{RowOf("link")};
  prompt.Then(Answer::Yes, "L").Then(Answer::Yes);
  DeleteSelection(tree, sel);
  ExpectVictimUntouched();
  EXPECT_FALSE(fs::exists(fs::symlink_status(L("link"))));
  EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(SwappedFolderTest, FileDeleteInAParentSwappedForALinkLeavesTheTargetsFile) {
  File(L("dir/data1.txt"), "mine");
  File(R("dir/data1.txt"), "mine");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("dir")));
  const int row = RowOf("data1.txt");
  ASSERT_GE(row, 0);
  SwapForLink(L("dir"));
  TRowSelection sel{row};
  prompt.Then(Answer::Yes, "L");
  DeleteSelection(tree, sel);
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("Could not delete " + L("dir/data1.txt"))));
}

TEST_F(SwappedFolderTest, CopyIntoATargetFolderSwappedForALinkWritesNothingThere) {
  File(L("dst/new.txt"), "new");
  File(L("dst/sub/data2.txt"), "overwritten?");
  File(R("dst/keep.txt"), "k");
  Load();
  SwapForLink(R("dst"));
  TRowSelection sel{RowOf("dst")};
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("no longer the one that was listed")));
}

TEST_F(SwappedFolderTest, FolderCopyThatMeetsATargetSwappedWhileItRunsStopsThere) {
  for (const char* sub : {"s1", "s2"}) {
    File(L("dst/" + std::string(sub) + "/data1.txt"), "overwritten?");
    File(L("dst/" + std::string(sub) + "/data3.txt"), "new");
    File(R("dst/" + std::string(sub) + "/y"), "y");
  }
  Load();
  // Once the copy has written into one of the target's folders (both there
  // before the copy), the other becomes a link.
  std::string swapped;
  DuringOperation([&] {
    for (const char* one : {"s1", "s2"}) {
      const std::string other = std::string(one) == "s1" ? "s2" : "s1";
      if (swapped.empty() && fs::exists(R("dst/" + std::string(one) + "/data1.txt"))) {
        swapped = other;
        SwapForLink(R("dst/" + other));
      }
    }
  });
  TRowSelection sel{RowOf("dst")};
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  ASSERT_FALSE(swapped.empty());
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("no longer the one that was listed")));
  EXPECT_THAT(Holding(R("dst/" + swapped + ".moved")), ElementsAre("y = y"));
}

TEST_F(SwappedFolderTest, FileCopyAndRenameInASwappedFolderChangeNothingThere) {
  File(L("sub/data2.txt"), "new", 2000);
  File(R("sub/data2.txt"), "old", 1000);
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("sub")));
  const int row = RowOf("data2.txt");
  ASSERT_GE(row, 0);
  TEntry* right = tree.Display.Row(row)->Right;
  SwapForLink(R("sub"));
  {
    MakeBackups = true;
    TRowSelection sel{row};
    EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
  }
  EXPECT_FALSE(right->Parent->Mechanism->RenameEntry(right, "renamed.txt"));
  ExpectVictimUntouched();
  EXPECT_THAT(Asked(), Contains(HasSubstr("Could not copy " + L("sub/data2.txt"))));
  EXPECT_THAT(Asked(), Contains(HasSubstr("Could not rename " + R("sub/data2.txt"))));
}

TEST_F(SwappedFolderTest, FolderCopyCopiesADanglingLinkAsALinkAndGoesOn) {
  File(L("d/a.txt"), "a");
  ASSERT_EQ(::symlink("../nowhere/at/all", L("d/dangling").c_str()), 0);
  File(L("d/z.txt"), "z");
  Load();
  TRowSelection sel{RowOf("d")};
  EXPECT_TRUE(CopySelection(tree, sel, TSide::Left));
  EXPECT_THAT(Asked(), IsEmpty());
  EXPECT_THAT(Holding(R("d")), ElementsAre("a.txt = a", "dangling -> ../nowhere/at/all", "z.txt = z"));
}

TEST_F(FileOpsTest, NothingIsCopiedThroughALoopIntoTheFolderAboveIt) {
  ASSERT_EQ(::symlink(".", L("loop").c_str()), 0);
  File(R("loop/l.txt"), "l");
  Load();
  tree.ExpandPair(FolderPairAt(RowOf("loop")));
  const int row = RowOf("l.txt");
  ASSERT_GE(row, 0);
  TRowSelection sel{row};
  EXPECT_FALSE(CopySelection(tree, sel, TSide::Right));
  EXPECT_THAT(Asked(), Contains(HasSubstr("link to a folder above it")));
  EXPECT_FALSE(fs::exists(L("l.txt")));
}

// Pairs of names whose classic backup names are the same.
struct BackupPair {
  const char* first;
  const char* second;
};

TEST_F(FileOpsTest, BackupsOfFilesSharingABackupNameNeverReplaceEachOther) {
  const BackupPair pairs[] = {
      {"x.ts", "x.tsx"}, {"a.js", "a.jsx"}, {"a.htm", "a.html"}, {"a.txt", "a.txu"}, {"Make", "Make."},
  };
  MakeBackups = true;
  int64_t time = 1000;
  // Three rounds of copies over both files; after each, every file's own
  // previous version is among the backups, whatever the order of the copies.
  for (int round = 1; round <= 3; ++round) {
    for (const BackupPair& p : pairs)
      for (const char* name : {p.first, p.second}) {
        File(R(name), "r" + std::to_string(round - 1) + " " + name, time);
        File(L(name), "r" + std::to_string(round) + " " + name, time + 10);
      }
    time += 100;
    Load();
    TRowSelection sel;
    for (int i = 0; i < tree.Display.Count(); ++i) sel.Select(i);
    ASSERT_TRUE(CopySelection(tree, sel, TSide::Left));
    EXPECT_THAT(Asked(), IsEmpty());
    platform::TFd dir(::open(R().c_str(), O_PATH | O_DIRECTORY));
    for (const BackupPair& p : pairs)
      for (const char* name : {p.first, p.second}) {
        SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
        const std::string backup = ChooseBackupName(dir.get(), name);
        ASSERT_FALSE(backup.empty());
        EXPECT_EQ(ReadFileBytes(R(backup)), "r" + std::to_string(round - 1) + " " + name);
      }
  }
  // An unambiguous name keeps the classic backup name.
  platform::TFd dir(::open(R().c_str(), O_PATH | O_DIRECTORY));
  File(R("report.txt"), "r");
  EXPECT_EQ(ChooseBackupName(dir.get(), "report.txt"), "report.~tx");
  EXPECT_EQ(ChooseBackupName(dir.get(), "x.tsx"), "x.tsx~");
  EXPECT_EQ(ChooseBackupName(dir.get(), "x.~~~"), "x.~~~~");  // its own classic name
}

}  // namespace
}  // namespace qv::test
