// The file-system mechanism: listing (hidden entries, time-zone hours, links,
// raw names), the entry operations, their failure messages and the safe copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/QuickCompare.h"
#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "shell/testsupport/Watchdog.h"

namespace qv {
namespace {

using test::FolderChild;
using test::TempDir;
using test::TScriptedPrompt;
namespace fs = std::filesystem;

// A comparison of two temporary folders with every folder listed.
struct Fixture {
  // Declared before the tree, so the folders exist when the constructor sets the bases and are
  // removed only after the tree is gone.
  TempDir l, r;
  TTreeCompare t;
  Fixture() {
    t.ShowFolders = true;
    t.SetBases(l.path(), r.path());
  }
  // Lists both sides and pairs them. Changed settings, such as filters or time zones, show in the
  // entries after the next call.
  void Read() { t.BuildChildren(t.Root.get()); }
  // Looks at the top level only and returns null for a name that was not listed, which the tests
  // use to check absence. The tree owns the entry.
  TEntry* Left(const std::string& name) {
    for (auto& c : t.LeftFolder()->Children)
      if (c->Name == name) return c.get();
    return nullptr;
  }
  TEntry* Right(const std::string& name) {
    for (auto& c : t.RightFolder()->Children)
      if (c->Name == name) return c.get();
    return nullptr;
  }
  // Serves the entries directly in the left base folder. Removing a subfolder goes through that
  // subfolder's own Mechanism instead.
  TFolderMechanism& LM() { return *t.LeftFolder()->Mechanism; }
};

// Directory iteration has no fixed order, hence the sort, which goes by bytes: "Renamed" comes
// before "keep". Dot files and folders are included, so a leftover temporary file would show up.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Enumerate, HiddenAndSystemOnlyWithShowHidden) {
  Fixture f;
  f.l.Write(".dot", "x");
  f.l.Write("plain", "x");
  f.l.MakeDir(".hiddendir");
  mkfifo((f.l / "pipe").c_str(), 0644);
  // ".d*" selects .dot and .hiddendir by name, so their absence comes from ShowHidden being off
  // and not from the masks.
  f.t.Filters = {"*.*", ".d*"};
  f.Read();
  EXPECT_TRUE(f.Left("plain"));
  EXPECT_FALSE(f.Left(".dot"));
  EXPECT_FALSE(f.Left(".hiddendir"));
  EXPECT_FALSE(f.Left("pipe"));
  f.t.ShowHidden = true;
  f.Read();
  ASSERT_TRUE(f.Left(".dot"));
  EXPECT_EQ(f.Left(".dot")->Attributes & platform::kAttrHidden, platform::kAttrHidden);
  ASSERT_TRUE(f.Left("pipe"));
  // The pipe is neither file nor folder and is listed with the system attribute, which is why it
  // was left out above.
  EXPECT_EQ(f.Left("pipe")->Attributes & platform::kAttrSystem, platform::kAttrSystem);
  EXPECT_TRUE(f.Left(".hiddendir"));
}

TEST(Enumerate, SubfoldersOnlyWithShowFolders) {
  Fixture f;
  f.l.MakeDir("sub");
  f.l.Write("file", "");
  f.t.ShowFolders = false;
  f.Read();
  EXPECT_FALSE(f.Left("sub"));
  EXPECT_TRUE(f.Left("file"));
}

TEST(Enumerate, TimeZoneHoursAddedWhenListingOnly) {
  Fixture f;
  f.l.Write("a", "1");
  f.r.Write("a", "1");
  test::SetMTime(f.l / "a", 1'700'000'000);
  // The right file is two hours later, so adding two hours to the left side's listed times makes
  // the pair match.
  test::SetMTime(f.r / "a", 1'700'000'000 + 2 * 3600);
  f.t.LeftTimeZone = 2;
  f.Read();
  const int64_t base = test::LocalFileTime(1'700'000'000);
  EXPECT_EQ(f.Left("a")->Time, base + 2 * platform::kFileTimeUnitsPerHour);
  EXPECT_EQ(f.t.Root->Children[0]->Status, TPairStatus::Match);
  // Brought up to date after an operation, the entry keeps its side's
  // adjustment, so the pair is judged as the listing judged it.
  f.t.RecheckPair(f.t.Root->Children[0].get());
  EXPECT_EQ(f.Left("a")->Time, base + 2 * platform::kFileTimeUnitsPerHour);
  EXPECT_EQ(f.t.Root->Children[0]->Status, TPairStatus::Match);
  // The same adjustment from the other side: the right time minus two hours is the left file's
  // real time.
  f.t.RightTimeZone = -2;
  f.t.LeftTimeZone = 0;
  f.Read();
  EXPECT_EQ(f.Right("a")->Time, base);
}

TEST(Enumerate, LinksShowTheirTargetAndDanglingLinksAreEmptyFiles) {
  Fixture f;
  f.l.Write("real/inside", "abc");
  f.l.Write("target", "12345");
  // The targets are relative, so they resolve from the folder the link lies in.
  symlink("real", (f.l / "dirlink").c_str());
  symlink("target", (f.l / "filelink").c_str());
  symlink("nowhere", (f.l / "dangling").c_str());
  struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  // Sets the time of the link itself. Following it would fail, as "nowhere" does not exist.
  utimensat(AT_FDCWD, (f.l / "dangling").c_str(), times, AT_SYMLINK_NOFOLLOW);
  f.Read();
  ASSERT_TRUE(f.Left("dirlink"));
  EXPECT_TRUE(f.Left("dirlink")->IsFolder());
  EXPECT_TRUE(f.Left("dirlink")->Link);
  ASSERT_TRUE(f.Left("filelink"));
  // The target's five bytes; the link's own size would be 6, the length of "target".
  EXPECT_EQ(f.Left("filelink")->Size, 5);
  ASSERT_TRUE(f.Left("dangling"));
  EXPECT_FALSE(f.Left("dangling")->IsFolder());
  // The link's own size would be 7, the length of "nowhere", but there are no contents to read.
  EXPECT_EQ(f.Left("dangling")->Size, 0);
  EXPECT_EQ(f.Left("dangling")->Time, test::LocalFileTime(1'600'000'000));
  // Without the system attribute a dangling link is listed even while ShowHidden is off.
  EXPECT_EQ(f.Left("dangling")->Attributes & platform::kAttrSystem, 0u);
}

TEST(Enumerate, NamesThatAreNotUtf8StayBytes) {
  Fixture f;
  const std::string raw = "caf\xE9-\xFF.txt";  // Latin-1 bytes, invalid UTF-8
  f.l.Write(raw, "1");
  f.r.Write(raw, "1");
  f.Read();
  // One pair and not two: both sides kept the same bytes and so found each other.
  ASSERT_EQ(f.t.Root->Children.size(), 1u);
  TEntryCompare* p = f.t.Root->Children[0].get();
  EXPECT_EQ(p->Left->Name, raw);
  EXPECT_EQ(FullPath(p->Right), f.r / raw);
  f.t.LeftFolder()->Mechanism->ReadInfo(p->Left);  // the bytes reach the file again
  EXPECT_EQ(p->Left->Size, 1);
}

TEST(MechanismInfo, ReadInfoShiftTimeAndAttributes) {
  Fixture f;
  f.l.Write("a", "12");
  // The 500 nanoseconds show whether a shift by whole hours keeps the fraction of the second.
  test::SetMTime(f.l / "a", 1'700'000'000, 500);
  f.Read();
  TEntry* a = f.Left("a");
  // False comes back although the file's time did move; failure is reported by an exception, as
  // the missing file below shows. The entry keeps its old time until ReadInfo.
  EXPECT_FALSE(f.LM().ShiftTime(a, 3));
  EXPECT_EQ(a->Time, test::LocalFileTime(1'700'000'000, 500));  // the time before the shift
  f.LM().ReadInfo(a);
  EXPECT_EQ(a->Time, test::LocalFileTime(1'700'000'000 + 3 * 3600, 500));

  // WriteAttributes takes the wanted state from the entry, so the bit is set there first.
  a->Attributes |= platform::kAttrReadOnly;
  ASSERT_TRUE(f.LM().WriteAttributes(a));
  struct stat st;
  stat((f.l / "a").c_str(), &st);
  // Read-only clears the write bit for owner, group and others together.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Emptied first, so that the bit can only come back from the disk.
  a->Attributes = 0;
  f.LM().ReadAttributes(a);
  EXPECT_EQ(a->Attributes, platform::kAttrReadOnly);

  unlink((f.l / "a").c_str());
  f.LM().ReadAttributes(a);  // fails silently, keeps what it had
  EXPECT_EQ(a->Attributes, platform::kAttrReadOnly);
  // Unlike ReadAttributes, these two report a missing file by throwing.
  EXPECT_THROW(f.LM().ReadInfo(a), std::system_error);
  EXPECT_THROW(f.LM().ShiftTime(a, 1), std::system_error);
  EXPECT_TRUE(f.LM().ShiftTime(a, 0) == false);  // nothing to shift: no error
  EXPECT_FALSE(f.LM().Exists(f.l / "a"));
  EXPECT_FALSE(f.LM().Exists(f.l.path()));  // a folder is no file
}

TEST(MechanismFailures, MessagesOfMissingAndBlockedEntries) {
  Fixture f;
  f.l.Write("gone", "x");
  f.l.Write("full/inner", "x");
  f.l.Write("taken", "x");
  f.l.Write("other", "x");
  f.Read();
  // Read while the file exists; the entry outlives the file removed next, which is how each
  // operation meets a missing one.
  TEntry* gone = f.Left("gone");
  unlink((f.l / "gone").c_str());
  // Records the messages, so it must exist before the first operation that fails.
  TScriptedPrompt prompt;
  EXPECT_FALSE(f.LM().WriteAttributes(gone));
  EXPECT_FALSE(f.LM().DeleteEntry(gone));
  EXPECT_FALSE(f.LM().RenameEntry(gone, "new"));
  EXPECT_FALSE(f.LM().RenameEntry(f.Left("taken"), "other"));  // never overwrites
  auto* full = static_cast<TFolder*>(f.Left("full"));
  // A folder that still holds something is refused; its contents are not deleted along with it.
  EXPECT_FALSE(full->Mechanism->RemoveFolder());
  EXPECT_FALSE(f.LM().MakeBackup(f.l / "gone"));
  // In the order of the calls above. Code 2 is ENOENT, and only the attribute message carries a
  // code. "gone" has no extension, so its backup name is "gone.~".
  const std::vector<std::string> expected = {
      "Could not set file attributes of " + (f.l / "gone") + "\rError Code = 2",
      "Could not delete " + (f.l / "gone"),
      "Could not rename " + (f.l / "gone"),
      "Could not rename " + (f.l / "taken"),
      "Cannot remove folder " + (f.l / "full"),
      "Cannot create backup file - " + (f.l / "gone.~"),
  };
  EXPECT_EQ(prompt.Texts(), expected);
  ASSERT_EQ(prompt.Asked().size(), 6u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[4].kind, MsgKind::Warning);
  EXPECT_EQ(prompt.Asked()[5].kind, MsgKind::Warning);
  EXPECT_EQ(test::ReadFileBytes(f.l / "other"), "x");
}

TEST(MechanismFailures, CopyIntoFolderWithoutWritePermission) {
  // Root passes permission checks, so the copy would succeed and the test would fail.
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes anywhere; the size-limit copy failure covers this path";
  Fixture f;
  f.l.Write("locked/a", "new");
  f.r.Write("locked/a", "old");
  chmod((f.r / "locked").c_str(), 0555);
  f.Read();
  auto* lp = FolderChild(f.t.Root.get(), "locked");
  // Reading the base builds one level only; without this call the pair "locked" has no children to
  // index.
  f.t.BuildChildren(lp);
  TEntry* a = lp->Children[0]->Left;
  TScriptedPrompt prompt;
  // The target is the right base folder's mechanism, although the entry lies one level down: the
  // copy adds the entry's relative path itself.
  EXPECT_FALSE(a->Parent->Mechanism->CopyEntry(a, f.t.RightFolder()->Mechanism.get()));
  // Restored before the checks, so that the temporary folder can be deleted whatever they find.
  chmod((f.r / "locked").c_str(), 0755);
  EXPECT_EQ(test::ReadFileBytes(f.r / "locked/a"), "old");
  ASSERT_EQ(prompt.Texts().size(), 1u);
  // A refused write is reported as 5, the Windows code for access denied, not as Linux's EACCES,
  // which is 13.
  EXPECT_NE(prompt.Texts()[0].find("Error Code = 5"), std::string::npos);
}

TEST(MechanismChanges, DeleteRenameRemoveAndLinks) {
  Fixture f;
  f.l.Write("ro", "x");
  // On Linux, deleting needs write permission on the folder and not on the file, so a read-only
  // file goes without a question.
  chmod((f.l / "ro").c_str(), 0444);
  f.l.Write("ren", "x");
  f.l.MakeDir("empty");
  f.l.Write("keep/content", "kept");
  symlink("keep", (f.l / "dirlink").c_str());
  symlink("keep/content", (f.l / "filelink").c_str());
  f.Read();
  TScriptedPrompt prompt;
  EXPECT_TRUE(f.LM().DeleteEntry(f.Left("ro")));
  EXPECT_TRUE(f.LM().DeleteEntry(f.Left("filelink")));
  // The entry counts as a folder, but removing it takes away the link alone.
  EXPECT_TRUE(static_cast<TFolder*>(f.Left("dirlink"))->Mechanism->RemoveFolder());
  EXPECT_TRUE(static_cast<TFolder*>(f.Left("empty"))->Mechanism->RemoveFolder());
  TEntry* ren = f.Left("ren");
  EXPECT_TRUE(f.LM().RenameEntry(ren, "renamed"));
  EXPECT_EQ(ren->Name, "renamed");
  EXPECT_TRUE(f.LM().RenameEntry(ren, "Renamed"));  // a change of case only
  EXPECT_EQ(FilesIn(f.l.path()), (std::vector<std::string>{"Renamed", "keep"}));
  EXPECT_EQ(test::ReadFileBytes(f.l / "keep/content"), "kept");  // links went, never their targets
  EXPECT_TRUE(prompt.Texts().empty());
}

// Only a name within the entry's folder is taken; anything else is refused
// with the rename message and changes nothing, the read-only bit included.
TEST(MechanismChanges, RenameTakesOnlyANameAndLeavesPermissionsAlone) {
  // The length passed with "a\0b" keeps the part after the zero. Handed on as a C string, it would
  // be cut to the valid name "a".
  struct Case {
    std::string newName;
    bool renamed;
  } cases[] = {
      {"../x", false},        {"sub/x", false}, {"x/", false}, {"/abs", false},
      {".", false},           {"..", false},    {"", false},   {std::string("a\0b", 3), false},
      {"new name.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("new name \"" + c.newName + "\"");
    // A new fixture for each case, so that one wrong rename cannot affect the next.
    Fixture f;
    f.l.Write("ro.txt", "kept");
    f.l.MakeDir("sub");
    chmod((f.l / "ro.txt").c_str(), 0444);
    f.Read();
    TEntry* ro = f.Left("ro.txt");
    ASSERT_TRUE(ro);
    TScriptedPrompt prompt;
    EXPECT_EQ(f.LM().RenameEntry(ro, c.newName), c.renamed);
    const std::string now = c.renamed ? c.newName : "ro.txt";
    EXPECT_EQ(ro->Name, now);
    EXPECT_EQ(FilesIn(f.l.path()), (std::vector<std::string>{now, "sub"}));
    // Where "sub/x" would have ended up had it been taken as a path.
    EXPECT_TRUE(FilesIn(f.l / "sub").empty());
    EXPECT_EQ(test::ReadFileBytes(f.l / now), "kept");
    struct stat st;
    ASSERT_EQ(stat((f.l / now).c_str(), &st), 0);
    // Compares all mode bits, so a write bit switched on for the rename and left on would be
    // noticed.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    if (c.renamed) {
      EXPECT_TRUE(prompt.Texts().empty());
    } else {
      EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Could not rename " + (f.l / "ro.txt")});
    }
  }
}

TEST(MakeBackup, NamesAndReplacingAnOldBackup) {
  // "txt" becomes "~tx" and "jpeg" becomes "~jpe", each losing its last letter, while "c" and "cd"
  // are kept whole. Only the last dot of the file name counts: the one in "/d.e/" is part of a
  // folder, so ".~" is appended there.
  const std::pair<const char*, const char*> names[] = {
      {"/d/report.txt", "/d/report.~tx"}, {"/d/a.c", "/d/a.~c"},          {"/d/x.jpeg", "/d/x.~jpe"},
      {"/d/Makefile", "/d/Makefile.~"},   {"/d.e/noext", "/d.e/noext.~"}, {"/d/a.b.cd", "/d/a.b.~cd"},
  };
  for (auto [in, out] : names) EXPECT_EQ(BackupName(in), out);

  // Nothing is read into the tree here, since MakeBackup works on a path and not on an entry.
  Fixture f;
  f.l.Write("doc.txt", "new");
  f.l.Write("doc.~tx", "old backup");
  chmod((f.l / "doc.txt").c_str(), 0444);
  // An old backup that is read-only must not stop the new one from replacing it.
  chmod((f.l / "doc.~tx").c_str(), 0444);
  TScriptedPrompt prompt;
  EXPECT_TRUE(f.LM().MakeBackup(f.l / "doc.txt"));
  // The file keeps its name until the copy replaces it.
  EXPECT_EQ(test::ReadFileBytes(f.l / "doc.txt"), "new");
  EXPECT_EQ(test::ReadFileBytes(f.l / "doc.~tx"), "new");
  EXPECT_TRUE(prompt.Texts().empty());
}

TEST(CopyEntry, KeepsTimeToTheNanosecondAndPermissions) {
  Fixture f;
  f.l.Write("a.bin", std::string(100000, 'z'));
  chmod((f.l / "a.bin").c_str(), 0640);
  test::SetMTime(f.l / "a.bin", 1'650'000'001, 123'456'789);
  // A file without contents must still be created on the other side.
  f.l.Write("empty", "");
  f.r.Write("a.bin", "old");
  f.Read();
  TScriptedPrompt prompt;
  ASSERT_TRUE(f.LM().CopyEntry(f.Left("a.bin"), f.t.RightFolder()->Mechanism.get()));
  ASSERT_TRUE(f.LM().CopyEntry(f.Left("empty"), f.t.RightFolder()->Mechanism.get()));
  struct stat st;
  ASSERT_EQ(stat((f.r / "a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'650'000'001);
  // A time that had passed through units of 100 nanoseconds would come back as 123'456'700.
  EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
  // The mode is the source's, not that of the file replaced.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadFileBytes(f.r / "a.bin"), std::string(100000, 'z'));
  // Also shows that no temporary file is left beside the copies.
  EXPECT_EQ(FilesIn(f.r.path()), (std::vector<std::string>{"a.bin", "empty"}));
  // A copy is judged equal, timestamp criterion and all.
  f.Read();
  EXPECT_EQ(f.t.Root->Children[0]->Status, TPairStatus::Match);
  EXPECT_TRUE(prompt.Texts().empty());
}

TEST(CopyEntry, LinkSourcesCopyTheirContent) {
  Fixture f;
  f.l.Write("t", "content");
  symlink("t", (f.l / "ln").c_str());
  f.Read();
  ASSERT_TRUE(f.LM().CopyEntry(f.Left("ln"), f.t.RightFolder()->Mechanism.get()));
  struct stat st;
  // lstat looks at the entry itself; stat would follow a copied link and report a regular file
  // either way.
  ASSERT_EQ(lstat((f.r / "ln").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(test::ReadFileBytes(f.r / "ln"), "content");
}

// Writes past a size limit fail with EFBIG, for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process. Ignoring it makes the write return EFBIG
    // instead.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so that no write can meet it while the signal is deadly again.
    // Both settings belong to the whole process, so an object of this class should live only
    // briefly.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  sighandler_t old_handler_;
};

TEST(CopyEntry, FailureLeavesTheTargetAndNoTemporaryFile) {
  Fixture f;
  // Four times the limit set below, so the copy fails after it has begun, with the old target
  // still to be preserved.
  f.l.Write("big", std::string(64 * 1024, 'n'));
  f.l.Write("vanish", "v");
  f.r.Write("big", "precious old contents");
  f.Read();
  TScriptedPrompt prompt;
  {
    FileSizeLimit limit(16 * 1024);
    EXPECT_FALSE(f.LM().CopyEntry(f.Left("big"), f.t.RightFolder()->Mechanism.get()));
  }
  EXPECT_EQ(test::ReadFileBytes(f.r / "big"), "precious old contents");
  EXPECT_EQ(FilesIn(f.r.path()), std::vector<std::string>{"big"});

  // Listed but gone by the time it is copied, so the source cannot be opened and no target may
  // appear.
  unlink((f.l / "vanish").c_str());
  EXPECT_FALSE(f.LM().CopyEntry(f.Left("vanish"), f.t.RightFolder()->Mechanism.get()));
  EXPECT_EQ(FilesIn(f.r.path()), std::vector<std::string>{"big"});

  // 27 is EFBIG from the size limit, 2 is ENOENT from the missing source. Each message names both
  // paths, with "\r" as the line break.
  const std::vector<std::string> expected = {
      "Could not copy " + (f.l / "big") + "\r to " + (f.r / "big") + "\r\rError Code = 27",
      "Could not copy " + (f.l / "vanish") + "\r to " + (f.r / "vanish") + "\r\rError Code = 2",
  };
  EXPECT_EQ(prompt.Texts(), expected);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
}

TEST(CopyEntry, StopsWhenCancelledAndRefusesOtherMechanisms) {
  Fixture f;
  f.l.Write("a", "1");
  f.Read();
  // A mechanism of another kind that only has to exist: each override is a stub, and the copy is
  // refused without needing them.
  struct TOther : TFolderMechanism {
    using TFolderMechanism::TFolderMechanism;
    bool Enumerate(bool, const std::vector<std::string>*, const TEnumVisitor&) override { return true; }
    void ReadAttributes(TEntry*) override {}
    bool WriteAttributes(TEntry*) override { return false; }
    bool ShiftTime(TEntry*, int) override { return false; }
    void ReadInfo(TEntry*) override {}
    bool Exists(const std::string&) override { return false; }
    bool MakeBackup(const std::string&) override { return false; }
    bool CopyEntry(TEntry*, TFolderMechanism*) override { return false; }
    bool DeleteEntry(TEntry*) override { return false; }
    bool RenameEntry(TEntry*, const std::string&) override { return false; }
    bool RemoveFolder() override { return false; }
    bool OpenEntry(TEntry*) override { return false; }
    uint32_t EntryChecksum(TEntry*) override { return 0; }
  } other(nullptr);
  // Runs before the prompt exists, so the check for no messages at the end covers the cancelled
  // copy alone.
  EXPECT_FALSE(f.LM().CopyEntry(f.Left("a"), &other));
  TScriptedPrompt prompt;
  // Stands for a user who cancels while the copy is letting messages through.
  prompt.onProcessMessages = [] { CancelRequested = true; };
  EXPECT_FALSE(f.LM().CopyEntry(f.Left("a"), f.t.RightFolder()->Mechanism.get()));
  // The flag is global, so leaving it set would cancel work in later tests too.
  CancelRequested = false;
  EXPECT_FALSE(fs::exists(f.r / "a"));
  EXPECT_TRUE(prompt.Texts().empty());
}

TEST(EntryChecksum, SumsTheContentsAndFailsToTheCaller) {
  Fixture f;
  f.l.Write("abc", "abc");
  f.l.Write("empty", "");
  f.l.Write("big", std::string(40000, 'q'));
  f.Read();
  EXPECT_EQ(f.LM().EntryChecksum(f.Left("abc")), 0x9E89AF1Bu);
  EXPECT_EQ(f.LM().EntryChecksum(f.Left("empty")), 0u);
  const std::string big(40000, 'q');
  // However the file is read, its sum must equal one call over all 40000 bytes starting from 0.
  EXPECT_EQ(f.LM().EntryChecksum(f.Left("big")), UpdateChecksum(0, big.data(), big.size()));
  unlink((f.l / "abc").c_str());
  // No message is shown here; the caller gets the error and decides what to do with it.
  EXPECT_THROW(f.LM().EntryChecksum(f.Left("abc")), std::system_error);
}

TEST(OpenEntry, StartsTheOpenerWithThePathAsOneArgument) {
  Fixture f;
  // The space would split the name if it went through a shell unquoted, and the byte 0xFF checks
  // that it is passed on raw.
  const std::string name = "with space \xFF.txt";
  f.l.Write(name, "x");
  const std::string log = f.r / "log";
  // The script logs its argument count and first argument, so a path passed whole reads "1|path".
  const std::string script =
      f.r.Write("opener.sh", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + log + "'\n");
  chmod(script.c_str(), 0755);
  f.Read();
  // OpenCommand is static and shared by all mechanisms, so it is put back below.
  const std::string saved = TDirectory::OpenCommand;
  TDirectory::OpenCommand = script;
  TScriptedPrompt prompt;
  EXPECT_TRUE(f.LM().OpenEntry(f.Left(name)));
  // OpenEntry does not wait for the opener, so this polls for up to 200 times 10 ms, two seconds.
  // The shell creates the log before printf fills it, hence the short extra wait.
  for (int i = 0; i < 200 && !fs::exists(log); ++i) usleep(10000);
  usleep(20000);
  EXPECT_EQ(test::ReadFileBytes(log), "1|" + (f.l / name));
  TDirectory::OpenCommand = f.r / "no-such-opener";
  // A command that cannot be started is reported by this very call, with code 2 for the missing
  // program.
  EXPECT_FALSE(f.LM().OpenEntry(f.Left(name)));
  TDirectory::OpenCommand = saved;
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Could not open " + (f.l / name) + "\r\rError Code = 2");
}

// A writer blocked opening a pipe until some reader opens it.
class TBlockedWriter {
 public:
  explicit TBlockedWriter(std::string fifo) : fifo_(std::move(fifo)) {
    // Started in the constructor's body, when all members are initialised. In the initialiser list
    // the thread could run before tid_ and the flags below it were set up.
    thread_ = std::thread([this] {
      // The kernel's thread id, which names the thread's folder under /proc; std::thread's own id
      // would not do.
      tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      // Set as soon as open returns, so even a reader that opens the pipe and closes it at once
      // leaves a trace.
      released_ = true;
      if (fd >= 0) {
        written_ = ::write(fd, "data", 4) == 4;
        ::close(fd);
      }
    });
    // Waits until the thread sits in its open, so that a reader opening
    // the pipe later is what releases it.
    const std::string sys = std::to_string(SYS_openat) + " ";
    // Gives up after 500 tries of 10 ms, about five seconds, and goes on without the confirmation.
    for (int i = 0; i < 500; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Still 0, so the thread has not stored its id yet.
      if (tid_ == 0) continue;
      std::ifstream in("/proc/self/task/" + std::to_string(tid_) + "/syscall");
      std::string line;
      if (!std::getline(in, line)) {
        // The system call cannot be read from /proc here, so a fixed wait takes the place of the
        // check.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        break;
      }
      // The line starts with the number of the call the thread is blocked in. The space after the
      // number keeps it from matching a longer one.
      if (line.rfind(sys, 0) == 0) break;
    }
  }
  ~TBlockedWriter() {
    // Destroying a joinable thread ends the program, and joining alone would wait for ever on a
    // writer that still has no reader.
    if (thread_.joinable()) Release();
  }
  bool Released() const { return released_; }
  // Opens the pipe as its reader would: the writer gets through and its
  // bytes are all there.
  std::string Release() {
    std::string got;
    test::FinishWithin(std::chrono::seconds(20), "releasing the pipe's writer", [&] {
      // O_NONBLOCK lets this open return at once, whether or not a writer is there, and it frees a
      // writer that is waiting.
      const int fd = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      // Joined before reading: the four bytes wait in the pipe while this end is open, and with
      // the writer's end closed the loop reaches the end of the data instead of an empty pipe.
      thread_.join();
      char buf[16];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
      if (fd >= 0) ::close(fd);
    });
    return got;
  }

 private:
  std::string fifo_;
  std::thread thread_;
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> released_{false};
  std::atomic<bool> written_{false};
};

// A pipe, a socket or a device is never opened, whatever reads contents:
// the quick compare in both modes, the contents criterion with its read-ahead,
// the checksum, the snapshot and the copy. A writer waiting on the pipe
// stays waiting, and each is refused with one message.
TEST(SpecialFiles, NeverOpenedForContents) {
  TempDir d;
  const std::string fifo = d / "l/pipe";
  d.MakeDir("l");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // An ordinary empty file of the same name on the other side, so that the tree comparison has a
  // pair to judge.
  const std::string file = d.Write("r/pipe", "");
  const std::string sock = d / "l/sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size. A temporary path that is too long fails here, before the copy could
  // run past it; "less than" leaves room for the closing zero.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  d.Write("r/sock", "");
  // With equal times, the timestamps cannot settle a pair before its contents are asked for.
  for (const std::string& p : {fifo, file, sock, d / "r/sock"}) test::SetMTime(p, 1'600'000'000);

  // A writer released too early finds no reader: a failure, not a signal.
  struct TNoSigpipe {
    // Declared before the writer, so it is destroyed after it and the signal stays ignored while
    // the writer's destructor may still let it write.
    void (*before)(int) = ::signal(SIGPIPE, SIG_IGN);
    ~TNoSigpipe() { ::signal(SIGPIPE, before); }
  } noSigpipe;
  TBlockedWriter writer(fifo);
  ASSERT_FALSE(writer.Released());
  TScriptedPrompt prompt;
  // Opening a pipe can block without end, so a failure here has to show as a time-out and not as a
  // hanging test.
  test::FinishWithin(std::chrono::seconds(20), "reading special files", [&] {
    TRulesObject rules;
    // The special file is tried on each side in both modes, since either position could be the one
    // that gets opened.
    for (bool textBased : {false, true}) {
      TFolderCompareRules criteria;
      criteria.SetUseTextBasedQC(textBased);
      EXPECT_EQ(QuickCompareFiles(fifo, file, criteria, rules), TContentsAnswer::Skipped);
      EXPECT_EQ(QuickCompareFiles(file, fifo, criteria, rules), TContentsAnswer::Skipped);
      EXPECT_EQ(QuickCompareFiles(sock, file, criteria, rules), TContentsAnswer::Skipped);
      EXPECT_EQ(QuickCompareFiles("/dev/null", file, criteria, rules), TContentsAnswer::Skipped);
    }
    uint32_t sum = 0;
    bool readFailed = false;
    EXPECT_EQ(ChecksumFile(fifo, sum, readFailed), EINVAL);
    // Refused before the target is created, not after an empty one has been made.
    EXPECT_FALSE(platform::CopyFileSafe(fifo, d / "copy"));
    EXPECT_FALSE(fs::exists(d / "copy"));
    // The contents criterion over the whole tree, read ahead.
    TTreeCompare t;
    // Pipes and sockets count as system entries and would not be listed without ShowHidden, so
    // nothing would be put to the test.
    t.ShowFolders = t.ShowHidden = true;
    t.CutoffDisabled = true;
    t.SetDisplayFilter(TDisplayFilter::AnyFiles);
    t.Criteria.SetCheckContents(true);
    t.SetBases(d / "l", d / "r");
    t.ExpandAll();
    // One for the pair "pipe" and one for the pair "sock".
    EXPECT_EQ(t.SkippedComparisons(), 2);
    // A folder without a parent carries its whole path as its name and can be read without a tree
    // comparison.
    TFolder base(nullptr, d / "l");
    ReadWholeTree(&base);
    (void)SnapshotBytes(&base);
  });
  EXPECT_FALSE(writer.Released());
  // Shows that the writer really was waiting: had it been released earlier, its bytes would not
  // arrive here.
  EXPECT_EQ(writer.Release(), "data");
  ::close(s);

  // A pipe and a socket read the same.
  const std::vector<std::string> texts = prompt.Texts();
  // A lower bound only, as the tree comparison adds messages of its own after those of the quick
  // compares.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Can't open " + fifo + "\rAccess denied\r\rFile skipped.");
  // Index 2 because each refused compare gives one message: the first two are about the pipe, as
  // the left file and then as the right one.
  EXPECT_EQ(texts[2], "Can't open " + sock + "\rAccess denied\r\rFile skipped.");
}

}  // namespace
}  // namespace qv
