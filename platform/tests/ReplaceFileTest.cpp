// The one routine that replaces a file's contents, and the file copy built on it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceFile.h"
#include "shell/testsupport/FullFileSystem.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

using test::NamesIn;
using test::ReadFileBytes;
using Names = std::vector<std::string>;

// The permission bits with set-id and sticky, of the file a link leads to; 0 if it cannot be read.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// lstat looks at the link itself, so a dangling link counts as well.
bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Sets the umask for a scope and says what it was when the scope ends.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which the destructor puts back. The mask belongs to the
  // whole process, so other threads see it too.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)), mask_(mask) {}
  ~ScopedUmask() { ::umask(old_); }
  mode_t Current() const {
    // A umask can be read only by setting one. Setting mask_ again returns whatever the tested
    // code left behind, and puts the expected mask back in the same step.
    mode_t now = ::umask(mask_);
    return now;
  }

 private:
  mode_t old_, mask_;
};

TEST(ReplaceFile, NamesUpToTheLimitAreReplacedAndCopied) {
  for (size_t length : {1u, 200u, 245u, 250u, 255u}) {
    SCOPED_TRACE(length);
    test::TempDir d;
    const std::string name(length, 'n');
    const std::string target = d.Write(name, "old");
    EXPECT_EQ(ReplaceFileContents(target, "new"), 0);
    EXPECT_EQ(ReadFileBytes(target), "new");
    const std::string source = d.Write("src/" + name, "copied");
    EXPECT_TRUE(CopyFileSafe(source, target)) << errno;
    EXPECT_EQ(ReadFileBytes(target), "copied");
    const std::string fresh = "c" + name.substr(1);
    EXPECT_TRUE(CopyFileSafe(source, d / fresh)) << errno;
    EXPECT_EQ(NamesIn(d.path()), (Names{fresh, name, "src"}));
  }
  // The temporary name keeps whole UTF-8 letters and fits.
  const std::string letters = std::string(1, 'x') + [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "\xC3\xA9";
    return s;
  }();
  const std::string tmp = TemporaryNameFor(letters);
  EXPECT_LE(tmp.size(), 255u);
  EXPECT_EQ(tmp.substr(0, 2), ".x");
  EXPECT_EQ(tmp.substr(tmp.size() - 18, 1), ".");
  EXPECT_EQ((tmp.size() - 20) % 2, 0u) << tmp.size();  // no half letter before the suffix
  EXPECT_TRUE(IsTemporaryName(tmp));
}

TEST(ReplaceFile, TemporaryNamesAreTakenForOursOnlyWhenTheirCheckHolds) {
  for (const std::string& name :
       std::vector<std::string>{"a.txt", "big3.bin", ".hidden", "x", std::string(300, 'n')}) {
    const std::string tmp = TemporaryNameFor(name);
    SCOPED_TRACE(tmp);
    EXPECT_TRUE(IsTemporaryName(tmp));
    EXPECT_LE(tmp.size(), 255u);
    std::string other = tmp;
    other[1] = other[1] == 'z' ? 'y' : 'z';  // another file's name with this suffix
    EXPECT_FALSE(IsTemporaryName(other));
    std::string digit = tmp;
    char& d = digit[digit.size() - 2];
    d = d == '0' ? '1' : '0';
    EXPECT_FALSE(IsTemporaryName(digit));
    EXPECT_FALSE(IsTemporaryName(tmp.substr(0, tmp.size() - 1)));
    EXPECT_FALSE(IsTemporaryName(tmp.substr(1)));
  }
  // The shape the program used before, and names users and editors make.
  for (const char* name : {".big3.bin.b8fc9d9e~", "a.txt~", ".a.txt.swp", "#a.txt#",
                           ".a.txt.0123456789ABCDEF~", ".a.txt.0123456789abcdef~", ".~", ""})
    EXPECT_FALSE(IsTemporaryName(name)) << name;
}

