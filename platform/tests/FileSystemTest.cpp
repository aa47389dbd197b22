// Name comparison and masks of the file-system layer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <map>

#include "platform/FileSystem.h"
#include "shell/testsupport/TempDir.h"

namespace qv::platform {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool match;
};

TEST(MatchMask, WildcardsWithoutRegardToCase) {
  const MaskCase cases[] = {
      {"*.*", "README", true},       {"*.*", ".hidden", true}, {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false},  {"?.c", "a.c", true},
      {"?.c", "ab.c", false},        {"?.c", ".c", false},     {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},    {"*", "", true},          {"rep*.*", "report", true},
      {"data.*", "data", true},      {"*.", "x", false},       {"Ä*", "äpfel", true},
      {"?x", "\xC3\xA9x", true},     {"?x", "\xFFx", true},    {"\xFF*", "\xFF\xFE", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(CompareNames, CaseInsensitiveWithByteTieBreak) {
  EXPECT_EQ(CompareNoCase("Readme", "README"), 0);
  EXPECT_LT(CompareNoCase("a", "B"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareNoCase("Ärger", "ärger"), 0);
  // Names that differ only in case still have an order, the same both ways.
  EXPECT_NE(CompareNames("a", "A"), 0);
  EXPECT_EQ(CompareNames("a", "A"), -CompareNames("A", "a"));
  EXPECT_LT(CompareNames("a", "B"), 0);
  // Bytes that are no UTF-8 compare consistently with letters.
  EXPECT_EQ(CompareNames("\xFF", "\xFF"), 0);
  EXPECT_EQ(CompareNames("z", "\xFF"), -CompareNames("\xFF", "z"));
}

// A shared beginning is passed over in one go; letters of two bytes whose
// first byte is shared still fold as letters.
TEST(CompareNames, SharedBeginningWithinALetter) {
  struct Case {
    const char* a;
    const char* b;
    int noCase;
  } cases[] = {
      {"file0001.dat", "FILE0001.DAT", 0},
      {"file0001.dat", "file0002.dat", -1},
      {"x\xC3\x84"
       "b",
       "x\xC3\xA4"
       "b",
       0},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},
      {"ab\xC3\x84", "ab\xC3\xA4z", -1},
      {"a\xFF\xC3\x84", "a\xFF\xC3\xA4", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.noCase) << c.a << " ~ " << c.b;
    EXPECT_EQ(CompareNoCase(c.b, c.a), -c.noCase) << c.b << " ~ " << c.a;
  }
}

void ListsTheSameWithoutEntryTypes(int filler) {
  test::TempDir d;
  for (int i = 0; i < filler; ++i)
    d.Write("t/filler" + std::to_string(i), std::string(static_cast<size_t>(i % 7), 'f'));
  d.Write("t/file", "abc");
  d.Write("t/.hidden", "x");
  d.Write("t/sub/inner", "x");
  ASSERT_EQ(symlink("file", (d / "t/tofile").c_str()), 0);
  ASSERT_EQ(symlink("sub", (d / "t/tosub").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (d / "t/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((d / "t/fifo").c_str(), 0644), 0);
  auto list = [&](bool ignoreTypes) {
    IgnoreEntryTypes(ignoreTypes);
    std::vector<FolderItem> items;
    EXPECT_TRUE(ReadFolder(d / "t", items));
    IgnoreEntryTypes(false);
    std::map<std::string, FileStat> byName;
    for (auto& i : items) byName[i.name] = i.st;
    return byName;
  };
  const auto typed = list(false), untyped = list(true);
  struct Want {
    const char* name;
    bool isDir, isLink, dangling;
    int64_t size;
  } wants[] = {
      {"file", false, false, false, 3}, {".hidden", false, false, false, 1},
      {"sub", true, false, false, 0},   {"tofile", false, true, false, 3},
      {"tosub", true, true, false, 0},  {"dangling", false, true, true, 0},
      {"fifo", false, false, false, 0},
  };
  ASSERT_EQ(typed.size(), std::size(wants) + static_cast<size_t>(filler));
  ASSERT_EQ(untyped.size(), std::size(wants) + static_cast<size_t>(filler));
  for (int i = 0; i < filler; i += 997) EXPECT_EQ(typed.at("filler" + std::to_string(i)).size, i % 7);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(typed.count(w.name) && untyped.count(w.name));
    for (const FileStat* st : {&typed.at(w.name), &untyped.at(w.name)}) {
      EXPECT_EQ(st->isDir, w.isDir);
      EXPECT_EQ(st->isLink, w.isLink);
      EXPECT_EQ(st->dangling, w.dangling);
      EXPECT_EQ(st->size, w.size);
    }
    const FileStat &a = typed.at(w.name), &b = untyped.at(w.name);
    EXPECT_EQ(a.mtime, b.mtime);
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.inode, b.inode);
  }
  EXPECT_TRUE(untyped.at("fifo").attributes & kAttrSystem);
  EXPECT_TRUE(untyped.at("tosub").attributes & kAttrFolder);
}

// The entry types of a listing only spare looks at a name: a file system
// that gives none (DT_UNKNOWN) lists every kind of entry the same; so does a
// folder large enough to be looked at by several threads.
TEST(ReadFolder, ListsTheSameWithoutEntryTypes) {
  for (int filler : {0, 9000}) {
    SCOPED_TRACE(filler);
    ListsTheSameWithoutEntryTypes(filler);
  }
}

}  // namespace
}  // namespace qv::platform
