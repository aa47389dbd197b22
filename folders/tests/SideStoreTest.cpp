// The rules every side off the disk shares, through a store kept in memory:
// how contents are compared (hashes both know, a hash one can work out,
// reading both), times a side does not keep, the refusals, and a file
// written out to a folder or a private copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::Rows;
using test::TempDir;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

// Disk files and fake entries share this moment, so their times agree unless a test makes the
// store give another.
constexpr int64_t T0 = 1'600'000'000;

struct TFakeFile {
  std::string bytes;
  std::map<std::string, std::string> hashes;  // kind -> value it knows
  // Negative means reading does not fail. The limit is tested before each piece of three bytes, so
  // 4 lets two pieces through and fails at offset 6, just as 6 does.
  long failAfter = -1;                        // reading fails after that many bytes
};

// A store whose answers are plain fields, so a test can change them between two calls. The
// mechanism lists and reads from files, and counts in opened each reader it hands out, which is
// how tests prove that contents were or were not read.
class TFakeStore : public TSideStore {
 public:
  std::string place = "mem:tree";
  bool readOnly = true, keepsTimes = true;
  std::vector<std::string> kinds;  // the hash kinds it knows without reading
  std::map<std::string, TFakeFile> files;
  int opened = 0, hashed = 0;

  TSideKind Kind() const override { return TSideKind::Archive; }
  const std::string& Place() const override { return place; }
  std::string Describe() const override { return "the archive " + place; }
  std::string Caption(const std::string& shown) const override { return shown + " (in memory)"; }
  bool ReadOnly() const override { return readOnly; }
  bool KeepsTimes() const override { return keepsTimes; }
};

// Hands out its bytes three at a time, so the comparison of two readers
// meets pieces that never line up with its own.
class TPieceReader : public TContentsReader {
 public:
  // Only a reference is kept, so the file must stay in the store's map as long as the reader is in
  // use.
  explicit TPieceReader(const TFakeFile& f) : f_(f) {}
  long Read(char* buffer, size_t size) override {
    if (f_.failAfter >= 0 && at_ >= static_cast<size_t>(f_.failAfter)) {
      Error = "the service went away";
      return -1;
    }
    // The bytes left are part of the minimum, so at the end the result is 0: "abc" gives 3, then
    // 0.
    const size_t n = std::min({size, size_t{3}, f_.bytes.size() - at_});
    f_.bytes.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  const TFakeFile& f_;
  size_t at_ = 0;
};

// Serves a flat folder from the store, which it points to but does not own. Listing, reading and
// hashing go to the store's map; the operations that would change a side do nothing or report
// failure.
class TFakeMechanism : public TFolderMechanism {
 public:
  TFakeMechanism(TFolder* folder, TFakeStore* store) : TFolderMechanism(folder), store_(store) {}
  bool Enumerate(bool, const std::vector<std::string>*, const TEnumVisitor& visitor) override {
    bool stop = false;
    for (const auto& [name, file] : store_->files) {
      auto e = std::make_unique<TEntry>(Folder, name);
      e->Size = static_cast<int64_t>(file.bytes.size());
      // A store that keeps no times shows 3600 seconds more than the disk, so a comparison that
      // still looked at times would find a difference.
      e->Time = test::LocalFileTime(T0 + (store_->keepsTimes ? 0 : 3600));
      visitor(Folder, std::move(e), false, stop);
    }
    return true;
  }
  TSideStore* Store() const override { return store_; }
  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string&) override {
    ++store_->opened;
    return std::make_unique<TPieceReader>(store_->files.at(entry->Name.str()));
  }
  std::vector<std::string> HashKinds() const override { return store_->kinds; }
  bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error) override {
    ++store_->hashed;
    const TFakeFile& f = store_->files.at(entry->Name.str());
    // A value the store knows is given without opening a reader. For another kind the base class
    // is left to answer.
    if (auto it = f.hashes.find(std::string(kind)); it != f.hashes.end()) {
      value = it->second;
      return true;
    }
    return TFolderMechanism::Hash(entry, kind, value, error);
  }
  void ReadAttributes(TEntry*) override {}
  bool WriteAttributes(TEntry*) override { return false; }
  bool ShiftTime(TEntry*, int) override { return false; }
  void ReadInfo(TEntry*) override {}
  bool Exists(const std::string&) override { return false; }
  bool MakeBackup(const std::string&) override { return false; }
  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override {
    return CopyIntoFolder(entry, target);
  }
  bool DeleteEntry(TEntry*) override { return false; }
  bool RenameEntry(TEntry*, const std::string&) override { return false; }
  bool RemoveFolder() override { return false; }
  bool OpenEntry(TEntry*) override { return false; }
  uint32_t EntryChecksum(TEntry*) override { return 0; }

 private:
  TFakeStore* store_;
};

