#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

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
  EXPECT_EQ(FreeBytes(""), 0);
  EXPECT_FALSE(MountPointOf(dir.path()).empty());
}

TEST(Paths, ConfigDirFollowsEnvironment) {
  test::ScopedConfigDir cfg;
  EXPECT_EQ(ConfigDir(), cfg.path());
}

TEST(Paths, MakeDirectoriesCreatesParents) {
  test::TempDir dir;
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));
  EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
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
  EXPECT_NE(code, 32);
  EXPECT_EQ(ErrnoOfUnmappedCode(code), EPIPE);
  EXPECT_EQ(ErrnoOfUnmappedCode(5), -1);
}

}  // namespace
}  // namespace qv::platform
