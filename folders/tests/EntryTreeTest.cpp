// The entry tree: paths, reading a folder under masks, pairing two folders'
// children (names differing only in case included) and sorting pairs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::TempDir;

// Lists the children in stored order with "/" added to folders, so one comparison checks
// selection, kind and order together.
std::vector<std::string> Names(const TFolder* f) {
  std::vector<std::string> out;
  for (const auto& c : f->Children) out.push_back(c->Name + (c->IsFolder() ? "/" : ""));
  return out;
}

// Writes each pair as "left|right:status", with "-" for an absent side. In the cases below "A|-:3"
// is a name on the left alone, "-|q:4" one on the right alone, and 0 a pair without a difference.
// The status is the enum's number, so reordering TPairStatus changes these strings.
std::vector<std::string> Pairs(const TFolderCompare* p) {
  std::vector<std::string> out;
  for (const auto& c : p->Children)
    out.push_back((c->Left ? c->Left->Name + (c->Left->IsFolder() ? "/" : "") : "-") + "|" +
                  (c->Right ? c->Right->Name + (c->Right->IsFolder() ? "/" : "") : "-") + ":" +
                  std::to_string(static_cast<int>(c->Status)));
  return out;
}

TEST(EntryPaths, FullCounterpartRelativeAndSide) {
  TTreeCompare t;
  // One base ends in a separator and the other does not, so joining is checked both ways.
  t.SetBases("/data/left/", "/data/right");
  TFolder* lb = t.LeftFolder();
  // The parent given to the constructor is the link the path functions climb. Children takes
  // ownership of the entry separately, and the raw pointer stays usable as long as the tree does.
  auto* sub = new TFolder(lb, "only-left");
  lb->Children.emplace_back(sub);
  auto* file = new TEntry(sub, "f.txt");
  sub->Children.emplace_back(file);
  auto* top = new TEntry(lb, "top");
  lb->Children.emplace_back(top);

  EXPECT_EQ(FullPath(lb), "/data/left/");
  EXPECT_EQ(FullPath(file), "/data/left/only-left/f.txt");  // no doubled separator
  // The right tree holds no such folder: the path is worked out from the other base plus the
  // relative path, not looked up.
  EXPECT_EQ(CounterpartPath(file), "/data/right/only-left/f.txt");
  EXPECT_EQ(CounterpartPath(lb), "/data/right");
  EXPECT_EQ(CounterpartPath(t.RightFolder()), "/data/left/");
  EXPECT_EQ(RelativePath(lb), "");
  EXPECT_EQ(RelativePath(top), "top");
  EXPECT_EQ(RelativePath(file), "only-left/f.txt");
  EXPECT_EQ(Side(file), TSide::Left);
  EXPECT_EQ(Side(t.RightFolder()), TSide::Right);
}

// A case's names in one line, for the test's name.
std::string Joined(const std::vector<std::string>& names) {
  // The separator depends on whether anything was written yet. An empty name is shown as '' so
  // that it stays visible: {"*.txt", "", "a*"} gives "*.txt '' a*".
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + (n.empty() ? std::string("''") : n);
  return out.empty() ? "none" : out;
}

// The masks go to the tree in this order, which matters for exclusions; listed is the outcome as
// Names() writes it.
struct MaskCase {
  std::vector<std::string> masks;
  std::vector<std::string> listed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MaskCase.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << Joined(c.masks); }

class ReadContentsMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ReadContentsMasks, ListsWhatTheMasksSelectInOrder) {
  TempDir d;
  // The names differ in case, in number of dots and in having a dot at all. ".hidden" is in no
  // expected list, because ShowHidden stays off.
  for (const char* f : {"a.txt", "b.TXT", "c.doc", "README", "ab.txt.bak", ".hidden"}) d.Write(f, "x");
  d.MakeDir("x.y");
  TTreeCompare t;
  t.ShowFolders = true;
  t.Filters = GetParam().masks;
  t.SetBases(d.path(), "");
  // False reads files and folders alike; true would refresh the files only.
  ReadContents(t.LeftFolder(), false);
  EXPECT_EQ(Names(t.LeftFolder()), GetParam().listed);
}