// Sets up the same three files on disk and in a store. The stores are declared before the tree, so
// they are destroyed after it and the mechanisms' pointers stay valid.
struct SideStoreFixture : ::testing::Test {
  TempDir disk;
  TFakeStore store, other;
  TTreeCompare t;
  void SetUp() override {
    for (const auto& [name, bytes] :
         std::map<std::string, std::string>{{"same.txt", "the same bytes, longer than a piece"},
                                            {"edited.txt", "one byte differs here"},
                                            {"short.txt", "abc"}}) {
      disk.Write(name, bytes);
      test::SetMTime(disk / name, T0);
      store.files[name].bytes = bytes;
    }
    // Offset 4 is the b of "byte". Swapping it for a capital keeps the size, and the times agree
    // too, so only the contents can tell this pair apart.
    store.files["edited.txt"].bytes[4] = 'B';
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                       TFolderCompareRules::kCheckContents;
  }
  // Must follow SetBases and come before ExpandAll: the children are dropped and the mechanism
  // replaced, so that the listing is made from the store.
  void Use(TSide side, TFakeStore& s) {
    TFolder* base = t.Folder(side);
    base->ClearChildren();
    base->Mechanism = std::make_unique<TFakeMechanism>(base, &s);
  }
  Lines CompareWithDisk() {
    t.SetBases(disk.path(), store.place);
    Use(TSide::Right, store);
    t.ExpandAll();
    return Rows(t);
  }
  // The entry belongs to the right folder, so it has to be looked up again once that folder's
  // children are cleared.
  TEntry* Right(const std::string& name) {
    for (auto& c : t.RightFolder()->Children)
      if (c->Name == name) return c.get();
    return nullptr;
  }
};

// Status 0 stands for a pair found the same and 2 for one found different. Rows are in name order.
const Lines kEditedOnly = {"edited.txt|edited.txt:2", "same.txt|same.txt:0", "short.txt|short.txt:0"};

