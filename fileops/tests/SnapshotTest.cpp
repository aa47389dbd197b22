/*
 * Checks the snapshot format byte for byte, and the way a snapshot file is put in place. A folder
 * is first read into a TFolder, then SnapshotBytes turns it into records, reading files for their
 * checksums as it goes, and SaveSnapshot writes those bytes to a path. A failed save must leave
 * the earlier file whole and no temporary behind. The last test runs the program itself and
 * compares its file with the bytes made in this process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "fileops/tests/FileOpsFixture.h"
#include "folders/core/Snapshot.h"
#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/FullFileSystem.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Spaced pairs of digits make a failed comparison readable. The unsigned loop variable matters: a
// byte such as 0xfc held in a signed char would be negative and index outside `digits`.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The strong digest of bytes, as a snapshot stores it.
std::string Digest(const std::string& bytes) {
  // The length is passed along because a digest may contain zero bytes, which would otherwise end
  // the string early.
  const TDigest d = DigestOf(bytes);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// Runs each test in UTC and afterwards puts the time zone back as it was.
class SnapshotTest : public FileOpsTest {
 protected:
  void SetUp() override {
    // The value is copied before setenv, which may invalidate the pointer. `hadTz_` keeps an unset
    // TZ apart from an empty one, as the two mean different zones and both leave `oldTz_` empty.
    const char* tz = std::getenv("TZ");
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadTz_) ::setenv("TZ", oldTz_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_F(SnapshotTest, RecordsOfWhatWasReadByteForByte) {
  const std::string base = dir_.MakeDir("B");
  File(base + "/a.txt", "abc", 1'600'000'000);
  File(base + "/sub/b", "", 1'500'000'000);
  File(base + "/zz/unread", "never read");
  TFolder folder(nullptr, base);
  // Reads one level only. Folders sort before files, so the children are sub, zz and a.txt, and
  // the next line can take sub as the first.
  ReadContents(&folder, false);
  ReadContents(static_cast<TFolder*>(folder.Children[0].get()), false);  // sub; zz stays unread

  // A folder is 01, a two-byte length with the low byte first, its name, its entries and a closing
  // 03. A file is 02, length, name, size, time, attributes and checksum, with no closing byte.
  // Times count 100 ns steps from 1601: (1,500,000,000 + 11,644,473,600) x 10,000,000 is
  // 01d2fc4a7ce00000 in hex, stored backwards. A folder that was never read looks like an empty
  // one. After the tree come 04, the digest's name, the number of files and one entry per file, in
  // record order.
  const std::string expected =
      "01 " + Hex(std::string(1, static_cast<char>(base.size())) + '\0') + " " + Hex(base) +
      " 01 03 00 73 75 62"        // sub
      " 02 01 00 62"              // b
      " 00 00 00 00"              // size 0
      " 00 00 e0 7c 4a fc d2 01"  // 2017-07-14 02:40:00 UTC
      " 00 00 00 00"              // attributes
      " 00 00 00 00"              // checksum of nothing
      " 03"
      " 01 02 00 7a 7a 03"        // zz, never read
      " 02 05 00 61 2e 74 78 74"  // a.txt
      " 03 00 00 00"              // size 3
      " 00 80 a6 21 c9 89 d6 01"  // 2020-09-13 12:26:40 UTC
      " 00 00 00 00"
      " 1b af 89 9e"  // checksum of "abc"
      " 03" +
      // The digests: two files, b's then a.txt's.
      " 04 " + Hex("XXH3-128") + " 02 00 00 00" + " 01 " + Hex(Digest("")) + " 01 " + Hex(Digest("abc"));
  // The expected text writes the base path's length as one byte and a zero, which is right only
  // below 256.
  ASSERT_LT(base.size(), 256u);
  EXPECT_EQ(Hex(SnapshotBytes(&folder)), expected);

  // The checksum is kept: a second snapshot does not read the file again.
  TEntry* a = folder.Children[2].get();
  EXPECT_EQ(a->Checksum, 0x9E89AF1Bu);
  // The new contents have the same size, and both the checksum and the digest of "abc" are
  // expected again, so neither may be worked out anew.
  WriteFileBytes(base + "/a.txt", "xyz");
  EXPECT_EQ(Hex(SnapshotBytes(&folder)), expected);
}

TEST_F(SnapshotTest, UnreadableFileGetsAllOnesAfterAWarning) {
  const std::string base = dir_.MakeDir("B");
  // A link to nowhere is listed like a file but cannot be opened.
  ASSERT_EQ(::symlink((base + "/nowhere").c_str(), (base + "/dangling").c_str()), 0);
  TFolder folder(nullptr, base);
  ReadContents(&folder, false);
  std::string bytes = SnapshotBytes(&folder);
  // Its checksum marks it, and it has no digest.
  EXPECT_EQ(Hex(bytes.substr(bytes.size() - 5 - 13 - 17)),
            "ff ff ff ff 03 04 " + Hex("XXH3-128") + " 01 00 00 00 00 " + Hex(std::string(16, '\0')));
  EXPECT_THAT(Asked(), ElementsAre(StartsWith("Message:Error processing " + base + "/dangling\r")));
  EXPECT_EQ(folder.Children[0]->Checksum, 0xFFFFFFFFu);
}

TEST_F(SnapshotTest, FailedWriteLeavesTheEarlierFile) {
  const std::string base = dir_.MakeDir("B");
  File(base + "/a.txt", std::string(5000, 'a'));
  TFolder folder(nullptr, base);
  ReadWholeTree(&folder);
  const std::string out = dir_ / "snap.bin";
  WriteFileBytes(out, "earlier");
  std::string error;
  {
    // The record of a.txt alone takes 28 bytes (1+2+5+4+8+4+4), so the write is bound to fail
    // under a limit of 20.
    RlimitFsize limit(20);
    EXPECT_FALSE(SaveSnapshot(&folder, out, error));
  }
  EXPECT_THAT(error, StartsWith("Cannot write " + out + ": "));
  EXPECT_EQ(ReadFileBytes(out), "earlier");
  // A path below a regular file can never be created. The save after it shows that the two
  // failures leave nothing that blocks a later one.
  EXPECT_FALSE(SaveSnapshot(&folder, dir_ / "snap.bin/under-a-file", error));
  EXPECT_TRUE(SaveSnapshot(&folder, out, error));
  EXPECT_EQ(ReadFileBytes(out), SnapshotBytes(&folder));
  // Only the snapshot itself is left in the folder.
  TFolder top(nullptr, dir_.path());
  // L and R come from the fixture; a forgotten temporary file would appear here as an extra name.
  ReadContents(&top, false);
  std::vector<std::string> names;
  for (auto& c : top.Children) names.push_back(c->Name.str());
  EXPECT_THAT(names, ElementsAre("B", "L", "R", "snap.bin"));
}

// What the snapshot replaces keeps what it was: a link stays a link (also to
// a file not yet written), a private file stays private, a long name works.
TEST_F(SnapshotTest, ReplacedFileKeepsItsLinkModeAndName) {
  const std::string base = dir_.MakeDir("B");
  File(base + "/a.txt", "abc");
  TFolder folder(nullptr, base);
  ReadWholeTree(&folder);
  const std::string want = SnapshotBytes(&folder);
  const std::string out = dir_.MakeDir("out");
  File(out + "/private.bin", "earlier");
  ASSERT_EQ(::chmod((out + "/private.bin").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("private.bin", (out + "/link.bin").c_str()), 0);
  ASSERT_EQ(::symlink("later.bin", (out + "/dangling.bin").c_str()), 0);
  // The third name is 250 bytes long, which leaves only 5 before the usual limit of 255, too few
  // for a temporary name made by adding a long ending.
  struct Case {
    std::string path, file;  // file: where the bytes must land
  } cases[] = {
      {out + "/link.bin", out + "/private.bin"},
      {out + "/dangling.bin", out + "/later.bin"},
      {out + "/" + std::string(250, 's'), out + "/" + std::string(250, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_TRUE(SaveSnapshot(&folder, c.path, error)) << error;
    EXPECT_EQ(ReadFileBytes(c.file), want);
  }
  struct stat st;
  // lstat looks at the link itself, while the stat further down is for the private file, whose
  // mode must still be 0600.
  ASSERT_EQ(::lstat((out + "/link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((out + "/dangling.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((out + "/private.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The five are private.bin, link.bin, dangling.bin, later.bin and the long name.
  EXPECT_EQ(NamesIn(out).size(), 5u);  // no temporary file left
}

TEST_F(SnapshotTest, FullFileSystemLeavesTheEarlierFile) {
  TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  const std::string base = dir_.MakeDir("B");
  // 200 files give more than 9000 bytes of records and digests. They lie outside the small file
  // system, so filling it does not hinder reading them.
  for (int i = 0; i < 200; ++i) File(base + "/file" + std::to_string(i), "x");
  TFolder folder(nullptr, base);
  ReadWholeTree(&folder);
  // Must come before Fill, as there would be no room for it afterwards.
  WriteFileBytes(fs / "snap.bin", "earlier");
  fs.Fill();
  std::string error;
  EXPECT_FALSE(SaveSnapshot(&folder, fs / "snap.bin", error));
  EXPECT_THAT(error, StartsWith("Cannot write " + (fs / "snap.bin") + ": No space left"));
  EXPECT_EQ(ReadFileBytes(fs / "snap.bin"), "earlier");
  EXPECT_EQ(fs.Names(), "snap.bin");
}

TEST_F(SnapshotTest, CommandLineWritesTheWholeTree) {
  const std::string base = dir_.MakeDir("B");
  File(base + "/a.txt", "abc");
  File(base + "/sub/deep/b.txt", "b");
  File(base + "/.hidden", "h");
  // The link leads back to the base folder, so the program finishes only if it does not follow it
  // without end.
  ASSERT_EQ(::symlink(base.c_str(), (base + "/sub/loop").c_str()), 0);
  const std::string out = dir_ / "snap.bin";
  const std::string errFile = dir_ / "err.txt";
  // The output lies outside the folder being recorded, and the error text goes to a file so that
  // it can be checked.
  std::string cmd = InBuildTree("quorva") + " --snapshot=" + out + " " + base + " 2>" + errFile;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFileBytes(errFile);
  TFolder folder(nullptr, base);
  ReadWholeTree(&folder);
  EXPECT_EQ(Hex(ReadFileBytes(out)), Hex(SnapshotBytes(&folder)));
  // Equal bytes alone would not show that both reads went below the first level; the name of the
  // inner folder does.
  EXPECT_NE(ReadFileBytes(out).find("deep"), std::string::npos);

  cmd = InBuildTree("quorva") + " --snapshot=" + out + " " + (dir_ / "missing") + " 2>" + errFile;
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, from which the program's own exit code has to be taken.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(ReadFileBytes(errFile), StartsWith("quorva: cannot read folder " + (dir_ / "missing")));
}

}  // namespace
}  // namespace qv::test
