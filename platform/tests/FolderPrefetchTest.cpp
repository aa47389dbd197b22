// Reading folder trees ahead on worker threads gives what a direct read gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/FolderPrefetch.h"
#include "shell/testsupport/TempDir.h"
#include "shell/testsupport/Watchdog.h"

namespace qv::platform {
namespace {

std::vector<std::string> Names(std::vector<FolderItem> items) {
  std::vector<std::string> out;
  for (auto& i : items) out.push_back(i.name + (i.st.isDir ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FolderPrefetch, ListingsMatchDirectReadsOnceEach) {
  test::TempDir d;
  for (int i = 0; i < 30; ++i) d.Write("t/d" + std::to_string(i % 7) + "/f" + std::to_string(i), "x");
  d.Write("t/.hid/inner", "x");
  symlink("..", (d / "t/d1/up").c_str());  // back to t: never entered
  TFolderPrefetch pf({d / "t"}, false, 3);
  for (const std::string rel : {"t", "t/d0", "t/d1", "t/d6"}) {
    std::vector<FolderItem> direct, ahead;
    ASSERT_TRUE(ReadFolder(d / rel, direct));
    bool listed = false, selfOk = false;
    FileStat self;
    ASSERT_TRUE(pf.Take(d / rel, listed, ahead, selfOk, self)) << rel;
    EXPECT_TRUE(listed && selfOk);
    EXPECT_EQ(Names(ahead), Names(direct)) << rel;
    EXPECT_FALSE(pf.Take(d / rel, listed, ahead, selfOk, self)) << "handed over twice: " << rel;
  }
  bool listed, selfOk;
  FileStat self;
  std::vector<FolderItem> items;
  EXPECT_FALSE(pf.Take(d / "t/d1/up", listed, items, selfOk, self));  // a loop
  EXPECT_FALSE(pf.Take(d / "t/.hid", listed, items, selfOk, self));   // hidden, not asked for
  EXPECT_FALSE(pf.Take(d / "elsewhere", listed, items, selfOk, self));
}

// A look that does not wait reads nothing: with no workers a folder stays
// unread until a look that waits (or the walk) reads it.
TEST(FolderPrefetch, ALookThatDoesNotWaitReadsNothing) {
  test::TempDir d;
  d.Write("t/sub/f", "x");
  TFolderPrefetch pf({d / "t"}, false, 0);
  size_t seen = 0;
  auto count = [&](bool, const std::vector<FolderItem>& items) { seen = items.size(); };
  EXPECT_EQ(pf.Peek(d / "t", count, false), TFolderPrefetch::TPeek::NotYet);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(pf.Peek(d / "t", count), TFolderPrefetch::TPeek::Ready);
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(pf.Peek(d / "t", count, false), TFolderPrefetch::TPeek::Ready);
  EXPECT_EQ(pf.Peek(d / "t/sub", count, false), TFolderPrefetch::TPeek::NotYet);
  bool listed = false, selfOk = false;
  FileStat self;
  std::vector<FolderItem> items;
  ASSERT_TRUE(pf.Take(d / "t", listed, items, selfOk, self));
  EXPECT_EQ(pf.Peek(d / "t", count, false), TFolderPrefetch::TPeek::Gone);
}

TEST(FolderPrefetch, AFolderThatCannotBeListedHandsOnItsError) {
  test::TempDir d;
  std::string file = d.Write("file", "x");
  TFolderPrefetch pf({file}, false, 1);
  bool listed = true, selfOk = false;
  FileStat self;
  std::vector<FolderItem> items;
  errno = 0;
  ASSERT_TRUE(pf.Take(file, listed, items, selfOk, self));
  EXPECT_FALSE(listed);
  EXPECT_EQ(errno, ENOTDIR);
}

// Roots that overlap: one inside the other, or the same folder twice. Each
// folder is handed over once and asking again reads it directly; nothing
// waits on a read that was never queued.
TEST(FolderPrefetch, OverlappingRootsNeverWaitForever) {
  test::TempDir d;
  d.Write("s/a/f", "x");
  d.Write("s/backup/b/g", "x");
  const std::string s = d / "s", backup = d / "s/backup";
  struct Case {
    const char* name;
    std::vector<std::string> roots;
  } cases[] = {
      {"inner root read first", {s, backup}},
      {"outer root read first", {backup, s}},
      {"same folder twice", {s, s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int threads : {1, 4}) {
      TFolderPrefetch pf(c.roots, false, threads);
      test::FinishWithin(std::chrono::seconds(20), c.name, [&] {
        for (const std::string& path : {s, backup, s + "/a", backup, backup + "/b", backup + "/b"}) {
          bool listed = false, selfOk = false;
          FileStat self;
          std::vector<FolderItem> items;
          pf.Take(path, listed, items, selfOk, self);
        }
      });
      bool listed = false, selfOk = false;
      FileStat self;
      std::vector<FolderItem> items;
      EXPECT_FALSE(pf.Take(backup, listed, items, selfOk, self)) << "handed over twice";
    }
  }
}

// A folder wider than the read-ahead may hold and a chain deeper than the
// folders it may keep open: walked in order as Expand All walks, every
// listing is what a direct read gives, and no more listings wait than the
// bound, with any number of workers (none: the walk reads each itself).
TEST(FolderPrefetch, BoundedReadAheadOfADeepAndAWideTree) {
  test::TempDir d;
  const int wide = static_cast<int>(TFolderPrefetch::kMaxWaitingFolders) + 300;
  for (int i = 0; i < wide; ++i) d.Write("t/w/d" + std::to_string(i) + "/f", "x");
  std::string deep = "t/deep";
  for (int i = 0; i < 300; ++i) deep += "/n" + std::to_string(i % 3);
  d.Write(deep + "/leaf", "x");
  d.Write("t/z/f", "x");
  for (int threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    TFolderPrefetch pf({d / "t"}, false, threads);
    int folders = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
      bool listed = false, selfOk = false;
      FileStat self;
      std::vector<FolderItem> ahead, direct;
      ASSERT_TRUE(pf.Take(path, listed, ahead, selfOk, self)) << path;
      ASSERT_TRUE(listed && selfOk) << path;
      ASSERT_TRUE(ReadFolder(path, direct));
      EXPECT_EQ(Names(ahead), Names(direct)) << path;
      FileStat st;
      ASSERT_TRUE(StatPath(path, st));
      EXPECT_EQ(std::make_pair(self.device, self.inode), std::make_pair(st.device, st.inode)) << path;
      ++folders;
      std::vector<std::string> subs;
      for (auto& i : ahead)
        if (i.st.isDir) subs.push_back(i.name);
      std::sort(subs.begin(), subs.end(),
                [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
      for (auto& n : subs) walk(path + "/" + n);
    };
    test::FinishWithin(std::chrono::seconds(60), "walk", [&] { walk(d / "t"); });
    EXPECT_EQ(folders, 1 + 1 + wide + 300 + 1 + 1);
    EXPECT_LE(pf.MostWaitingFolders(), TFolderPrefetch::kMaxWaitingFolders);
  }
}

}  // namespace
}  // namespace qv::platform