TEST_F(SideStoreFixture, ContentsAreComparedByTheBestWayBothSidesHave) {
  struct Case {
    const char* what;
    std::vector<std::string> kinds;
    bool storedDigest;  // the store gives its xxh3-128 without reading
    int opened;         // readers the store opened for the three files
  };
  // Without a shared hash the store opens one reader for each of the three files. With the digest
  // it opens none, as the disk side works out its own to match.
  const Case cases[] = {
      {"no hash: both read", {}, false, 3},
      {"a digest the disk works out", {"xxh3-128"}, true, 0},
      {"a kind the disk cannot give: both read", {"git-oid:/r"}, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.kinds = c.kinds;
    // The store lives through all the cases, so the count would otherwise add up.
    store.opened = 0;
    for (auto& [name, f] : store.files) {
      f.hashes.clear();
      // The digest is taken from the store's own bytes, so edited.txt gets another one than the
      // file on disk.
      if (c.storedDigest) f.hashes["xxh3-128"] = DigestText(DigestOf(f.bytes));
    }
    TScriptedPrompt prompt;
    EXPECT_EQ(CompareWithDisk(), kEditedOnly);
    EXPECT_EQ(store.opened, c.opened);
    EXPECT_TRUE(prompt.Asked().empty());
    EXPECT_EQ(t.SkippedComparisons(), 0);
  }
}

TEST_F(SideStoreFixture, AHashBothStoresKnowDecidesWithoutReading) {
  // Two revisions of one repository: equal ids are the same contents, even
  // where this fake's bytes say otherwise, and nothing is read.
  other = store;
  other.place = "mem:other";
  for (TFakeStore* s : {&store, &other}) s->kinds = {"git-oid:/repo"};
  for (auto& [name, f] : store.files) f.hashes["git-oid:/repo"] = "id-" + name;
  for (auto& [name, f] : other.files) f.hashes["git-oid:/repo"] = "id-" + name;
  // The bytes of same.txt are equal in both stores, so status 2 can come only from the ids.
  other.files["same.txt"].hashes["git-oid:/repo"] = "another id";
  other.files["edited.txt"].bytes = "entirely other bytes!";
  // Sizes are checked as well, so they must agree for the equal ids to decide. Both texts have 21
  // bytes.
  other.files["edited.txt"].bytes.resize(store.files["edited.txt"].bytes.size());
  t.SetBases(store.place, other.place);
  Use(TSide::Left, store);
  Use(TSide::Right, other);
  t.ExpandAll();
  EXPECT_EQ(Rows(t), (Lines{"edited.txt|edited.txt:0", "same.txt|same.txt:2", "short.txt|short.txt:0"}));
  EXPECT_EQ(store.opened + other.opened, 0);
}

TEST_F(SideStoreFixture, ASideWithoutTimesNeverDiffersByTime) {
  store.keepsTimes = false;  // its files show an hour later
  EXPECT_EQ(CompareWithDisk(), kEditedOnly);
  // Neither older nor newer: no marker, colour or filter takes an order.
  const TEntryCompare* edited = t.Display.Row(0);
  EXPECT_EQ(t.ComparePairTimes(edited->Left, edited->Right), 0);
  t.SetDisplayFilter(TDisplayFilter::LeftNewer);
  t.RefreshDisplay();
  EXPECT_EQ(Rows(t), Lines{});
  // The filter has to be reset, or the next comparison would show no rows.
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  store.keepsTimes = true;
  // With only times checked even edited.txt has status 0, which also shows that the store's times
  // match the disk's when it keeps them.
  t.Criteria.Flags = TFolderCompareRules::kCheckTimestamp;
  EXPECT_EQ(CompareWithDisk(),
            (Lines{"edited.txt|edited.txt:0", "same.txt|same.txt:0", "short.txt|short.txt:0"}));
}

TEST_F(SideStoreFixture, AReadThatFailsSkipsThePairAndSaysWhy) {
  // Two pieces, six bytes, are read before the error, so the comparison is already under way when
  // it fails.
  store.files["same.txt"].failAfter = 4;
  TScriptedPrompt prompt;
  CompareWithDisk();
  EXPECT_EQ(t.SkippedComparisons(), 1);
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_NE(prompt.Texts()[0].find("the service went away"), std::string::npos);
}

TEST_F(SideStoreFixture, ChangesToAReadOnlySideAreRefusedByName) {
  CompareWithDisk();
  EXPECT_FALSE(SideChangeable(t, TSide::Right));
  EXPECT_TRUE(SideChangeable(t, TSide::Left));
  // The side named is the one copied from, so Left asks about writing to the read-only store on
  // the right.
  EXPECT_EQ(SideCopyRefusal(t, TSide::Left),
            "Cannot copy to mem:tree\r\rIt is the archive mem:tree, which is never changed.");
  EXPECT_EQ(SideCopyRefusal(t, TSide::Right), "");
  EXPECT_EQ(SideRefusal("delete", Right("short.txt")),
            "Cannot delete mem:tree/short.txt\r\rIt is in the archive mem:tree, which is never "
            "changed.");
  EXPECT_EQ(SideRefusal("delete", t.LeftFolder()->Children[0].get()), "");
  // The answer follows the store's present state, with no new comparison needed.
  store.readOnly = false;
  EXPECT_TRUE(SideChangeable(t, TSide::Right));
  EXPECT_EQ(SideCopyRefusal(t, TSide::Left), "");
}

TEST_F(SideStoreFixture, CopyIntoAFolderWritesTheBytesAndTimeOrNothing) {
  TempDir target;
  CompareWithDisk();
  // The left base is now the empty target, so the listing has only the store's files and the copy
  // has a disk mechanism to write through.
  t.SetBases(target.path(), store.place);
  Use(TSide::Right, store);
  t.ExpandAll();
  TScriptedPrompt prompt;
  ASSERT_TRUE(CopyIntoFolder(Right("edited.txt"), t.LeftFolder()->Mechanism.get()));
  EXPECT_EQ(test::ReadFileBytes(target / "edited.txt"), store.files["edited.txt"].bytes);
  struct stat st;
  ASSERT_EQ(::stat((target / "edited.txt").c_str(), &st), 0);
  // The entry holds a local file time, so this also shows that the copy turns it back into the
  // right UTC second.
  EXPECT_EQ(st.st_mtime, T0);
  // A read that fails leaves no file, not even a partial one, and says why.
  store.files["same.txt"].failAfter = 6;
  EXPECT_FALSE(CopyIntoFolder(Right("same.txt"), t.LeftFolder()->Mechanism.get()));
  // Only the earlier copy may be there, although the reader gave out six bytes of same.txt before
  // failing.
  EXPECT_EQ(test::NamesIn(target.path()), (Lines{"edited.txt"}));
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_NE(prompt.Texts()[0].find("Could not copy mem:tree/same.txt"), std::string::npos);
  EXPECT_NE(prompt.Texts()[0].find("the service went away"), std::string::npos);
}

TEST_F(SideStoreFixture, ALocalCopyIsPrivateAndReadOnly) {
  CompareWithDisk();
  std::string error;
  const std::string copy = LocalCopyOf(Right("short.txt"), error);
  ASSERT_FALSE(copy.empty()) << error;
  EXPECT_EQ(test::ReadFileBytes(copy), "abc");
  // Named by the place it is from, for the viewer's caption.
  EXPECT_EQ(copy.substr(copy.size() - std::string("/mem:tree/short.txt").size()), "/mem:tree/short.txt");
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // Only the owner may read the copy, and not even the owner may write to it.
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  ASSERT_EQ(::stat(copy.substr(0, copy.rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // the folder above is the user's alone
  // A file on disk is its own path.
  const TEntry* onDisk = t.LeftFolder()->Children[0].get();
  // Nothing is copied for an entry on disk, so its path must come back unchanged.
  EXPECT_EQ(LocalCopyOf(onDisk, error), FullPath(onDisk));
}

}  // namespace
}  // namespace qv
