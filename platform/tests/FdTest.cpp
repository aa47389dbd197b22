// The descriptor owners: each descriptor is closed exactly once, and closing
// on the way out leaves errno to the call that failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/Fd.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(Fd, ClosesOnceWhateverWayItsOwnerGoes) {
  int raw;
  {
    TFd fd(OpenNull());
    raw = fd.get();
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(static_cast<bool>(fd));
  }
  EXPECT_FALSE(IsOpen(raw));

  // Moving hands the descriptor on; the one moved from holds nothing.
  TFd a(OpenNull());
  raw = a.get();
  TFd b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), -1);
  EXPECT_EQ(b.get(), raw);
  TFd c(OpenNull());
  const int old = c.get();
  c = std::move(b);  // the one c held is closed
  EXPECT_FALSE(IsOpen(old));
  EXPECT_EQ(c.get(), raw);
  EXPECT_TRUE(IsOpen(raw));

  // reset closes the old one and takes the new; release closes nothing.
  const int next = OpenNull();
  c.reset(next);
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_EQ(c.get(), next);
  EXPECT_EQ(c.release(), next);
  EXPECT_FALSE(c);
  EXPECT_TRUE(IsOpen(next));
  c.reset(next);
  c.reset(next);  // the same descriptor again stays open
  EXPECT_TRUE(IsOpen(next));
  c.reset();
  EXPECT_FALSE(IsOpen(next));

  // An exception between open and close does not leak it.
  try {
    TFd held(OpenNull());
    raw = held.get();
    throw std::runtime_error("between open and close");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(Fd, ClosingOnTheWayOutKeepsErrno) {
  // A close that fails would set errno (EBADF here) over the caller's.
  {
    TFd fd(OpenNull());
    ::close(fd.get());
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);
  TFd fd(OpenNull());
  ::close(fd.get());
  errno = EIO;
  fd.reset(OpenNull());
  EXPECT_EQ(errno, EIO);
  {
    TDir dir(::opendir("/"));
    ASSERT_TRUE(dir);
    ::close(dir.fd());
    errno = EACCES;
  }
  EXPECT_EQ(errno, EACCES);
}

TEST(Fd, ExplicitCloseReportsItsError) {
  TFd fd(OpenNull());
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd);
  EXPECT_EQ(fd.close(), 0);  // nothing held
  fd.reset(OpenNull());
  ::close(fd.get());
  errno = 0;
  EXPECT_EQ(fd.close(), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(fd);
}

TEST(Fd, DirTakesOverItsDescriptor) {
  test::TempDir tmp;
  tmp.Write("a", "1");
  tmp.Write("b", "2");
  TFd fd(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  const int raw = fd.get();
  TDir dir(std::move(fd));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir.fd(), raw);
  std::set<std::string> names;
  while (struct dirent* e = ::readdir(dir.get())) names.insert(e->d_name);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));
  TDir moved(std::move(dir));
  EXPECT_FALSE(dir);
  EXPECT_EQ(dir.fd(), -1);
  EXPECT_TRUE(IsOpen(raw));
  moved.reset();
  EXPECT_FALSE(IsOpen(raw));

  // A descriptor that is no folder: refused with fdopendir's errno, and
  // closed all the same.
  TFd file(::open((tmp / "a").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  const int fileRaw = file.get();
  errno = 0;
  TDir notDir(std::move(file));
  EXPECT_FALSE(notDir);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(IsOpen(fileRaw));

  // No descriptor at all: errno stays the failed open's.
  errno = 0;
  TDir none{TFd(::open((tmp / "missing").c_str(), O_RDONLY | O_DIRECTORY))};
  EXPECT_FALSE(none);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace qv::platform
