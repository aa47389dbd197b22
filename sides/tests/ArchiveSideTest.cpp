// An archive as a comparison side: listed like the tree it was made of in
// every format, contents compared in one reading of the archive, copies out
// of it through the usual copy, every change refused, bad archives refused
// as a whole.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fileops/core/FileOps.h"
#include "folders/core/RowSelection.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "sides/core/ArchiveSide.h"
#include "sides/core/Sides.h"

namespace qv {
namespace {

using test::Rows;
using test::TempDir;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

constexpr int64_t T0 = 1'600'000'000;

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

struct TFormat {
  const char* ext;
  const char* flags;  // bsdtar's, to write it
};
const TFormat kFormats[] = {{"tar", ""},           {"tar.gz", "-z"},        {"tar.xz", "-J"},
                            {"tar.zst", "--zstd"}, {"zip", "--format zip"}, {"7z", "--format 7zip"},
                            {"tar.bz2", "-j"}};

std::string MakeArchive(const std::string& from, const std::string& to, const TFormat& f) {
  Shell("bsdtar -cf '" + to + "' " + f.flags + " -C '" + from + "' .");
  return to;
}

// A small tree, its archive in one format and the archive unpacked.
class ArchiveFormatTest : public ::testing::TestWithParam<TFormat> {
 protected:
  TempDir src, files, copy;
  TTreeCompare t;
  std::string arc;
  bool confirmCopy_ = ConfirmCopy, makeBackups_ = MakeBackups;