// Case is ignored, so "*.txt" also takes b.TXT. "*.*" takes README although it has no dot, while
// "*." takes only names without one. In the case with an empty mask, a.txt fits three masks and is
// still listed once, and the empty mask selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Masks, ReadContentsMasks,
    ::testing::Values(MaskCase{{}, {"x.y/", "a.txt", "ab.txt.bak", "b.TXT", "c.doc", "README"}},
                      MaskCase{{"*.txt"}, {"x.y/", "a.txt", "b.TXT"}},
                      MaskCase{{"?.txt"}, {"x.y/", "a.txt", "b.TXT"}},
                      MaskCase{{"*.*", "-*.txt"}, {"x.y/", "ab.txt.bak", "c.doc", "README"}},
                      // An exclusion before every include removes nothing.
                      MaskCase{{"-*.txt", "*.*"},
                               {"x.y/", "a.txt", "ab.txt.bak", "b.TXT", "c.doc", "README"}},
                      // Only an exclusion: no files, folders still listed.
                      MaskCase{{"-*.txt"}, {"x.y/"}}, MaskCase{{"*."}, {"x.y/", "README"}},
                      MaskCase{{"*.txt", "", "*.TXT", "a*"}, {"x.y/", "a.txt", "ab.txt.bak", "b.TXT"}},
                      MaskCase{{"*.doc", "*.txt", "-c*"}, {"x.y/", "a.txt", "b.TXT"}}));

class ReadContentsFolderMasks : public ::testing::TestWithParam<MaskCase> {};

