/*
 * Checks how paths are made absolute, how free space and mount points are found for folders that
 * may not exist yet, how folders are created, and how errno values become DOS codes. The deep-tree
 * tests build chains of folders beyond PATH_MAX and expect the same answers as at their short
 * base. One test changes the working folder of the whole process and has to change it back before
 * it checks anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

// The folders named need not exist, since the text alone decides. A ".." at the root stays at the
// root, and doubled or trailing slashes vanish.
TEST(Paths, AbsolutePathResolvesDotsLexically) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/../c", "/a/c"}, {"/a/./b/", "/a/b"}, {"/", "/"}, {"/..", "/"}, {"//x//y", "/x/y"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.in), c.out) << c.in;
  EXPECT_EQ(AbsolutePath("rel")[0], '/');
}

TEST(Paths, FreeBytesUsesNearestExistingAncestor) {
  test::TempDir dir;
  EXPECT_GT(FreeBytes(dir.path()), 0);
  // Other tests write meanwhile, so the two readings agree only roughly.
  EXPECT_NEAR(FreeBytes(dir / "not/yet/made"), FreeBytes(dir.path()), 256.0 * 1024 * 1024);
  EXPECT_EQ(MountPointOf(dir / "not/yet/made"), MountPointOf(dir.path()));
  // An empty path has no ancestor to ask, and the answer is zero.
  EXPECT_EQ(FreeBytes(""), 0);
  EXPECT_FALSE(MountPointOf(dir.path()).empty());
}

// Beyond PATH_MAX, on the temporary folder's file system and, where it is
// a mount of its own, on /dev/shm, so that the mount point found is not "/".
TEST(Paths, MountPointAndFreeBytesOfADeepTree) {
  test::TempDir tmp;
  std::vector<std::string> bases = {tmp.path()};
  struct stat root, shm;
  std::string shmBase = "/dev/shm/qvtest-XXXXXX";
  // The device numbers differ when /dev/shm is a mount of its own. mkdtemp stands last, so a
  // folder is made there just in that case, and it writes the real name over the X's in shmBase.
  if (::stat("/", &root) == 0 && ::stat("/dev/shm", &shm) == 0 && shm.st_dev != root.st_dev &&
      ::mkdtemp(shmBase.data()))
    bases.push_back(shmBase);
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    const std::string deep = test::MakeDeepFolders(base, 150, std::string(40, 'm'));
    // 150 names of 40 bytes, each with a slash, come to 6,150 bytes against a PATH_MAX of 4,096 on
    // Linux.
    ASSERT_GT(deep.size(), size_t{PATH_MAX});
    EXPECT_EQ(MountPointOf(deep), MountPointOf(base));
    EXPECT_EQ(MountPointOf(deep + "/not/yet"), MountPointOf(base));
    EXPECT_GT(FreeBytes(deep), 0);
    EXPECT_NEAR(FreeBytes(deep + "/not/yet"), FreeBytes(base), 256.0 * 1024 * 1024);
  }
  if (bases.size() > 1) {
    EXPECT_EQ(MountPointOf(shmBase), "/dev/shm");
    // No TempDir owns this folder, so it is removed by hand.
    test::RemoveTree(shmBase);
  }
}

TEST(Paths, AbsolutePathFromADeepWorkingFolder) {
  test::TempDir tmp;
  const std::string deep = test::MakeDeepFolders(tmp.path(), 150, std::string(40, 'w'));
  // Keeps the way back. fchdir takes a descriptor, so it can enter a folder whose path is too long
  // for chdir.
  TFd here(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TFd there(OpenPath(deep, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(here && there);
  ASSERT_EQ(::fchdir(there.get()), 0);
  // Both results are taken inside the deep folder but compared after the return, so the checks run
  // in the original working folder.
  const std::string rel = AbsolutePath("a/../b");
  const std::string self = AbsolutePath("");
  ASSERT_EQ(::fchdir(here.get()), 0);
  EXPECT_EQ(rel, deep + "/b");
  EXPECT_EQ(self, deep);
}

TEST(Paths, ConfigDirFollowsEnvironment) {
  test::ScopedConfigDir cfg;
  EXPECT_EQ(ConfigDir(), cfg.path());
}

TEST(Paths, MakeDirectoriesCreatesParents) {
  test::TempDir dir;
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
  EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
  // A plain file in the place of a parent folder makes the call fail.
  dir.Write("file", "x");
  EXPECT_FALSE(MakeDirectories(dir / "file/sub"));
}

TEST(Errors, ErrnoMapsOntoDosCodes) {
  struct Case {
    int err;
    bool isPath;
    int code;
  } cases[] = {
      {ENOENT, false, 2},   {ENOENT, true, 3},    {EMFILE, false, 4}, {EACCES, false, 5},
      {EPERM, false, 5},    {EROFS, false, 19},   {EIO, false, 30},   {EBUSY, false, 32},
      {ETXTBSY, false, 32}, {ENOSPC, false, 112},
  };
  for (const auto& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err, c.isPath), c.code) << c.err;
  // errno values that collide with DOS codes must not take their texts.
  int code = DosCodeFromErrno(EPIPE);
  // EPIPE is 32 on Linux, and 32 is also the DOS code that EBUSY maps to above. EPIPE therefore
  // gets a code of its own, from which ErrnoOfUnmappedCode recovers the errno; for a real DOS code
  // such as 5 it gives -1.
  EXPECT_NE(code, 32);
  EXPECT_EQ(ErrnoOfUnmappedCode(code), EPIPE);
  EXPECT_EQ(ErrnoOfUnmappedCode(5), -1);
}

}  // namespace
}  // namespace qv::platform