// A writer in a child process that stops inside its write, once `partial`
// bytes of a temporary of `target` are on disk. Killed or ended by the
// object going away.
class BlockedWriter {
 public:
  explicit BlockedWriter(const std::string& target, const TReplaceOptions& options = {}) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ReplaceFile(
          target,
          [&](int fd) {
            if (WriteAll(fd, "partial") != 0 || ::write(ready[1], "w", 1) != 1) _exit(1);
            for (;;) ::pause();
            return 0;
          },
          options);
      _exit(1);
    }
    ::close(ready[1]);
    char c;
    started_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~BlockedWriter() { Kill(); }
  bool started() const { return started_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

std::vector<std::string> TemporariesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& n : NamesIn(dir))
    if (IsTemporaryName(n)) found.push_back(n);
  return found;
}

TEST(ReplaceFile, KilledWritersTemporaryGoesWithTheNextWriteThereAndNothingElseDoes) {
  test::TempDir d;
  const std::string target = d.Write("big3.bin", "old");
  // Not ours, or not stale: a user's files shaped like a temporary, one of
  // our names that is a folder, a link or a second name of a user's file,
  // and a live writer's temporary.
  const std::vector<std::string> users = {".big3.bin.b8fc9d9e~", ".big3.bin.0123456789abcdef~"};
  for (const std::string& n : users) d.Write(n, "user");
  const std::string asFolder = TemporaryNameFor("f"), asLink = TemporaryNameFor("l"),
                    asSecondName = TemporaryNameFor("h");
  d.MakeDir(asFolder);
  ASSERT_EQ(::symlink("big3.bin", (d / asLink).c_str()), 0);
  ASSERT_EQ(::link((d / users[0]).c_str(), (d / asSecondName).c_str()), 0);
  BlockedWriter live(d / "live.bin");
  ASSERT_TRUE(live.started());
  const std::vector<std::string> liveTemporary = TemporariesIn(d.path());
  ASSERT_EQ(liveTemporary.size(), 4u);  // with the folder, the link and the second name

  {
    BlockedWriter killed(target);  // its own first write here passes the live one by
    ASSERT_TRUE(killed.started());
    killed.Kill();
  }
  ASSERT_EQ(TemporariesIn(d.path()).size(), 5u) << "the killed writer's temporary stays";
  EXPECT_EQ(ReadFileBytes(target), "old");

  EXPECT_EQ(ReplaceFileContents(d / "other", "x"), 0);
  EXPECT_EQ(TemporariesIn(d.path()), liveTemporary);
  for (const std::string& n : users) EXPECT_EQ(ReadFileBytes(d / n), "user") << n;
  EXPECT_TRUE(IsLink(d / asLink));
  EXPECT_EQ(ReadFileBytes(target), "old");
  struct stat st;
  EXPECT_EQ(::stat((d / asFolder).c_str(), &st), 0);

  // Once the live writer is gone too, its temporary is as stale as any.
  live.Kill();
  TFd folder(::open(d.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(RemoveStaleTemporaries(folder.get()), 1);
  EXPECT_EQ(TemporariesIn(d.path()).size(), 3u);
}

// Without a name until it is complete: no name in the folder while the
// bytes are written, none after a failure or a kill, and the file then has
// what the named way gives it.
TEST(ReplaceFile, UnnamedTemporaryShowsNoNameUntilItIsComplete) {
  ScopedUmask mask(027);
  TReplaceOptions unnamed;
  unnamed.unnamedTemporary = true;
  struct Case {
    const char* what;
    bool old;  // a file is there already
    mode_t oldMode;
    mode_t want;
  };
  for (const Case& c : {Case{"a new file", false, 0, 0640}, Case{"an old file", true, 0604, 0604},
                        Case{"an old private file", true, 0600, 0600}}) {
    SCOPED_TRACE(c.what);
    test::TempDir d;
    const std::string target = d / "out.pdf";
    if (c.old) {
      d.Write("out.pdf", "old");
      ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
    }
    const Names before = NamesIn(d.path());
    Names during;
    EXPECT_EQ(ReplaceFile(
                  target,
                  [&](int fd) {
                    const int rc = WriteAll(fd, "new bytes");
                    during = NamesIn(d.path());
                    return rc;
                  },
                  unnamed),
              0);
    EXPECT_EQ(during, before);
    EXPECT_EQ(NamesIn(d.path()), Names{"out.pdf"});
    EXPECT_EQ(ReadFileBytes(target), "new bytes");
    EXPECT_EQ(ModeOf(target), c.want);

    EXPECT_EQ(ReplaceFile(
                  target, [](int fd) { return WriteAll(fd, "part") == 0 ? ENOSPC : EIO; }, unnamed),
              ENOSPC);
    EXPECT_THROW(ReplaceFile(
                     target, [](int) -> int { throw std::runtime_error("stop"); }, unnamed),
                 std::runtime_error);
    {
      BlockedWriter killed(target, unnamed);
      ASSERT_TRUE(killed.started());
      EXPECT_EQ(NamesIn(d.path()), Names{"out.pdf"});
      killed.Kill();
    }
    EXPECT_EQ(NamesIn(d.path()), Names{"out.pdf"});
    EXPECT_EQ(ReadFileBytes(target), "new bytes");
  }
  // Through a link to a file not made yet: the link stays and leads to it.
  test::TempDir d;
  ASSERT_EQ(::symlink("made.pdf", (d / "link.pdf").c_str()), 0);
  EXPECT_EQ(ReplaceFileContents(d / "link.pdf", "through", unnamed), 0);
  EXPECT_TRUE(IsLink(d / "link.pdf"));
  EXPECT_EQ(ReadFileBytes(d / "made.pdf"), "through");
  EXPECT_EQ(mask.Current(), 027u);
}

TEST(ReplaceFile, AnotherThreadsTemporarySurvivesACleanup) {
  test::TempDir d;
  std::promise<void> written, release;
  std::thread writer([&] {
    ReplaceFile(d / "t", [&](int fd) {
      const int rc = WriteAll(fd, "partial");
      written.set_value();
      release.get_future().wait();
      return rc;
    });
  });
  written.get_future().wait();
  TFd folder(::open(d.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(RemoveStaleTemporaries(folder.get()), 0);
  EXPECT_EQ(TemporariesIn(d.path()).size(), 1u);
  release.set_value();
  writer.join();
  EXPECT_EQ(ReadFileBytes(d / "t"), "partial");
  EXPECT_EQ(NamesIn(d.path()), Names{"t"});
}

TEST(ReplaceFile, AFolderIsCleanedOnItsFirstWriteInARunNotOnEach) {
  test::TempDir d;
  d.Write(TemporaryNameFor("early"), "stale");
  EXPECT_EQ(ReplaceFileContents(d / "t", "1"), 0);
  EXPECT_TRUE(TemporariesIn(d.path()).empty());
  // A leftover appearing later waits for the next run (or an hour): a
  // folder of many files is not listed on every write.
  d.Write(TemporaryNameFor("late"), "stale");
  EXPECT_EQ(ReplaceFileContents(d / "t", "2"), 0);
  EXPECT_EQ(TemporariesIn(d.path()).size(), 1u);
}

TEST(ReplaceFile, LinksAreFollowedAndStay) {
  test::TempDir d;
  d.MakeDir("real");
  struct Case {
    const char* name;
    std::string link, pointsTo, file;  // file: where the new bytes must land
  } cases[] = {
      {"to an existing file", "a.lnk", "real/a.txt", d / "real/a.txt"},
      {"to a file not yet created", "b.lnk", "real/b.txt", d / "real/b.txt"},
      {"absolute, not yet created", "c.lnk", d / "real/c.txt", d / "real/c.txt"},
      {"through a second link", "e.lnk", "a.lnk", d / "real/a.txt"},
  };
  d.Write("real/a.txt", "old");
  // Bits a new file would not usually get, so that the check after the loop shows they were
  // carried over from the file behind the link.
  ASSERT_EQ(::chmod((d / "real/a.txt").c_str(), 0600), 0);
  // The order counts: the last case goes through a.lnk, which the first one made. It is also the
  // last to write real/a.txt, whose text is checked again at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::symlink(c.pointsTo.c_str(), (d / c.link).c_str()), 0);
    EXPECT_EQ(ReplaceFileContents(d / c.link, std::string("new ") + c.name), 0);
    EXPECT_TRUE(IsLink(d / c.link));
    EXPECT_EQ(ReadFileBytes(c.file), std::string("new ") + c.name);
  }
  EXPECT_EQ(ModeOf(d / "real/a.txt"), 0600u);
  EXPECT_EQ(NamesIn(d / "real"), (Names{"a.txt", "b.txt", "c.txt"}));
  // A link into a folder that does not exist creates nothing.
  ASSERT_EQ(::symlink("none/x", (d / "d.lnk").c_str()), 0);
  EXPECT_EQ(ReplaceFileContents(d / "d.lnk", "x"), ENOENT);
  // The file copy replaces a link at its target itself.
  const std::string source = d.Write("src", "copied");
  // Unlike ReplaceFileContents, the copy puts a plain file where the link was, and the file it
  // pointed to keeps its bytes.
  EXPECT_TRUE(CopyFileSafe(source, d / "a.lnk"));
  EXPECT_FALSE(IsLink(d / "a.lnk"));
  EXPECT_EQ(ReadFileBytes(d / "real/a.txt"), "new through a second link");
}

TEST(ReplaceFile, KeepsTheBitsOrGivesANewFileWhatCreatingItWould) {
  // A mask that would show if it were applied to a replaced file: 0755 would become 0750 and 0644
  // would become 0640.
  ScopedUmask mask(027);
  test::TempDir d;
  for (mode_t mode : {0600u, 0644u, 0755u, 0640u}) {
    SCOPED_TRACE(mode);
    const std::string target = d.Write("t", "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    EXPECT_EQ(ReplaceFileContents(target, "new"), 0);
    EXPECT_EQ(ModeOf(target), mode);
    ::unlink(target.c_str());
  }
  // A new file: what open(O_CREAT, 0666) gives in the same folder.
  ASSERT_GE(TFd(::open((d / "made").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666)).get(), 0);
  EXPECT_EQ(ReplaceFileContents(d / "fresh", "new"), 0);
  EXPECT_EQ(ModeOf(d / "fresh"), ModeOf(d / "made"));
  // 0666 without the bits of 027 is 0640.
  EXPECT_EQ(ModeOf(d / "fresh"), 0640u);
  EXPECT_EQ(mask.Current(), 027u);  // left as it was
  // A copy takes its source's bits whatever the target had.
  const std::string source = d.Write("src", "s");
  // The mask would cut 0604 down to 0600, and the target had 0640, so 0604 can come only from the
  // source.
  ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
  EXPECT_TRUE(CopyFileSafe(source, d / "fresh"));
  EXPECT_EQ(ModeOf(d / "fresh"), 0604u);
  EXPECT_EQ(mask.Current(), 027u);
}

TEST(ReplaceFile, KeepsTheOwnerWhereAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  test::TempDir d;
  const std::string target = d.Write("t", "old");
  // Any user other than root would do here. A file newly made by root would belong to root, so the
  // ids found afterwards must have been handed on from the old file.
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(ReplaceFileContents(target, "new"), 0);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, FailureLeavesTheTargetAndNoTemporaryFile) {
  test::TempDir d;
  const std::string target = d.Write("t", "old");
  ScopedUmask mask(022);
  // The callback writes some bytes and then reports a full disk. Its error code is the result of
  // ReplaceFile; EIO would mean that the write itself had failed.
  EXPECT_EQ(ReplaceFile(target, [](int fd) { return WriteAll(fd, "part") == 0 ? ENOSPC : EIO; }),
            ENOSPC);
  // An exception from the callback reaches the caller, and the temporary file has to be removed on
  // that way out too.
  EXPECT_THROW(ReplaceFile(target, [](int) -> int { throw std::runtime_error("stop"); }),
               std::runtime_error);
  // With no earlier file, a failure must not leave an empty or partial one under the new name.
  EXPECT_EQ(ReplaceFile(d / "new", [](int) { return EIO; }), EIO);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(NamesIn(d.path()), Names{"t"});
  EXPECT_EQ(mask.Current(), 022u);
}

TEST(ReplaceFile, RefusesWhatIsNoFileWithoutOpeningIt) {
  test::TempDir d;
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0644), 0);  // opening it would block
  d.MakeDir("folder");
  d.Write("plain", "x");
  // Each kind of obstacle has its own error: a special file, a folder as target, a file used as a
  // folder, and a missing parent.
  EXPECT_EQ(ReplaceFileContents(d / "pipe", "x"), EINVAL);
  EXPECT_EQ(ReplaceFileContents(d / "folder", "x"), EISDIR);
  EXPECT_EQ(ReplaceFileContents(d / "plain/under", "x"), ENOTDIR);
  EXPECT_EQ(ReplaceFileContents(d / "missing/t", "x"), ENOENT);
  EXPECT_EQ(NamesIn(d.path()), (Names{"folder", "pipe", "plain"}));
  EXPECT_TRUE(NamesIn(d / "folder").empty());
}

TEST(ReplaceFile, ReadOnlyFileIsRefusedUnlessCopying) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  test::TempDir d;
  const std::string target = d.Write("t", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  // Renaming over a file needs write permission on its folder alone, so the file's own 0444 has to
  // be looked at for EACCES to come back.
  EXPECT_EQ(ReplaceFileContents(target, "new"), EACCES);
  EXPECT_EQ(ReadFileBytes(target), "old");
  // The copy does not heed the target's read-only bits.
  EXPECT_TRUE(CopyFileSafe(d.Write("src", "copied"), target));
  EXPECT_EQ(ReadFileBytes(target), "copied");
}

TEST(ReplaceFile, PathsLongerThanTheSystemLimit) {
  test::TempDir d;
  const std::string deep = test::MakeDeepFolders(d.path(), 300, std::string(20, 'f'));
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  // The first call creates the file and the second replaces it, both beyond the limit.
  ASSERT_EQ(ReplaceFileContents(deep + "/t", "first"), 0);
  EXPECT_EQ(ReplaceFileContents(deep + "/t", "second"), 0);
  EXPECT_TRUE(CopyFileSafe(deep + "/t", deep + "/copy"));
  // Copied out to a short path, where the test can read it; "second" has then passed through both
  // copies.
  EXPECT_TRUE(CopyFileSafe(deep + "/copy", d / "out"));
  EXPECT_EQ(ReadFileBytes(d / "out"), "second");
}

TEST(ReplaceFile, FullFileSystemKeepsTheOldBytes) {
  test::TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  test::TempDir d;
  const std::string source = d.Write("big", std::string(64 * 1024, 'b'));
  // Written before Fill, while there is still room for it.
  test::WriteFileBytes(fs / "t", "old");
  fs.Fill();
  EXPECT_EQ(ReplaceFileContents(fs / "t", std::string(64 * 1024, 'n')), ENOSPC);
  EXPECT_FALSE(CopyFileSafe(source, fs / "t"));
  // CopyFileSafe returns just false and leaves the cause in errno, so it is read before another
  // call can change it.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(CopyFileSafe(source, fs / "new"));
  EXPECT_EQ(ReadFileBytes(fs / "t"), "old");
  // Neither a temporary file nor the failed "new" may remain.
  EXPECT_EQ(fs.Names(), "t");
  fs.Unfill();
  // The same copy succeeds once there is room, so the failures before it left nothing in its way.
  EXPECT_TRUE(CopyFileSafe(source, fs / "t"));
  EXPECT_EQ(ReadFileBytes(fs / "t").size(), 64u * 1024);
}

}  // namespace
}  // namespace qv::platform
