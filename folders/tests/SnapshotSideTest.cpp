// A snapshot file as a comparison side: reading it back strictly, listing it
// like the tree it was taken of, and comparing a live tree against it.
#include <gtest/gtest.h>

#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/FileSystem.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "shell/testsupport/Watchdog.h"

namespace qv {
namespace {

using test::Rows;
using test::TempDir;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

// Whole-second time given to the live files, so that a test alone decides whether a live time and
// a stored one agree. Writing a file again would disturb it, so edits that must go unseen by time
// set it once more.
constexpr int64_t T0 = 1'600'000'000;

// Lays v out as n bytes, lowest first, and drops what does not fit: Le(258, 2) gives the bytes 2
// and 1. n must not exceed 8, as a shift by 64 bits or more is undefined.
std::string Le(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// A folder record is the type byte 1, the name's length in two bytes and the name. Start("/b") is
// therefore 5 bytes long, which is why so many of the offsets expected below are 5.
std::string Start(const std::string& name) { return "\1" + Le(name.size(), 2) + name; }
// A file record has 23 bytes besides its name, so File("a") takes 24. The fields that are not
// parameters are the same in each record, which leaves name, size and sum as the ways in which two
// of them can differ.
std::string File(const std::string& name, uint32_t size = 1, uint32_t sum = 7) {
  return "\2" + Le(name.size(), 2) + name + Le(size, 4) + Le(1234, 8) + Le(0, 4) + Le(sum, 4);
}
// Closes the folder started last, so a valid tree needs one End for each Start, the base included.
const std::string End = "\3";

// The tree is read to the bottom before it is turned into bytes. The folder is local, and only the
// returned string outlives the call.
std::string SnapshotOfFolder(const std::string& path) {
  TFolder base(nullptr, path);
  ReadWholeTree(&base);
  return SnapshotBytes(&base);
}

TEST(SnapshotReader, MalformedFilesAreRefusedWithTheOffset) {
  // The records lie at 0 (/b), 5 (d), 9 (end of d), 10 (a), 34 (b) and 58 (end of /b), 59 bytes in
  // all. A cut after 16 bytes thus falls inside the record of a, and the error gives 10, where
  // that record starts.
  const std::string good = Start("/b") + Start("d") + End + File("a") + File("b") + End;
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // after "x.snp: not a valid snapshot file: "
  };
  // For a bad record the offset is its start, not the byte where reading stopped: with /b taking 5
  // bytes and the first file 24, a second record out of order is reported at 29. The overlong
  // length is 0x7fff with three bytes behind it; its literal is split because a hex escape would
  // otherwise take the letters abc as further digits.
  const std::vector<Case> cases = {
      {"empty", "", "the file is empty at offset 0"},
      {"not a snapshot", "hello world\n", "it does not begin with a folder record at offset 0"},
      {"truncated inside a folder", good.substr(0, good.size() - 1),
       "the file ends inside a folder (truncated) at offset " + std::to_string(good.size() - 1)},
      {"truncated file record", good.substr(0, 16), "a file record cut short at offset 10"},
      {"name length past the end",
       Start("/b") + "\2\xff\x7f"
                     "abc",
       "a name length past the end of the file at offset 5"},
      {"record header cut short", Start("/b") + "\2\1", "a record cut short at offset 5"},
      {"files out of order", Start("/b") + File("b") + File("a") + End,
       "records out of order at offset 29"},
      {"the same name twice", Start("/b") + File("a") + File("a") + End,
       "records out of order at offset 29"},
      {"folder after a file", Start("/b") + File("a") + Start("d") + End + End,
       "records out of order at offset 29"},
      {"name with a slash", Start("/b") + File("x/y") + End,
       "a name that is not a plain name at offset 5"},
      {"name ..", Start("/b") + Start("..") + End + End, "a name that is not a plain name at offset 5"},
      {"empty name", Start("/b") + File("") + End, "a name that is not a plain name at offset 5"},
      {"unknown record", Start("/b") + "\7" + End, "unknown record type 7 at offset 5"},
      {"end without start", End, "it does not begin with a folder record at offset 0"},
      {"data after the tree", good + "\1",
       "data after the end of the tree at offset " + std::to_string(good.size())},
      {"second base", good + good,
       "data after the end of the tree at offset " + std::to_string(good.size())},
  };
  for (const Case& c : cases) {
    std::string error;
    // The second argument is only the name that begins the message; no such file is opened, as the
    // bytes are passed in.
    EXPECT_EQ(TSnapshotImage::Parse(c.bytes, "x.snp", error), nullptr) << c.what;
    EXPECT_EQ(error, "x.snp: not a valid snapshot file: " + c.error) << c.what;
  }
  std::string error;
  // The undamaged bytes have to parse, or the refusals above could come from a mistake in the
  // helpers instead of from the damage.
  auto image = TSnapshotImage::Parse(good, "x.snp", error);
  ASSERT_NE(image, nullptr) << error;
  // The base, d, a and b count; the end records do not.
  EXPECT_EQ(image->Count(), 4u);
  // A base given as an empty path is still a snapshot.
  EXPECT_NE(TSnapshotImage::Parse(Start("") + End, "x.snp", error), nullptr) << error;
}

// Every prefix is refused, but the one that ends with the tree: that is a
// snapshot as older versions wrote it, read without digests.
TEST(SnapshotReader, EveryPrefixOfAGoodFileIsRefusedAndNeverCrashes) {
  TempDir d;
  d.Write("a/b/c.txt", "abc");
  d.Write("a/.h", "hidden");
  d.Write("z", "");
  const std::string bytes = SnapshotOfFolder(d.path());
  // Length of the tree part: the position of the end byte that stands right before the digest
  // marker, plus one to keep that byte. Were the marker absent, npos + 1 would give 0, and the
  // empty prefix would then fail the assertion in the loop.
  const size_t tree = bytes.rfind('\3' + std::string(1, '\4') + "XXH3-128") + 1;
  // Stops one short of the full length, since the whole file is valid and is parsed after the
  // loop.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    auto image = TSnapshotImage::Parse(std::string_view(bytes).substr(0, n), "s", error);
    if (n == tree) {
      ASSERT_NE(image, nullptr) << error;
      EXPECT_FALSE(image->HasDigests());
      continue;
    }
    EXPECT_EQ(image, nullptr) << n;
    EXPECT_NE(error.find(" at offset "), std::string::npos) << n;
  }
  std::string error;
  EXPECT_NE(TSnapshotImage::Parse(bytes, "s", error), nullptr) << error;
}

// The names are swapped on purpose: the real snapshot ends in .txt and the plain text in .snp, so
// a check that looked at the extension would fail both ways. A folder is no snapshot either.
TEST(SnapshotReader, LoadNamesTheFileAndIsRecognisedByContent) {
  TempDir d;
  const std::string snap = d.Write("taken.txt", Start("/b") + File("a") + End);
  const std::string other = d.Write("other.snp", "plain text");
  EXPECT_TRUE(LooksLikeSnapshot(snap));
  EXPECT_FALSE(LooksLikeSnapshot(other));
  EXPECT_FALSE(LooksLikeSnapshot(d.path()));
  std::string error;
  EXPECT_NE(TSnapshotImage::Load(snap, error), nullptr) << error;
  EXPECT_EQ(TSnapshotImage::Load(other, error), nullptr);
  EXPECT_EQ(error,
            other + ": not a valid snapshot file: it does not begin with a folder record at offset 0");
  // The error string is reused from the call before, so finding the missing path in it shows that
  // the new message replaced the old one.
  EXPECT_EQ(TSnapshotImage::Load(d / "missing", error), nullptr);
  EXPECT_NE(error.find(d / "missing"), std::string::npos);
}

// A live tree and its snapshot, compared through a TTreeCompare with the
// snapshot on the right.
struct SnapshotFixture : ::testing::Test {
  // The snapshot is kept in a folder of its own. Written into the live tree, it would appear there
  // as an extra file that the snapshot itself does not hold.
  TempDir live, files;
  TTreeCompare t;
  std::string snapPath;
  // The times are set before the snapshot is taken, because it stores them; in the other order
  // each file would differ by time from its own record.
  void SetUp() override {
    live.Write("a.txt", "alpha");
    live.Write("b.txt", "bravo");
    live.Write("c.txt", "charlie");
    live.Write("gone.txt", "x");
    live.Write(".hidden", "h");
    live.Write("sub/x.c", "int x;");
    live.Write("sub/y.h", "int y;");
    live.MakeDir("empty");
    for (const char* n : {"a.txt", "b.txt", "c.txt", "gone.txt", ".hidden", "sub/x.c", "sub/y.h"})
      test::SetMTime(live / n, T0);
    snapPath = files.Write("tree.snp", SnapshotOfFolder(live.path()));
    t.ShowFolders = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
  }
  // SetBases has to come first, because it turns a side back into a folder on disk and would undo
  // UseSnapshotSide. Both come before ExpandAll, which does the listing. A right base other than
  // snapPath is read as a live folder. The image is checked with EXPECT, since ASSERT cannot be
  // used in a function that returns a value.
  Lines Compare(const std::string& right) {
    t.SetBases(live.path(), right);
    if (right == snapPath) {
      std::string error;
      auto image = TSnapshotImage::Load(snapPath, error);
      EXPECT_NE(image, nullptr) << error;
      UseSnapshotSide(t, TSide::Right, image);
    }
    t.ExpandAll();
    return Rows(t);
  }
  // A void member, so that its body may use ASSERT and the fixture while running on another stack.
  void TwentyThousandLevels();
};

TEST_F(SnapshotFixture, ListsLikeTheTreeItWasTakenOfUnderMasksAndHidden) {
  TempDir copy;
  // For each setting the live tree is first compared with itself, and those rows are what the
  // snapshot has to give. The expected list is thus never written out, and the masks and the
  // hidden flag are tested on both kinds of side alike.
  for (bool hidden : {false, true}) {
    for (const Lines& masks : {Lines{"*.*"}, Lines{"*.c", "*.txt", "-b*"}, Lines{"*."}}) {
      t.ShowHidden = hidden;
      t.Filters = masks;
      t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                         TFolderCompareRules::kCheckHidden | TFolderCompareRules::kCheckReadonly;
      const Lines vsLive = Compare(live.path());
      EXPECT_EQ(Compare(snapPath), vsLive) << hidden << " " << masks[0];
    }
  }
  EXPECT_EQ(t.SkippedComparisons(), 0);
}

// A base inside a snapshot is named as its entries are: the file's path and
// the folder names below; a name that is no folder of the snapshot is refused.
TEST_F(SnapshotFixture, AFolderInsideTheSnapshotIsABase) {
  struct Case {
    std::string place;
    std::string error;  // empty: found
  } cases[] = {
      {snapPath, ""},
      {snapPath + "/sub", ""},
      {snapPath + "/sub/", ""},
      {snapPath + "/nosuch", snapPath + ": the snapshot holds no folder nosuch"},
      {snapPath + "/a.txt", snapPath + ": the snapshot holds no folder a.txt"},
      {snapPath + "/sub/x.c/z", snapPath + ": the snapshot holds no folder sub/x.c/z"},
  };
  // A null image and an error must go together, and a place that is found leaves the error empty.
  // For a path that runs through a file, the message names all of it below the snapshot, as in
  // sub/x.c/z.
  for (const Case& c : cases) {
    std::string error;
    uint32_t record = 99;
    auto image = LoadSnapshotPlace(c.place, record, error);
    EXPECT_EQ(image == nullptr, !c.error.empty()) << c.place;
    EXPECT_EQ(error, c.error) << c.place;
  }
  std::string error;
  uint32_t record = 0;
  EXPECT_EQ(LoadSnapshotPlace(files.path(), record, error), nullptr) << "a folder is no snapshot";
  // Only the part of the path that is a file on disk is looked for: sub/deeper is not in the
  // snapshot and the file is still found. Where no part of the path is such a file, the result is
  // empty.
  EXPECT_EQ(SnapshotFileOf(snapPath + "/sub/deeper"), snapPath);
  EXPECT_EQ(SnapshotFileOf(files / "missing/sub"), "");

  // The snapshot's sub against the live one lists and compares as the two
  // live folders do.
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp;
  t.SetBases(live / "sub", live / "sub");
  t.ExpandAll();
  const Lines vsLive = Rows(t);
  t.SetBases(live / "sub", snapPath + "/sub");
  // The place is not passed here: it is the base that SetBases has just given the side, so the two
  // calls cannot change places.
  ASSERT_TRUE(OpenSnapshotSide(t, TSide::Right, error)) << error;
  t.ExpandAll();
  EXPECT_EQ(Rows(t), vsLive);
  // Two empty lists would be equal as well; x.c and y.h must really be there.
  EXPECT_EQ(vsLive.size(), 2u);
}

TEST_F(SnapshotFixture, FindsExactlyWhatChangedSinceTheSnapshot) {
  live.Write("a.txt", "alphb");  // same size and time, other contents
  // The write gave the file a new time. Put back to T0, with five letters as before, it can be
  // told apart by its contents alone.
  test::SetMTime(live / "a.txt", T0);
  platform::RemoveFile(live / "gone.txt");
  live.Write("new.txt", "n");
  test::SetMTime(live / "c.txt", T0 + 60);  // touched
  t.ShowHidden = true;
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckContents;
  TScriptedPrompt prompt;
  const Lines rows = Compare(snapPath);
  // The digit after the colon is 0 for a match, 2 for a mismatch, 3 for left only and 4 for right
  // only. a.txt is caught by its contents, c.txt by its time although its contents are the same,
  // and the folders come before the files.
  const Lines want = {"empty/|empty/:0",   "sub/|sub/:0",   "  x.c|x.c:0",   "  y.h|y.h:0",
                      ".hidden|.hidden:0", "a.txt|a.txt:2", "b.txt|b.txt:0", "c.txt|c.txt:2",
                      "-|gone.txt:4",      "new.txt|-:3"};
  EXPECT_EQ(rows, want);
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(t.SkippedComparisons(), 0);
}

TEST_F(SnapshotFixture, StoredUnreadableChecksumNeverMatchesAndTwoSnapshotsCompareStoredSums) {
  std::string error;
  // Puts the records into one base folder. They must be passed in name order, as the reader
  // refuses any other.
  auto base = [](std::string bytes) { return Start("/b") + bytes + End; };
  auto left = TSnapshotImage::Parse(
      base(File("bad", 1, 0xFFFFFFFFu) + File("same", 1, 5) + File("x", 1, 6)), "l.snp", error);
  auto right = TSnapshotImage::Parse(
      base(File("bad", 1, 0xFFFFFFFFu) + File("same", 1, 5) + File("x", 1, 9)), "r.snp", error);
  ASSERT_TRUE(left && right);
  t.Criteria.Flags = TFolderCompareRules::kCheckContents;
  // These names are mere labels, as both images were parsed from memory; UseSnapshotSide supplies
  // what is listed.
  t.SetBases("l.snp", "r.snp");
  UseSnapshotSide(t, TSide::Left, left);
  UseSnapshotSide(t, TSide::Right, right);
  t.ExpandAll();
  // bad has the same stored sum on both sides and is still a mismatch, because 0xFFFFFFFF stands
  // for contents that could not be read and so proves nothing. same is 5 against 5, x is 6 against
  // 9.
  EXPECT_EQ(Rows(t), (Lines{"bad|bad:2", "same|same:0", "x|x:2"}));

  // A live file against a stored 0xFFFFFFFF is not even read.
  live.Write("bad", "q");
  t.SetBases(live.path(), "r.snp");
  UseSnapshotSide(t, TSide::Right, right);
  // The mask and the hidden folders leave out the fixture's own files, which the snapshot on the
  // right does not hold.
  t.Filters = {"bad"};
  t.ShowFolders = false;
  t.ExpandAll();
  EXPECT_EQ(Rows(t), (Lines{"bad|bad:2"}));
  // A folder side again after a snapshot side lists the disk.
  t.Filters = {"*.*"};
  for (const std::string& row : Compare(live.path())) EXPECT_EQ(row.back(), '0') << row;
  EXPECT_EQ(SnapshotOfSide(t, TSide::Right), nullptr);
}

// A chain of `depth` folders named "d" under the base, with one file at the
// bottom.
std::string DeepSnapshot(int depth, uint32_t bottomSum) {
  // The base has a name of its own and needs its own end, hence one more End than depth: a depth
  // of 2 gives three starts, the file and three ends.
  std::string bytes = Start("/deep");
  for (int i = 0; i < depth; ++i) bytes += Start("d");
  bytes += File("f.txt", 6, bottomSum);
  for (int i = 0; i <= depth; ++i) bytes += End;
  return bytes;
}

TEST_F(SnapshotFixture, TwentyThousandLevelsReadAndCompareToTheBottom) {
  // A walk that calls itself once per level goes 20,000 calls deep here, more than an ordinary
  // stack may hold.
  test::RunOnLargeStack([this] { TwentyThousandLevels(); });
}

void SnapshotFixture::TwentyThousandLevels() {
  constexpr int kDepth = 20000;
  std::string error;
  auto left = TSnapshotImage::Parse(DeepSnapshot(kDepth, 5), "l.snp", error);
  ASSERT_NE(left, nullptr) << error;
  // The base, 20,000 folders and the file make 20,002 records. The end of record 0 is the index
  // just past the last record below it, which for the base is the count itself.
  EXPECT_EQ(left->Count(), static_cast<size_t>(kDepth) + 2);
  EXPECT_EQ(left->Record(0).end, left->Count());
  // The left sum stays 5, so the pair at the bottom matches in the first round and differs in the
  // second. That shows the comparison really reached it.
  for (uint32_t bottomSum : {5u, 6u}) {
    auto right = TSnapshotImage::Parse(DeepSnapshot(kDepth, bottomSum), "r.snp", error);
    ASSERT_NE(right, nullptr) << error;
    t.Criteria.Flags = TFolderCompareRules::kCheckContents;
    t.SetBases("l.snp", "r.snp");
    UseSnapshotSide(t, TSide::Left, left);
    UseSnapshotSide(t, TSide::Right, right);
    t.ExpandAll();
    // One row fewer than there are records, since the base has none. The last row is therefore the
    // file.
    ASSERT_EQ(t.Display.Count(), static_cast<size_t>(kDepth) + 1);
    const TEntryCompare* bottom = t.Display.Rows().back();
    ASSERT_NE(bottom->Left, nullptr);
    EXPECT_EQ(bottom->Left->Name, "f.txt");
    EXPECT_EQ(bottom->Status, bottomSum == 5 ? TPairStatus::Match : TPairStatus::Mismatch);
    std::string path = "l.snp";
    for (int i = 0; i < kDepth; ++i) path += "/d";
    EXPECT_EQ(FullPath(bottom->Left), path + "/f.txt");
    // substr(6) takes off "l.snp/", leaving the path below the base, which is the same on both
    // sides.
    EXPECT_EQ(RelativePath(bottom->Right), path.substr(6) + "/f.txt");
  }
}

// "stable" and "STABLE" differ only in the upper bits of their bytes, which
// the checksum leaves out: the strong digest sees the edit; a snapshot of an
// older version, without digests, cannot, and the tree says it relies on the
// weak checksum.
TEST_F(SnapshotFixture, TheStrongDigestSeesAnEditOfTheUpperBitsOnly) {
  EXPECT_EQ(DigestText(DigestOf("")), "99aa06d3014798d86001c324468d497f");  // xxHash's XXH3-128
  live.Write("a.txt", "stable");
  test::SetMTime(live / "a.txt", T0);
  const std::string withDigests = SnapshotOfFolder(live.path());
  // Cutting at the digest marker leaves just the tree, which the reader accepts as a snapshot
  // without digests.
  const std::string old = withDigests.substr(0, withDigests.rfind("\4XXH3-128"));
  live.Write("a.txt", "STABLE");
  test::SetMTime(live / "a.txt", T0);
  std::string error;
  // Guards the premise: s is 0x73 and S is 0x53, one upper bit apart. If the weak sums differed,
  // the second case below could not give a match.
  EXPECT_EQ(UpdateChecksum(0, "stable", 6), UpdateChecksum(0, "STABLE", 6)) << "the weak sum is blind";
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckContents;
  t.Filters = {"a.txt"};
  t.ShowFolders = false;
  for (const auto& [bytes, status] : {std::pair{withDigests, '2'}, std::pair{old, '0'}}) {
    auto image = TSnapshotImage::Parse(bytes, "taken.snp", error);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(image->HasDigests(), status == '2');
    for (TSide snapSide : kSides) {
      if (snapSide == TSide::Left) t.SetBases("taken.snp", live.path());
      else t.SetBases(live.path(), "taken.snp");
      UseSnapshotSide(t, snapSide, image);
      t.ExpandAll();
      EXPECT_EQ(Rows(t), Lines{std::string("a.txt|a.txt:") + status});
      // The warning belongs to the side that lacks digests, so the live side never carries it,
      // whichever side that is.
      EXPECT_EQ(ReliesOnWeakChecksum(t, snapSide), status == '0');
      EXPECT_FALSE(ReliesOnWeakChecksum(t, Other(snapSide)));
    }
  }
  // A snapshot of a snapshot side keeps the digests it shows, reading nothing.
  {
    auto image = TSnapshotImage::Parse(withDigests, "taken.snp", error);
    t.Filters = {"*.*"};
    t.ShowFolders = t.ShowHidden = true;  // all of it is read
    t.SetBases(live.path(), "taken.snp");
    UseSnapshotSide(t, TSide::Right, image);
    t.ExpandAll();
    const std::string again = SnapshotBytes(t.Folder(TSide::Right));
    // The live a.txt now reads STABLE, so equal digest sections show that the digests came from
    // the snapshot and not from the disk.
    EXPECT_EQ(again.substr(again.rfind("\4XXH3-128")),
              withDigests.substr(withDigests.rfind("\4XXH3-128")));
    // Back to the single row a.txt, which the comparisons below expect.
    t.Filters = {"a.txt"};
    t.ShowFolders = t.ShowHidden = false;
  }
  // Two snapshots compare their digests; beside one without, the checksums.
  auto a = TSnapshotImage::Parse(withDigests, "a.snp", error);
  auto b = TSnapshotImage::Parse(SnapshotOfFolder(live.path()), "b.snp", error);
  auto c = TSnapshotImage::Parse(old, "c.snp", error);
  ASSERT_TRUE(a && b && c);
  // a was taken before the edit and b after it, so their digests differ. c has none, so the
  // checksums decide, and those are equal for the two spellings.
  for (const auto& [right, status] : {std::pair{b, '2'}, std::pair{c, '0'}}) {
    t.SetBases("a.snp", "r.snp");
    UseSnapshotSide(t, TSide::Left, a);
    UseSnapshotSide(t, TSide::Right, right);
    t.ExpandAll();
    EXPECT_EQ(Rows(t), Lines{std::string("a.txt|a.txt:") + status});
  }
}

TEST(SnapshotSizes, OnlyTheLow32BitsAreComparedAgainstASnapshot) {
  std::string error;
  auto image = TSnapshotImage::Parse(Start("/b") + File("f", 5) + End, "s", error);
  ASSERT_NE(image, nullptr);
  TFolder snap(nullptr, "s");
  // The mechanism is what lists the folder, so it is set before ReadContents. Record 0 is the base
  // of the snapshot.
  snap.Mechanism = std::make_unique<TSnapshotMechanism>(&snap, image, 0);
  ReadContents(&snap, false);
  ASSERT_EQ(snap.Children.size(), 1u);
  // Never read from disk: the two entries are made by hand, so a size above 4 GiB needs no such
  // file.
  TFolder disk(nullptr, "/nowhere");
  TEntry big(&disk, "f"), small(&disk, "f");
  // The low 32 bits of 2^32 + 5 are 5, the size stored in the snapshot, so that pair counts as
  // equal in size.
  big.Size = (int64_t{1} << 32) + 5;
  small.Size = 5;
  EXPECT_FALSE(SizesDiffer(&big, snap.Children[0].get()));
  EXPECT_FALSE(SizesDiffer(snap.Children[0].get(), &small));
  EXPECT_TRUE(SizesDiffer(&big, &small));  // two live files keep all 64 bits
}

TEST_F(SnapshotFixture, ChangingTheSnapshotSideIsRefusedAndChangesNothing) {
  TScriptedPrompt prompt;
  Compare(snapPath);
  const std::string before = test::ReadFileBytes(snapPath);
  TFolder* right = t.RightFolder();
  TEntry* file = nullptr;
  for (auto& c : right->Children)
    if (c->Name == "a.txt") file = c.get();
  ASSERT_NE(file, nullptr);
  // The operations are called on the mechanism itself, so it is the mechanism that must refuse
  // them, not some check made before it.
  TFolderMechanism* m = right->Mechanism.get();
  EXPECT_FALSE(m->DeleteEntry(file));
  EXPECT_FALSE(m->RenameEntry(file, "z.txt"));
  EXPECT_FALSE(m->CopyEntry(file, t.LeftFolder()->Mechanism.get()));
  EXPECT_FALSE(m->MakeBackup(FullPath(file)));
  EXPECT_FALSE(m->OpenEntry(file));
  EXPECT_EQ(file->Name, "a.txt");
  // Each of the five refusals shows one message, and the first is the one for deleting.
  ASSERT_EQ(prompt.Asked().size(), 5u);
  EXPECT_EQ(prompt.Texts()[0], "Cannot delete " + snapPath + "/a.txt\r\rIt is in the snapshot file " +
                                   snapPath + ", which holds no contents and is never changed.");
  EXPECT_EQ(test::ReadFileBytes(snapPath), before);
  EXPECT_EQ(test::ReadFileBytes(live / "a.txt"), "alpha");
}

}  // namespace
}  // namespace qv
