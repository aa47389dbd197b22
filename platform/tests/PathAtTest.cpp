// Paths longer than the system's limit: every call of the platform layer
// reaches them through descriptors of their folders.
#include <gtest/gtest.h>
#include <limits.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

const std::string kName(20, 'n');  // 500 of these make a path of over 10,000 bytes

TEST(PathAt, ShortPathsAreUsedAsTheyAre) {
  // A path within the limit is not split. An absolute name makes the *at calls ignore the
  // descriptor, so AT_FDCWD serves without opening a folder.
  TPathAt at("/tmp/x");
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(at.dir(), AT_FDCWD);
  EXPECT_STREQ(at.name(), "/tmp/x");
}

TEST(PathAt, DeepTreeIsReachedByEveryCall) {
  test::TempDir tmp;
  const std::string deep = test::MakeDeepFolders(tmp.path(), 500, kName);
  // At more than twice PATH_MAX, one intermediate descriptor is not enough: the path has to be
  // walked in several pieces.
  ASSERT_GT(deep.size(), 2u * PATH_MAX);

  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_TRUE(MakeDirectories(deep + "/a/b"));
  EXPECT_TRUE(IsDirectory(deep + "/a/b"));

  const std::string file = deep + "/a/f.txt";
  {
    // O_EXCL makes the open fail if the file is already there. The inner scope closes the
    // descriptor before the file is looked at by path.
    const TFd fd(OpenPath(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ASSERT_GE(fd.get(), 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd.get(), "hello", 5), 5);
  }

  FileStat st;
  ASSERT_TRUE(StatPath(file, st));
  EXPECT_EQ(st.size, 5);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(PathExists(file));

  std::vector<FolderItem> items;
  ASSERT_TRUE(ReadFolder(deep + "/a", items));
  // The two entries are the folder b and f.txt.
  EXPECT_EQ(items.size(), 2u);

  ASSERT_TRUE(SetReadOnly(file, true));
  ASSERT_TRUE(StatPath(file, st));
  EXPECT_TRUE(st.attributes & kAttrReadOnly);
  // Ten million units of 100 ns are one second. The file is read-only by now, but setting its time
  // takes ownership, not write permission.
  ASSERT_TRUE(SetModTime(file, st.mtime - 10'000'000));
  FileStat st2;
  ASSERT_TRUE(StatPath(file, st2));
  EXPECT_EQ(st2.mtime, st.mtime - 10'000'000);

  // Folders must be empty to be removed, so the file goes first, then b, then a, the last with a
  // trailing slash.
  ASSERT_TRUE(RenameNoReplace(file, deep + "/a/b/g.txt"));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(RemoveFile(deep + "/a/b/g.txt"));
  EXPECT_TRUE(RemoveDirectory(deep + "/a/b"));
  EXPECT_TRUE(RemoveDirectory(deep + "/a/"));
  EXPECT_FALSE(PathExists(deep + "/a"));
}

TEST(PathAt, FailuresKeepTheirCause) {
  test::TempDir tmp;
  const std::string deep = test::MakeDeepFolders(tmp.path(), 300, kName);
  // A folder missing half way down.
  std::string missing = deep;
  // Swaps the first folder name below the temporary folder, just after its slash, for one of the
  // same 20 bytes. The path thus stays about 6,300 bytes beyond the temporary folder's and still
  // has to be split.
  missing.replace(tmp.path().size() + 1, kName.size(), std::string(20, 'm'));
  TPathAt gone(missing + "/x");
  EXPECT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), ENOENT);
  FileStat st;
  // Cleared first, so that the ENOENT checked below comes from StatPath.
  errno = 0;
  EXPECT_FALSE(StatPath(missing, st));
  EXPECT_EQ(errno, ENOENT);
  // One name longer than a whole path may be cannot be split.
  TPathAt huge("/" + std::string(PATH_MAX + 10, 'x'));
  EXPECT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), ENAMETOOLONG);
}

}  // namespace
}  // namespace qv::platform