// Masks ending in "/" name folders; they never touch files, nor file masks
// folders.
TEST_P(ReadContentsFolderMasks, ChooseAndLeaveOutFolders) {
  TempDir d;
  // "build.c" and the folder "build" share a stem, so a mask that reached the wrong kind would
  // show in the result.
  for (const char* f : {"build.c", "a.txt", "README"}) d.Write(f, "x");
  for (const char* f : {"build", "node_modules", "src", "x.tmp", "Lib"}) d.MakeDir(f);
  TTreeCompare t;
  t.ShowFolders = true;
  t.Filters = GetParam().masks;
  t.SetBases(d.path(), "");
  ReadContents(t.LeftFolder(), false);
  EXPECT_EQ(Names(t.LeftFolder()), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, ReadContentsFolderMasks,
    ::testing::Values(
        MaskCase{{"-build/"}, {"Lib/", "node_modules/", "src/", "x.tmp/", "a.txt", "build.c", "README"}},
        MaskCase{{"*.txt", "-*.tmp/", "-NODE_MODULES/"}, {"build/", "Lib/", "src/", "a.txt"}},
        // Inclusion folder masks choose the folders; exclusion wins whatever
        // the order.
        MaskCase{{"-src/", "src/", "l*/"}, {"Lib/", "a.txt", "build.c", "README"}},
        MaskCase{{"-*./", "*.c"}, {"x.tmp/", "build.c"}},
        // A file mask still leaves every folder alone.
        MaskCase{{"-build", "*.*"},
                 {"build/", "Lib/", "node_modules/", "src/", "x.tmp/", "a.txt", "build.c", "README"}}));

TEST(ReadContents, FilesOnlyKeepsSubfoldersAndTheirContents) {
  TempDir d;
  d.Write("sub/inner", "1");
  d.Write("old", "1");
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetBases(d.path(), "");
  ReadContents(t.LeftFolder(), false);
  // Folders sort before files, so index 0 is "sub" and the cast holds.
  auto* sub = static_cast<TFolder*>(t.LeftFolder()->Children[0].get());
  // Gives the subfolder a child of its own, which the later files-only read must not drop.
  ReadContents(sub, false);
  unlink((d / "old").c_str());
  d.Write("new", "1");
  ReadContents(t.LeftFolder(), true);
  EXPECT_EQ(Names(t.LeftFolder()), (std::vector<std::string>{"sub/", "new"}));
  // The same address shows that the folder object was kept, not replaced by an equal one, so
  // pointers to it survive a files-only read.
  EXPECT_EQ(t.LeftFolder()->Children[0].get(), sub);
  EXPECT_EQ(Names(sub), std::vector<std::string>{"inner"});
}

// A name ending in "/" is made as a folder, any other as a file; pairs holds the outcome as
// Pairs() writes it.
struct CaseCase {
  std::vector<std::string> left, right;
  std::vector<std::string> pairs;
};
void PrintTo(const CaseCase& c, std::ostream* os) { *os << Joined(c.left) << " | " << Joined(c.right); }

class CaseOnlyNames : public ::testing::TestWithParam<CaseCase> {};

// Linux folders can hold names that differ only in case side by side; each
// file is shown once and never paired with the wrong partner.
TEST_P(CaseOnlyNames, PairOnlyWhenUnambiguous) {
  TempDir l, r;
  // The casts to void give both branches one type. back() needs a name that is not empty.
  for (const auto& n : GetParam().left) n.back() == '/' ? (void)l.MakeDir(n) : (void)l.Write(n, "same");
  for (const auto& n : GetParam().right) n.back() == '/' ? (void)r.MakeDir(n) : (void)r.Write(n, "same");
  TTreeCompare t;
  t.ShowFolders = true;
  // The files are written one after another, so their times may differ; without this a pair could
  // get a status other than 0.
  t.Criteria.SetCheckTimestamp(false);
  t.SetBases(l.path(), r.path());
  t.BuildChildren(t.Root.get());
  EXPECT_EQ(Pairs(t.Root.get()), GetParam().pairs);
}

// "Read.me" pairs with "READ.ME" because neither side offers another candidate. With "a" and "A"
// against "a", the exact spelling wins and "A" is left alone. Among names equal but for case, the
// capital comes first.
INSTANTIATE_TEST_SUITE_P(
    Pairing, CaseOnlyNames,
    ::testing::Values(CaseCase{{"Read.me"}, {"READ.ME"}, {"Read.me|READ.ME:0"}},
                      CaseCase{{"a", "A"}, {"a"}, {"A|-:3", "a|a:0"}},
                      CaseCase{{"x", "X"}, {"X", "x"}, {"X|X:0", "x|x:0"}},
                      CaseCase{{"m", "M"}, {"m"}, {"M|-:3", "m|m:0"}},
                      CaseCase{{"k"}, {"K", "k"}, {"-|K:4", "k|k:0"}},
                      CaseCase{{"P", "p"}, {"q"}, {"P|-:3", "p|-:3", "-|q:4"}},
                      // A folder on one side and a file on the other never pair; the folder comes first.
                      CaseCase{{"n/"}, {"n"}, {"n/|-:3", "-|n:4"}},
                      CaseCase{{"b", "a/"}, {"A/", "B"}, {"a/|A/:0", "b|B:0"}}));

TEST(MergePairs, VisitorStopsTheWalkAndNullFoldersAreEmpty) {
  TempDir l;
  for (const char* n : {"a", "b", "c"}) l.Write(n, "");
  TTreeCompare t;
  t.SetBases(l.path(), "");
  ReadContents(t.LeftFolder(), false);
  std::vector<std::string> seen;
  bool stopped =
      MergePairs(t.Root.get(), t.LeftFolder(), nullptr, [&](TFolderCompare*, TEntry* a, TEntry* b) {
        // b is null in each call, as there is no right folder to take a partner from.
        seen.push_back(a->Name + (b ? "+" : "-"));
        // Returning true ends the walk, so "c" is never visited and MergePairs returns true
        // itself.
        return a->Name == "b";
      });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"a-", "b-"}));
  EXPECT_FALSE(MergePairs(t.Root.get(), nullptr, nullptr, AddPair));
  // The first walk added nothing either: pairs come from the visitor, not from the walk.
  EXPECT_TRUE(t.Root->Children.empty());
}

