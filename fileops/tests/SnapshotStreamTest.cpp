// The snapshot written folder by folder against the one of the whole tree read
// first: over trees of many shapes the file, the warnings and the count of
// hidden entries are the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/Snapshot.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"

namespace qv::test {
namespace {

using ::testing::StartsWith;

constexpr int64_t kT = 1'600'000'000;

// Gives the file a fixed time, so the time recorded for it does not depend on when the test runs.
void Put(const TempDir& d, const std::string& rel, const std::string& bytes) {
  d.Write(rel, bytes);
  SetMTime(d / rel, kT);
}

// `levels` nested folders of 20 letters (past the system's path limit), a
// file at each level.
void Chain(const std::string& top, int levels) {
  // Works relative to an open folder, because the full path soon becomes too long for a system
  // call: a level adds 21 characters with its slash, so 260 levels make 5460, past Linux's limit
  // of 4096.
  platform::TFd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_GE(dir.get(), 0);
  for (int i = 0; i < levels; ++i) {
    const std::string name = "level-" + std::string(10, 'x') + std::to_string(1000 + i);
    ASSERT_EQ(::mkdirat(dir.get(), name.c_str(), 0755), 0);
    // The file goes beside the folder just made, before stepping into that folder, so the deepest
    // folder stays empty.
    platform::TFd file(::openat(dir.get(), "f", O_WRONLY | O_CREAT, 0644));
    ASSERT_GE(file.get(), 0);
    ASSERT_EQ(::write(file.get(), name.data(), name.size()), static_cast<ssize_t>(name.size()));
    dir = platform::TFd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(dir.get(), 0);
  }
}

struct TShape {
  const char* name;
  std::function<void(const TempDir& d)> make;
};

const TShape kShapes[] = {
    {"an empty folder", [](const TempDir&) {}},
    {"empty folders in empty folders",
     [](const TempDir& d) {
       d.MakeDir("a/b/c");
       d.MakeDir("a/d");
       d.MakeDir("e");
       Put(d, "e/f", "");
     }},
    {"hidden files and folders, and files below hidden folders",
     [](const TempDir& d) {
       Put(d, ".hidden", "h");
       Put(d, ".git/HEAD", "ref");
       Put(d, ".git/refs/heads/main", "0123");
       Put(d, "shown/.also", "a");
       Put(d, "shown/plain", "p");
     }},
    {"unreadable files and folders",
     [](const TempDir& d) {
       // The files must be written before the modes are cleared, as nothing could be put into
       // locked afterwards. What the user running the test may still read does not matter, since
       // both ways of writing meet the same tree.
       Put(d, "locked/inside", "1");
       Put(d, "secret", "s");
       Put(d, "open/after", "2");
       ::chmod((d / "locked").c_str(), 0);
       ::chmod((d / "secret").c_str(), 0);
     }},
    {"links: to a file, dangling, back up the tree, to a sibling, to the root",
     [](const TempDir& d) {
       Put(d, "a/file", "abc");
       Put(d, "b/g", "g");
       ASSERT_EQ(::symlink("file", (d / "a/to-file").c_str()), 0);
       ASSERT_EQ(::symlink("nowhere", (d / "a/dangling").c_str()), 0);
       ASSERT_EQ(::symlink("..", (d / "a/up").c_str()), 0);
       ASSERT_EQ(::symlink("../b", (d / "a/sibling").c_str()), 0);
       ASSERT_EQ(::symlink("/", (d / "root").c_str()), 0);
     }},
    {"a chain of 260 folders, past the path limit", [](const TempDir& d) { Chain(d.path(), 260); }},
    {"long and odd names",
     [](const TempDir& d) {
       // 255 bytes is the longest name common Linux file systems take. The names below add a byte
       // that is not valid UTF-8, letters of more than one byte, and two names that differ only in
       // case.
       Put(d, std::string(255, 'n'), "long");
       Put(d, std::string(255, 'd') + "/" + std::string(254, 'e'), "longer");
       Put(d, "bad\xff name", "b");
       Put(d, "\xc3\xa9t\xc3\xa9", "e");
       Put(d, "Case", "1");
       Put(d, "case", "2");
     }},
    {"many folders of files with contents, read ahead across folders",
     [](const TempDir& d) {
       for (int f = 0; f < 40; ++f)
         for (int i = 0; i < 25; ++i) {
           // Numbering runs on across folders, from 0 to 999, and the number ends the contents, so
           // no two files are alike and a digest stored for the wrong file changes the bytes.
           // Sizes grow from a few bytes to about 2300.
           const std::string n = std::to_string(f * 25 + i);
           Put(d, "d" + std::to_string(f) + "/s/file" + n,
               std::string(static_cast<size_t>(i) * 97, 'x') + n);
         }
     }},
};

// Works out the expected count from the tree in memory. A hidden folder counts once and is still
// entered, but a plain file below it does not count.
size_t HiddenIn(const TFolder* folder) {
  size_t n = 0;
  for (const auto& c : folder->Children) {
    if (c->Attributes & (platform::kAttrHidden | platform::kAttrSystem)) ++n;
    if (c->IsFolder()) n += HiddenIn(static_cast<const TFolder*>(c.get()));
  }
  return n;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The tree read in one go gives the reference, and the streamed file must equal it. Each run
// starts from a new TFolder, so no listing or checksum carries over, and the output goes to a
// second temporary folder to stay out of the tree being recorded.
TEST(SnapshotStream, SameBytesAsTheWholeTreeForEveryShape) {
  for (const TShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    TempDir d, out;
    shape.make(d);
    std::string whole;
    std::vector<std::string> wholePrompts;
    size_t wholeHidden = 0;
    {
      TScriptedPrompt prompt;
      TFolder base(nullptr, d.path());
      ReadWholeTree(&base);
      whole = SnapshotBytes(&base);
      wholeHidden = HiddenIn(&base);
      // Taken after SnapshotBytes, because files are read for their checksums there and may add
      // warnings to those of the folder walk.
      wholePrompts = prompt.Texts();
    }
    // A small bound writes the records in many pieces and spools the digests.
    for (size_t keep : {size_t{1} << 20, size_t{40}}) {
      SCOPED_TRACE("keep " + std::to_string(keep));
      TScriptedPrompt prompt;
      TFolder base(nullptr, d.path());
      // Starts at a count that none of the shapes has, so a run that leaves it unset fails even
      // where the right answer is 0.
      size_t hidden = 99;
      std::string error;
      ASSERT_TRUE(StreamSnapshot(&base, out / "snap", hidden, error, keep)) << error;
      EXPECT_EQ(ReadFileBytes(out / "snap"), whole);
      EXPECT_EQ(hidden, wholeHidden);
      // The folder warnings come where the walk meets them, among the files'.
      EXPECT_EQ(Sorted(prompt.Texts()), Sorted(wholePrompts));
      // Folders directly below the top must have given up their entries by the end, which shows
      // that the walk does not gather the whole tree in memory.
      EXPECT_TRUE(
          base.Children.empty() ||
          std::none_of(base.Children.begin(), base.Children.end(), [](const std::unique_ptr<TEntry>& c) {
            return c->IsFolder() && !static_cast<TFolder*>(c.get())->Children.empty();
          }));
    }
    ::chmod((d / "locked").c_str(), 0700);
  }
}

// The file being written may lie in the tree it records: it is left out,
// and an earlier snapshot there is recorded as it was.
TEST(SnapshotStream, TheFileBeingWrittenIsNoPartOfTheTree) {
  TempDir d;
  Put(d, "a.txt", "abc");
  Put(d, "snap", "earlier");
  TScriptedPrompt prompt;
  TFolder whole(nullptr, d.path());
  ReadWholeTree(&whole);
  // Taken while snap still holds "earlier", since the streamed file will replace it and must
  // describe it as it was before.
  const std::string want = SnapshotBytes(&whole);
  TFolder base(nullptr, d.path());
  size_t hidden = 0;
  std::string error;
  ASSERT_TRUE(StreamSnapshot(&base, d / "snap", hidden, error)) << error;
  EXPECT_EQ(ReadFileBytes(d / "snap"), want);
  EXPECT_EQ(hidden, 0u);
}

TEST(SnapshotStream, FailedWriteLeavesTheEarlierFileAndNoTemporary) {
  TempDir d, out;
  for (int i = 0; i < 50; ++i) Put(d, "f" + std::to_string(i), std::string(100, 'a'));
  WriteFileBytes(out / "snap", "earlier");
  TScriptedPrompt prompt;
  // The first limit stops the write almost at once, the second part way: 50 file records of 25 or
  // 26 bytes come to 1290, more than 1200. The bound of 64 passed below makes the records go out
  // in pieces, so some are already written when the failure comes.
  for (size_t limit : {size_t{20}, size_t{1200}}) {
    SCOPED_TRACE(limit);
    TFolder base(nullptr, d.path());
    size_t hidden = 0;
    std::string error;
    {
      // The limit holds only inside this block, so the checks that follow run without it.
      RlimitFsize fsize(limit);
      EXPECT_FALSE(StreamSnapshot(&base, out / "snap", hidden, error, 64));
    }
    EXPECT_THAT(error, StartsWith("Cannot write " + (out / "snap") + ": "));
    EXPECT_EQ(ReadFileBytes(out / "snap"), "earlier");
    EXPECT_EQ(NamesIn(out.path()), std::vector<std::string>{"snap"});
  }
}

}  // namespace
}  // namespace qv::test