  void SetUp() override {
    src.Write("a.txt", "alpha");
    src.Write("b.txt", "bravo");
    src.Write("ro.txt", "read only");
    src.Write(".hidden", "h");
    src.Write("sub/x.c", "int x;");
    src.Write("sub/deep/y.h", "int y;");
    src.MakeDir("empty");
    ::symlink("../a.txt", (src / "sub/link.txt").c_str());
    for (const char* n : {"a.txt", "b.txt", "ro.txt", ".hidden", "sub/x.c", "sub/deep/y.h"})
      test::SetMTime(src / n, T0);
    ::chmod((src / "ro.txt").c_str(), 0444);
    arc = MakeArchive(src.path(), files / (std::string("tree.") + GetParam().ext), GetParam());
    Shell("bsdtar -xf '" + arc + "' -C '" + copy.path() + "'");
    t.ShowFolders = t.ShowHidden = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.CutoffDisabled = true;
    ConfirmCopy = MakeBackups = false;
  }
  void TearDown() override {
    ConfirmCopy = confirmCopy_;
    MakeBackups = makeBackups_;
  }
  // The rows of `left` against the archive on side `side`.
  Lines Compare(const std::string& other, TSide side = TSide::Right) {
    if (side == TSide::Right) t.SetBases(other, arc);
    else t.SetBases(arc, other);
    std::string error;
    EXPECT_EQ(KindOfPlace(arc), TSideKind::Archive);
    EXPECT_TRUE(OpenSideOfKind(t, side, TSideKind::Archive, error)) << error;
    t.ExpandAll();
    return Rows(t);
  }
  TEntryCompare* Row(const std::string& name) {
    for (TEntryCompare* p : t.Display.Rows())
      if ((p->Left && p->Left->Name == name) || (p->Right && p->Right->Name == name)) return p;
    return nullptr;
  }
};

TEST_P(ArchiveFormatTest, ListsLikeTheTreeItWasMadeOf) {
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckHidden | TFolderCompareRules::kCheckReadonly;
  t.SetBases(copy.path(), src.path());
  t.ExpandAll();
  const Lines onDisk = Rows(t);
  EXPECT_EQ(onDisk.size(), 10u);
  EXPECT_EQ(Compare(copy.path()), onDisk);
  for (const std::string& row : Rows(t)) EXPECT_EQ(row.back(), '0') << row;
  EXPECT_EQ(SideCaption(t, TSide::Right, arc), arc + " (archive)");
  EXPECT_NE(ArchiveOfSide(t, TSide::Right), nullptr);
  EXPECT_EQ(ArchiveOfSide(t, TSide::Left), nullptr);
  // A folder inside the archive is a base too.
  t.SetBases(copy / "sub", arc + "/sub/");
  std::string error;
  ASSERT_TRUE(OpenArchiveSide(t, TSide::Right, error)) << error;
  t.ExpandAll();
  EXPECT_EQ(Rows(t), (Lines{"deep/|deep/:0", "  y.h|y.h:0", "link.txt|link.txt:0", "x.c|x.c:0"}));
  t.SetBases(copy.path(), arc + "/sub/nosuch");
  EXPECT_FALSE(OpenArchiveSide(t, TSide::Right, error));
  EXPECT_EQ(error, arc + ": the archive holds no folder sub/nosuch");
}

// One byte changed at the same size and time is found, and comparing every
// file's contents opens the archive once, whatever the number of files.
TEST_P(ArchiveFormatTest, ContentsAreComparedInOneReadingOfTheArchive) {
  copy.Write("a.txt", "alphb");
  test::SetMTime(copy / "a.txt", T0);
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckContents;
  TScriptedPrompt prompt;
  for (TSide side : kSides) {
    const Lines rows = Compare(copy.path(), side);
    // The link follows a.txt, on disk as in the archive.
    for (const std::string& row : rows) {
      const bool changed =
          row.find("a.txt") != std::string::npos || row.find("link.txt") != std::string::npos;
      EXPECT_EQ(row.back(), changed ? '2' : '0') << row;
    }
    EXPECT_EQ(ArchiveOfSide(t, side)->Readings(), 1);
  }
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(t.SkippedComparisons(), 0);
  // A member read on its own streams from the archive.
  TEntryCompare* sub = Row("sub");
  ASSERT_NE(sub, nullptr);
  std::string error;
  const std::string copyPath = LocalCopyOf(Row("y.h")->Right, error);
  ASSERT_FALSE(copyPath.empty()) << error;
  EXPECT_EQ(test::ReadFileBytes(copyPath), "int y;");
}

// A file and a folder copied out of the archive arrive as in the archive,
// times and read-only bits included, through the copy command.
TEST_P(ArchiveFormatTest, CopiesFilesAndFoldersOutOfTheArchive) {
  TempDir dest;
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckContents;
  TScriptedPrompt prompt;
  t.SetBases(arc, dest.path());
  std::string error;
  ASSERT_TRUE(OpenArchiveSide(t, TSide::Left, error)) << error;
  t.ExpandPair(t.Root.get());
  TRowSelection sel;
  for (const char* name : {"sub", "a.txt", "ro.txt"}) {
    TEntryCompare* p = Row(name);
    ASSERT_NE(p, nullptr) << name;
    sel.Select(p->DisplayIndex);
  }
  EXPECT_TRUE(CopySelection(t, sel, TSide::Left)) << ::testing::PrintToString(prompt.Texts());
  EXPECT_EQ(test::TreeListing(dest.path()),
            (Lines{"a.txt", "ro.txt", "sub/", "sub/deep/", "sub/deep/y.h", "sub/link.txt", "sub/x.c"}));
  EXPECT_EQ(test::ReadFileBytes(dest / "sub/deep/y.h"), "int y;");
  EXPECT_EQ(test::ReadFileBytes(dest / "sub/link.txt"), "alpha");  // the file it leads to
  struct stat st;
  ASSERT_EQ(::stat((dest / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, T0);
  ASSERT_EQ(::stat((dest / "ro.txt").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IWUSR);
  EXPECT_EQ(prompt.Asked().size(), 0u) << ::testing::PrintToString(prompt.Texts());
  t.ExpandAll();
  for (const std::string& row : Rows(t))
    if (row.find("-:") == std::string::npos) {
      EXPECT_EQ(row.back(), '0') << row;
    }
}

TEST_P(ArchiveFormatTest, EveryChangeIsRefusedAndLeavesBothSidesAsTheyWere) {
  TScriptedPrompt prompt;
  copy.Write("b.txt", "changed");
  Compare(copy.path(), TSide::Left);
  const std::string before = test::ReadFileBytes(arc);
  const Lines listing = test::TreeListing(copy.path());
  TEntryCompare* b = Row("b.txt");
  ASSERT_NE(b, nullptr);
  // A copy to the archive, a delete or rename on it: refused, nothing asked.
  TRowSelection sel{b->DisplayIndex};
  EXPECT_FALSE(CopySelection(t, sel, TSide::Right));
  DeleteSelection(t, sel);
  EXPECT_FALSE(RenameWithDialog(t, b->Left));
  TFolderMechanism* m = t.LeftFolder()->Mechanism.get();
  EXPECT_FALSE(m->DeleteEntry(b->Left));
  EXPECT_FALSE(m->RenameEntry(b->Left, "z"));
  EXPECT_FALSE(m->WriteAttributes(b->Left));
  EXPECT_FALSE(m->ShiftTime(b->Left, 1));
  EXPECT_FALSE(m->MakeBackup(FullPath(b->Left)));
  EXPECT_FALSE(m->RemoveFolder());
  EXPECT_FALSE(m->CopyEntry(Row("sub")->Left, t.RightFolder()->Mechanism.get()));
  for (const test::PromptRecord& r : prompt.Asked()) {
    if (r.dialog == "DeleteConfirm") {
      // Only the folder's side is offered (and the script said no).
      EXPECT_EQ(r.detail, "left=0 right=1 checked=R");
      continue;
    }
    EXPECT_EQ(r.dialog, "Message");
    EXPECT_NE(r.text.find("the archive " + arc + ", which is never changed."), std::string::npos)
        << r.text;
  }
  EXPECT_GE(prompt.Asked().size(), 9u);
  EXPECT_EQ(prompt.Texts()[0],
            "Cannot copy to " + arc + "\r\rIt is the archive " + arc + ", which is never changed.");
  EXPECT_EQ(test::ReadFileBytes(arc), before);
  EXPECT_EQ(test::TreeListing(copy.path()), listing);
  EXPECT_EQ(test::ReadFileBytes(copy / "b.txt"), "changed");
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormat>& p) {
                           std::string name = p.param.ext;
                           std::erase(name, '.');
                           return name;
                         });

// ---- names ------------------------------------------------------------------------

struct TMember {
  std::string name;
  std::string bytes;
  mode_t type = AE_IFREG;
  std::string link = {};  // a symbolic link's target, or a hard link's
  bool hard = false;
};
TMember Dir(const std::string& name) { return {name, "", AE_IFDIR}; }

std::string WriteTar(const std::string& path, const std::vector<TMember>& members) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  EXPECT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const TMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, m.type == AE_IFDIR ? 0755 : 0644);
    archive_entry_set_mtime(e, T0, 0);
    if (m.hard) archive_entry_set_hardlink(e, m.link.c_str());
    else if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    else archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
    EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << m.name;
    if (!m.bytes.empty()) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return path;
}

std::string Contents(TEntry* e) {
  std::string error, out;
  auto r = e->Parent->Mechanism->OpenContents(e, error);
  if (!r) return "error: " + error;
  char buf[64];
  for (long n; (n = r->Read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The tree an archive shows is the tree extracting it gives: "./" and a
// leading "/" dropped, the last of two members of one name kept, names with
// ".." left out (and said), folders named only by their files' paths made
// up, a hard link holding its target's bytes.
TEST(ArchiveNames, TheTreeIsTheOneExtractionGives) {
  TempDir d, out, other;
  const std::vector<TMember> members = {
      {"./a.txt", "one"},
      {"/abs/b.txt", "abs"},
      {"dup.txt", "first"},
      {"../evil.txt", "x"},
      {"made/up/../../../evil2", "x"},
      {"implied/deep/f.txt", "f"},
      {"hl", "", AE_IFREG, "a.txt", true},
      {"sl", "", AE_IFLNK, "a.txt"},
      {"implied/sl2", "", AE_IFLNK, "../sl"},
      {"dangling", "", AE_IFLNK, "nowhere"},
      {"dup.txt", "second!"},
      Dir("dir/"),
      {"dir//g.txt", "g"},
  };
  const std::string tar = WriteTar(d / "names.tar", members);
  Shell("cd '" + out.path() + "' && bsdtar -xf '" + tar + "' 2>/dev/null; true");
  TScriptedPrompt prompt;
  TTreeCompare t;
  t.ShowFolders = t.ShowHidden = true;
  t.CutoffDisabled = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckContents;
  t.SetBases(out.path(), tar);
  std::string error;
  ASSERT_TRUE(OpenArchiveSide(t, TSide::Right, error)) << error;
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], tar +
                                   ": 2 member(s) left out, their names lead out of the archive\r\r"
                                   "First: ../evil.txt");
  t.ExpandAll();
  // Extraction's tree, compared by contents: everything matches.
  EXPECT_EQ(Rows(t),
            (Lines{"abs/|abs/:0", "  b.txt|b.txt:0", "dir/|dir/:0", "  g.txt|g.txt:0",
                   "implied/|implied/:0", "  deep/|deep/:0", "    f.txt|f.txt:0", "  sl2|sl2:0",
                   "a.txt|a.txt:0", "dangling|dangling:2", "dup.txt|dup.txt:0", "hl|hl:0", "sl|sl:0"}));
  EXPECT_EQ(test::ReadFileBytes(out / "dup.txt"), "second!");
  EXPECT_TRUE(test::NamesIn(other.path()).empty());
  TFolder* right = t.RightFolder();
  for (auto& c : right->Children) {
    if (c->Name == "hl") {
      EXPECT_EQ(Contents(c.get()), "one");
    }
    if (c->Name == "dup.txt") {
      EXPECT_EQ(Contents(c.get()), "second!");
    }
    if (c->Name == "sl") {
      EXPECT_TRUE(c->Link);
      EXPECT_EQ(Contents(c.get()), "one");
    }
    if (c->Name == "dangling") {
      EXPECT_EQ(Contents(c.get()), "nowhere");  // leads nowhere: its own text
    }
  }

  // A member of a name a later one turns into a folder (or back) is gone,
  // with what was below it.
  const std::string turns = WriteTar(
      d / "turns.tar", {{"x", "file"}, {"x/inner", "in"}, {"y/deep/z", "z"}, {"y", "now a file"}});
  auto image = TArchiveImage::Load(turns, error);
  ASSERT_NE(image, nullptr) << error;
  const uint32_t x = image->Child(0, "x", true);
  ASSERT_NE(x, TArchiveImage::kNone);
  EXPECT_EQ(image->Child(0, "x", false), TArchiveImage::kNone);
  EXPECT_NE(image->Child(x, "inner", false), TArchiveImage::kNone);
  EXPECT_EQ(image->Child(0, "y", true), TArchiveImage::kNone);
  const uint32_t y = image->Child(0, "y", false);
  ASSERT_NE(y, TArchiveImage::kNone);
  EXPECT_EQ(image->Node(y).size, 10);
  EXPECT_EQ(image->Node(0).children, 2u);
}

// ---- bad archives -----------------------------------------------------------------

TEST(BadArchives, AreRefusedAsAWholeWithTheFileNamed) {
  TempDir d, src;
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i * 7919 % 10007) + "\n";
  src.Write("first.txt", big);
  src.Write("sub/second.txt", big + big);
  src.Write("third.txt", "3");
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases = {{"empty", ""}, {"garbage", "hello, this is no archive at all\n"}};
  for (const TFormat& f : kFormats) {
    const std::string good =
        test::ReadFileBytes(MakeArchive(src.path(), d / (std::string("good.") + f.ext), f));
    // A plain tar cut in the zero blocks at its end still holds every
    // member; one cut just after a member reads as a shorter archive, as tar
    // itself reads it: the cuts fall inside members.
    const bool plainTar = std::string(f.ext) == "tar";
    for (size_t cut : {good.size() / 5, good.size() / 2, good.size() * 4 / 5,
                       plainTar ? good.size() * 9 / 10 : good.size() - 5})
      cases.push_back({std::string(f.ext) + " cut to " + std::to_string(cut), good.substr(0, cut)});
    if (std::string(f.ext) == "zip") {
      // The central directory's entries damaged: their signatures broken.
      std::string bad = good;
      for (size_t at = bad.find("PK\1\2"); at != std::string::npos; at = bad.find("PK\1\2", at + 4))
        bad[at + 2] = '\7';
      cases.push_back({"zip with a bad central directory", bad});
    }
  }
  for (const Case& c : cases) {
    const std::string path = d / "bad.archive";
    test::WriteFileBytes(path, c.bytes);
    std::string error;
    EXPECT_EQ(TArchiveImage::Load(path, error), nullptr) << c.what;
    EXPECT_EQ(error.rfind(path + ": not a readable archive: ", 0), 0u) << c.what << ": " << error;
    // One cut short is still told for an archive, so the message is this one.
    if (c.what.find(" cut to ") != std::string::npos) {
      EXPECT_TRUE(LooksLikeArchive(path)) << c.what;
    }
    // As a side it lists nothing, and says why.
    TTreeCompare t;
    t.ShowFolders = true;
    t.SetBases(src.path(), path);
    EXPECT_FALSE(OpenArchiveSide(t, TSide::Right, error)) << c.what;
    t.ExpandAll();
    for (const std::string& row : Rows(t)) EXPECT_NE(row.find("|-:"), std::string::npos) << c.what;
  }
  EXPECT_FALSE(LooksLikeArchive(d / "missing"));
  EXPECT_FALSE(LooksLikeArchive(d.path()));
  test::WriteFileBytes(d / "text", "hello, this is no archive at all\n");
  EXPECT_FALSE(LooksLikeArchive(d / "text"));
  test::WriteFileBytes(d / "empty", "");
  EXPECT_FALSE(LooksLikeArchive(d / "empty"));
  EXPECT_EQ(KindOfPlace(d / "text"), TSideKind::Folder);
  std::string error;
  EXPECT_EQ(TArchiveImage::Load(d / "missing", error), nullptr);
  EXPECT_EQ(error.rfind("Cannot read " + d / "missing" + ": ", 0), 0u) << error;
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(LooksLikeArchive(d / "fifo"));
  EXPECT_EQ(TArchiveImage::Load(d / "fifo", error), nullptr);
  EXPECT_EQ(error, d / "fifo" + ": not a readable archive: it is not a regular file");
}

// An archive changed on disk after it was listed is not read as the old one.
TEST(ArchiveChanged, ContentsOfAChangedArchiveAreNotRead) {
  TempDir d, src;
  src.Write("a.txt", "alpha");
  const std::string tar = MakeArchive(src.path(), d / "x.tar", kFormats[0]);
  std::string error;
  auto image = TArchiveImage::Load(tar, error);
  ASSERT_NE(image, nullptr) << error;
  src.Write("a.txt", "alpha and more");
  MakeArchive(src.path(), tar, kFormats[0]);
  const uint32_t a = image->Child(0, "a.txt", false);
  ASSERT_NE(a, TArchiveImage::kNone);
  EXPECT_EQ(image->Open(a, error), nullptr);
  EXPECT_EQ(error, tar + ": the archive changed since it was read (refresh to read it again)");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// An archive in a folder side, opened by the user, lists as a folder of its
// contents, read-only, until the comparison's bases change.
TEST(ArchiveInAFolder, OpensAsAFolderThatStaysOpenAcrossReadings) {
  TempDir left, right, src;
  src.Write("a.txt", "alpha");
  src.Write("sub/x.c", "int x;");
  test::SetMTime(src / "a.txt", T0);
  test::SetMTime(src / "sub/x.c", T0);
  MakeArchive(src.path(), left / "rel.tar.gz", kFormats[1]);
  src.Write("a.txt", "alphb");
  test::SetMTime(src / "a.txt", T0);
  MakeArchive(src.path(), right / "rel.tar.gz", kFormats[1]);
  MakeArchive(src.path(), left / "only.zip", kFormats[4]);
  left.Write("plain.txt", "p");
  right.Write("plain.txt", "p");
  const bool confirmCopy = ConfirmCopy, makeBackups = MakeBackups;
  ConfirmCopy = MakeBackups = false;
  TScriptedPrompt prompt;
  TTreeCompare t;
  t.ShowFolders = true;
  t.CutoffDisabled = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckContents;
  t.SetBases(left.path(), right.path());
  t.ExpandPair(t.Root.get());
  ASSERT_EQ(Rows(t), (Lines{"only.zip|-:3", "plain.txt|plain.txt:0", "rel.tar.gz|rel.tar.gz:2"}));
  std::string error;
  EXPECT_EQ(OpenArchiveRow(t, t.Display.Row(1), error), nullptr);
  EXPECT_EQ(error, left / "plain.txt" + ": not an archive this program reads");

  // Both sides' archives open; their members compare as files do.
  TFolderCompare* rel = OpenArchiveRow(t, t.Display.Row(2), error);
  ASSERT_NE(rel, nullptr) << error;
  EXPECT_TRUE(IsOpenedArchive(rel->Left));
  EXPECT_TRUE(IsOpenedArchive(rel->Right));
  const Lines open = {"rel.tar.gz/|rel.tar.gz/:0", "  sub/|sub/:0", "  a.txt|a.txt:2", "only.zip|-:3",
                      "plain.txt|plain.txt:0"};
  EXPECT_EQ(Rows(t), open);
  TEntry* a = t.Display.Row(2)->Left;
  EXPECT_EQ(FullPath(a), left / "rel.tar.gz/a.txt");
  EXPECT_FALSE(IsOpenedArchive(a));
  EXPECT_FALSE(IsOpenedArchive(t.Display.Row(1)->Left));  // a folder inside it
  // Read again (Expand All, a refresh of the top), it stays a folder.
  t.ExpandAll();
  EXPECT_EQ(Rows(t)[0], open[0]);
  EXPECT_EQ(Rows(t).size(), open.size() + 1);  // and sub's contents

  // Nothing in it changes: a delete is refused and leaves the file.
  const std::string before = test::ReadFileBytes(left / "rel.tar.gz");
  EXPECT_FALSE(a->Parent->Mechanism->DeleteEntry(a));
  EXPECT_EQ(test::ReadFileBytes(left / "rel.tar.gz"), before);
  EXPECT_NE(prompt.Texts().back().find("It is in the archive " + left / "rel.tar.gz"),
            std::string::npos);

  // A one-sided archive opened and copied across unpacks it into a folder.
  int row = -1;
  for (int i = 0; i < t.Display.Count(); ++i)
    if (t.Display.Row(i)->Left && t.Display.Row(i)->Left->Name == "only.zip") row = i;
  ASSERT_GE(row, 0);
  TFolderCompare* only = OpenArchiveRow(t, t.Display.Row(row), error);
  ASSERT_NE(only, nullptr) << error;
  t.CollapsePair(only);  // an open folder row is copied by its rows
  TRowSelection sel{only->DisplayIndex};
  EXPECT_TRUE(CopySelection(t, sel, TSide::Left)) << ::testing::PrintToString(prompt.Texts());
  EXPECT_EQ(test::TreeListing(right / "only.zip"), (Lines{"a.txt", "sub/", "sub/x.c"}));
  EXPECT_EQ(test::ReadFileBytes(right / "only.zip/a.txt"), "alphb");

  // Copied back into the opened archive: refused, the archive unchanged.
  const std::string zipBefore = test::ReadFileBytes(left / "only.zip");
  right.Write("only.zip/a.txt", "edited");
  t.ExpandAll();
  int back = -1;
  for (int i = 0; i < t.Display.Count(); ++i)
    if (t.Display.Row(i)->Right && FullPath(t.Display.Row(i)->Right) == right / "only.zip/a.txt")
      back = i;
  ASSERT_GE(back, 0);
  const size_t asked = prompt.Asked().size();
  TRowSelection into{back};
  EXPECT_FALSE(CopySelection(t, into, TSide::Right));
  EXPECT_EQ(test::ReadFileBytes(left / "only.zip"), zipBefore);
  ASSERT_GT(prompt.Asked().size(), asked);
  EXPECT_EQ(prompt.Texts().back(), "Cannot copy to " + left / "only.zip" + "\r\rIt is in the archive " +
                                       left / "only.zip" + ", which is never changed.");
  EXPECT_EQ(test::ReadFileBytes(right / "only.zip/a.txt"), "edited");

  // New bases forget what was opened.
  t.SetBases(left.path(), right.path());
  t.ExpandPair(t.Root.get());
  for (const TEntryCompare* p : t.Display.Rows()) {
    if (p->Left && p->Left->Name == "rel.tar.gz") {
      EXPECT_FALSE(p->IsFolderPair());
    }
  }
  ConfirmCopy = confirmCopy;
  MakeBackups = makeBackups;
}

}  // namespace
}  // namespace qv