struct SortCase {
  TSortOrder order;
  std::vector<std::string> names;  // by left name, right when absent
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << "order " << static_cast<int>(c.order); }

class SortOrders : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortOrders, FoldersFirstThenTheKey) {
  TempDir l, r;
  // name, size, mtime
  l.Write("big.txt", std::string(300, 'x'));
  l.Write("mid.doc", std::string(200, 'x'));
  r.Write("mid.doc", std::string(200, 'x'));
  r.Write("only-right.a", std::string(250, 'x'));  // sorts by its right entry
  l.Write("z.b", std::string(10, 'x'));
  // Last by name, yet expected first in every order because it is a folder.
  l.MakeDir("zdir");
  test::SetMTime(l / "big.txt", 1000);
  test::SetMTime(l / "mid.doc", 3000);
  test::SetMTime(r / "mid.doc", 3000);
  test::SetMTime(r / "only-right.a", 2000);
  test::SetMTime(l / "z.b", 2001);
  TTreeCompare t;
  t.ShowFolders = true;
  t.SortOrder = GetParam().order;
  // By date the newest comes first. Since only-right.a (2000) and z.b (2001) tie, the name decides
  // and only-right.a leads; an exact comparison would swap them.
  t.Criteria.SetUseTimeTolerance(true);  // 2000 and 2001 count as equal
  t.SetBases(l.path(), r.path());
  t.BuildChildren(t.Root.get());
  std::vector<std::string> got;
  for (auto& c : t.Root->Children) got.push_back((c->Left ? c->Left : c->Right)->Name.str());
  EXPECT_EQ(got, GetParam().names);
}

// Type sorts by extension: a, b, doc, txt. Size runs from largest to smallest: 300, 250, 200, 10.
INSTANTIATE_TEST_SUITE_P(
    Orders, SortOrders,
    ::testing::Values(SortCase{TSortOrder::Name, {"zdir", "big.txt", "mid.doc", "only-right.a", "z.b"}},
                      SortCase{TSortOrder::Type, {"zdir", "only-right.a", "z.b", "mid.doc", "big.txt"}},
                      SortCase{TSortOrder::Date, {"zdir", "mid.doc", "only-right.a", "z.b", "big.txt"}},
                      SortCase{TSortOrder::Size,
                               {"zdir", "big.txt", "only-right.a", "mid.doc", "z.b"}}));

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Names kept in place and names kept apart read back the same, through
// copies and assignments, including one from the name's own bytes.
TEST(EntryName, ShortAndLongNamesReadBackThroughCopiesAndAssignments) {
  // Neighbouring lengths such as 14, 15, 16 and 255, 256 would expose a storage limit that is off
  // by one; 0 covers the empty name.
  for (size_t len : {0u, 1u, 14u, 15u, 16u, 40u, 255u, 256u, 300u, 5000u}) {
    SCOPED_TRACE(len);
    std::string text;
    for (size_t i = 0; i < len; ++i) text += static_cast<char>('a' + i % 26);
    TName n(text);
    EXPECT_EQ(n.view(), text);
    EXPECT_EQ(n.size(), len);
    EXPECT_EQ(std::strlen(n.c_str()), len);  // ends in a 0
    TName copy(n), assigned("x");
    assigned = n;
    EXPECT_EQ(copy, n);
    EXPECT_EQ(assigned.str(), text);
    // Going to a short text and back to the full one covers both shrinking and growing.
    assigned = "short";
    EXPECT_EQ(assigned, "short");
    assigned = text;
    // The source view points into the storage being replaced, so the assignment must take the
    // bytes before it overwrites or frees them. At length 15 it keeps the last 8.
    assigned = assigned.view().substr(len / 2);  // from its own bytes
    EXPECT_EQ(assigned.view(), std::string_view(text).substr(len / 2));
    n = n;
    EXPECT_EQ(n.view(), text);
    EXPECT_EQ(n + "/", text + "/");
    EXPECT_EQ("/" + n, "/" + text);
  }
}

}  // namespace
}  // namespace qv
