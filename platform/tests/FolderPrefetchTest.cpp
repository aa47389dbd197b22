// Reading folder trees ahead on worker threads gives what a direct read gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace
}  // namespace qv::platform
