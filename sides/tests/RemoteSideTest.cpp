// A remote as a comparison side, against rclone servers started here on
// 127.0.0.1 over a temporary folder: listing, the contents criterion, copies
// both ways, backups, deletes, renames, and a server that stops half-way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "fileops/core/FileOps.h"
#include "folders/core/RowSelection.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "sides/core/RemoteSide.h"
#include "sides/core/RemoteStore.h"
#include "sides/core/Sides.h"

extern char** environ;

namespace qv {
namespace {

using test::ReadFileBytes;
using test::Rows;
using test::TempDir;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

constexpr int64_t T0 = 1'600'000'000;

bool HaveRclone() { return platform::RunProgram({"rclone", "version"}).Status == 0; }

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// `rclone serve KIND FOLDER` on a free port of 127.0.0.1, until Stop. It
// keeps no listing: a file the test changes behind its back with the same
// size and time would keep its old hash.
class TServer {
 public:
  TServer(const std::string& kind, const std::string& folder, const std::string& log = {})
      : port_(FreePort()) {
    std::vector<std::string> argv = {
        "rclone", "serve", kind,     folder,   "--addr",           "127.0.0.1:" + std::to_string(port_),
        "--user", "u",     "--pass", "secret", "--dir-cache-time", "1ms"};
    if (!log.empty()) argv.insert(argv.end(), {"-vv", "--log-file", log});
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "rclone", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 200 && pid_ > 0 && !Accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~TServer() { Stop(); }
  int Port() const { return port_; }
  bool Running() const { return pid_ > 0 && Accepts(port_); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int port_;
  pid_t pid_ = -1;
};

// A temporary rclone configuration (the password obscured, as rclone keeps
// it) with the remotes "srv" (SFTP) and "dav" (WebDAV) over one served
// folder, and a local folder to compare it with.
class RemoteSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveRclone()) GTEST_SKIP() << "rclone is not installed";
    served = tmp.MakeDir("served");
    local = tmp.MakeDir("local");
    ::setenv("RCLONE_CONFIG", (tmp / "rclone.conf").c_str(), 1);
    ::setenv("RCLONE_CACHE_DIR", tmp.MakeDir("cache").c_str(), 1);
    // A server killed on purpose is not waited for.
    ::setenv("RCLONE_LOW_LEVEL_RETRIES", "1", 1);
    // A connection to a killed server can wait for rclone's idle timeout.
    ::setenv("RCLONE_TIMEOUT", "3s", 1);
    ForgetRemotes();
    sftp = std::make_unique<TServer>("sftp", served);
    dav = std::make_unique<TServer>("webdav", served);
    ASSERT_TRUE(sftp->Running() && dav->Running()) << "the local rclone servers did not start";
    std::string pass = platform::RunProgram({"rclone", "obscure", "secret"}).Out;
    while (!pass.empty() && pass.back() == '\n') pass.pop_back();
    tmp.Write("rclone.conf",
              "[srv]\ntype = sftp\nhost = 127.0.0.1\nport = " + std::to_string(sftp->Port()) +
                  "\nuser = u\npass = " + pass + "\n\n[dav]\ntype = webdav\nurl = http://127.0.0.1:" +
                  std::to_string(dav->Port()) + "/\nvendor = other\nuser = u\npass = " + pass + "\n");
    confirmCopy_ = ConfirmCopy;
    makeBackups_ = MakeBackups;
    ConfirmCopy = false;
    MakeBackups = false;
    tree.ShowFolders = true;
    tree.ShowHidden = true;
    tree.CutoffDisabled = true;
    tree.SetDisplayFilter(TDisplayFilter::AnyFiles);
    tree.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                          TFolderCompareRules::kCheckContents;
  }
  void TearDown() override {
    ConfirmCopy = confirmCopy_;
    MakeBackups = makeBackups_;
    CancelRequested = false;
    ::unsetenv("RCLONE_CONFIG");
    ::unsetenv("RCLONE_CACHE_DIR");
    ::unsetenv("RCLONE_LOW_LEVEL_RETRIES");
    ::unsetenv("RCLONE_TIMEOUT");
    ForgetRemotes();
  }
  // Writes the same file into both folders with one time.
  void Both(const std::string& rel, const std::string& bytes) {
    tmp.Write("served/" + rel, bytes);
    tmp.Write("local/" + rel, bytes);
    test::SetMTime(served + "/" + rel, T0);
    test::SetMTime(local + "/" + rel, T0);
  }
  Lines Compare(const std::string& remote = "srv:") {
    tree.SetBases(local, remote);
    std::string error;
    EXPECT_TRUE(OpenRemoteSide(tree, TSide::Right, error)) << error;
    tree.ExpandAll();
    return Rows(tree);
  }
  int RowOf(const std::string& name) const {
    for (int i = 0; i < tree.Display.Count(); ++i) {
      const TEntryCompare* p = tree.Display.Row(i);
      for (const TEntry* e : {p->Left, p->Right})
        if (e && e->Name == name) return i;
    }
    return -1;
  }
  TEntry* RemoteEntry(const std::string& name) const {
    const int row = RowOf(name);
    return row < 0 ? nullptr : tree.Display.Row(row)->Right;
  }

  TempDir tmp;
  std::string served, local;
  std::unique_ptr<TServer> sftp, dav;
  TTreeCompare tree;
  TScriptedPrompt prompt;
  bool confirmCopy_ = false, makeBackups_ = false;
};

// A folder on disk gives the hashes services keep by reading its file.
TEST(LocalHashes, AFolderOnDiskWorksOutMd5AndSha1) {
  TempDir dir;
  dir.Write("abc", "abc");
  TFolder base(nullptr, dir.path());
  TEntry file(&base, "abc");
  const struct {
    const char* kind;
    const char* hex;
  } cases[] = {{"md5", "900150983cd24fb0d6963f7d28e17f72"},
               {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(base.Mechanism->CanHash(c.kind)) << c.kind;
    std::string value, error;
    EXPECT_TRUE(base.Mechanism->Hash(&file, c.kind, value, error)) << error;
    EXPECT_EQ(value, c.hex) << c.kind;
  }
  EXPECT_FALSE(base.Mechanism->CanHash("crc32"));
  std::string value, error;
  EXPECT_FALSE(base.Mechanism->Hash(&file, "crc32", value, error));
  EXPECT_EQ(error, "no crc32 hash can be worked out here");
}

TEST_F(RemoteSideTest, APlaceIsARemoteOnlyWhenRcloneKnowsItAndNothingOnDiskHasItsName) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  const std::string cwd = here;
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  tmp.MakeDir("srv:here");
  const struct {
    const char* place;
    TSideKind kind;
  } cases[] = {
      {"srv:", TSideKind::Remote},     {"srv:sub/deeper", TSideKind::Remote},
      {"dav:x", TSideKind::Remote},    {"nosuch:x", TSideKind::Folder},
      {"srv:here", TSideKind::Folder}, {"local/srv:x", TSideKind::Folder},
      {":srv", TSideKind::Folder},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfPlace(c.place), c.kind) << c.place;
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// Over SFTP the service's MD5 is compared with the local file's; over
// WebDAV (no hashes) both are read. Either way one changed byte of the
// same size and time is found, and nothing is asked.
TEST_F(RemoteSideTest, ListsAndComparesContentsByHashOrByReading) {
  Both("a.txt", "alpha");
  Both("b.txt", "bravo");
  Both("sub/x.c", "int x;");
  Both(".hidden", "h");
  tmp.Write("local/mine.txt", "m");
  tmp.Write("served/theirs.txt", "t");
  tmp.MakeDir("served/empty");
  for (const char* remote : {"srv:", "dav:"}) {
    tmp.Write("served/a.txt", "alpha");
    test::SetMTime(served + "/a.txt", T0);
    const Lines same = {"-|empty/:4",    "sub/|sub/:0",   "  x.c|x.c:0",  ".hidden|.hidden:0",
                        "a.txt|a.txt:0", "b.txt|b.txt:0", "mine.txt|-:3", "-|theirs.txt:4"};
    EXPECT_EQ(Compare(remote), same) << remote;
    tmp.Write("served/a.txt", "alphb");
    test::SetMTime(served + "/a.txt", T0);
    Lines changed = same;
    changed[4] = "a.txt|a.txt:2";
    EXPECT_EQ(Compare(remote), changed) << remote;
    EXPECT_EQ(SideCaption(tree, TSide::Right, remote), std::string(remote) + " (remote)");
  }
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
  // A folder below the remote's root is a base too.
  tree.SetBases(local + "/sub", "srv:sub");
  std::string error;
  ASSERT_TRUE(OpenRemoteSide(tree, TSide::Right, error)) << error;
  tree.ExpandAll();
  EXPECT_EQ(Rows(tree), Lines{"x.c|x.c:0"});
}

TEST_F(RemoteSideTest, CopiesBothWaysWithBackupsAndDeletesAndRenamesOnTheRemote) {
  Both("same.txt", "same");
  tmp.Write("local/new.txt", "fresh");
  test::SetMTime(local + "/new.txt", T0 + 100);
  tmp.Write("local/sub/deep/x.c", "int x;");
  tmp.Write("served/older.txt", "old remote");
  test::SetMTime(served + "/older.txt", T0);
  tmp.Write("local/older.txt", "newer local");
  test::SetMTime(local + "/older.txt", T0 + 60);
  tmp.Write("served/theirs.txt", "from the remote");
  test::SetMTime(served + "/theirs.txt", T0 + 7);
  // The remote keeps whole seconds: a local file later by a fraction of its
  // second is not newer than the remote's, so its copy asks nothing.
  tmp.Write("served/frac.txt", "remote");
  test::SetMTime(served + "/frac.txt", T0 + 9);
  tmp.Write("local/frac.txt", "local!");
  test::SetMTime(local + "/frac.txt", T0 + 9, 500'000'000);
  tmp.Write("local/other/y.c", "int y;");
  Compare();
  MakeBackups = true;
  // A closed folder is copied whole; a file in an open folder the remote
  // lacks has its folder made first, when the user agrees.
  tree.CollapsePair(static_cast<TFolderCompare*>(tree.Display.Row(RowOf("sub"))));
  prompt.Then(Answer::Yes);
  TRowSelection toRemote{RowOf("new.txt"), RowOf("older.txt"), RowOf("sub"), RowOf("y.c")};
  EXPECT_TRUE(CopySelection(tree, toRemote, TSide::Left));
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Create folder?\rsrv:/other/");
  EXPECT_EQ(ReadFileBytes(served + "/other/y.c"), "int y;");
  EXPECT_EQ(ReadFileBytes(served + "/new.txt"), "fresh");
  EXPECT_EQ(ReadFileBytes(served + "/older.txt"), "newer local");
  EXPECT_EQ(ReadFileBytes(served + "/older.~tx"), "old remote");
  EXPECT_EQ(ReadFileBytes(served + "/sub/deep/x.c"), "int x;");
  platform::FileStat st;
  ASSERT_TRUE(platform::StatPath(served + "/new.txt", st));
  EXPECT_EQ(st.mtime, platform::FileTimeFromTimespec({T0 + 100, 0}));
  TRowSelection toLocal{RowOf("theirs.txt"), RowOf("frac.txt")};
  EXPECT_TRUE(CopySelection(tree, toLocal, TSide::Right));
  EXPECT_EQ(ReadFileBytes(local + "/theirs.txt"), "from the remote");
  EXPECT_EQ(ReadFileBytes(local + "/frac.txt"), "remote");
  ASSERT_TRUE(platform::StatPath(local + "/theirs.txt", st));
  EXPECT_EQ(st.mtime, platform::FileTimeFromTimespec({T0 + 7, 0}));
  for (const char* name : {"new.txt", "older.txt", "theirs.txt"})
    EXPECT_EQ(tree.Display.Row(RowOf(name))->Status, TPairStatus::Match) << name;
  EXPECT_EQ(prompt.Texts().size(), 1u);
  // Read again, the remote shows what the copies made.
  EXPECT_EQ(Compare(),
            (Lines{"other/|other/:0", "  y.c|y.c:0", "sub/|sub/:0", "  deep/|deep/:0", "    x.c|x.c:0",
                   "frac.txt|frac.txt:0", "frac.~tx|-:3", "new.txt|new.txt:0", "older.txt|older.txt:0",
                   "-|older.~tx:4", "same.txt|same.txt:0", "theirs.txt|theirs.txt:0"}));

  // A rename onto a name that is there is refused; another goes through.
  TEntry* theirs = RemoteEntry("theirs.txt");
  ASSERT_NE(theirs, nullptr);
  EXPECT_FALSE(theirs->Parent->Mechanism->RenameEntry(theirs, "same.txt"));
  ASSERT_EQ(prompt.Texts().size(), 2u);
  EXPECT_EQ(prompt.Texts()[1], "Could not rename srv:/theirs.txt\r\rsame.txt is there already.");
  EXPECT_EQ(ReadFileBytes(served + "/same.txt"), "same");
  EXPECT_TRUE(theirs->Parent->Mechanism->RenameEntry(theirs, "renamed.txt"));
  EXPECT_EQ(ReadFileBytes(served + "/renamed.txt"), "from the remote");
  EXPECT_FALSE(platform::FileExists(served + "/theirs.txt"));
  TEntry* backup = RemoteEntry("older.~tx");
  EXPECT_TRUE(backup->Parent->Mechanism->DeleteEntry(backup));
  EXPECT_FALSE(platform::FileExists(served + "/older.~tx"));
  TFolder* sub = static_cast<TFolder*>(RemoteEntry("sub"));
  EXPECT_TRUE(sub->Mechanism->RenameEntry(sub, "moved"));
  EXPECT_EQ(ReadFileBytes(served + "/moved/deep/x.c"), "int x;");
  // The folder renamed lists what it holds under its new name.
  tree.RefreshDisplay();
  EXPECT_EQ(
      Compare(),
      (Lines{"-|moved/:4", "  -|deep/:4", "    -|x.c:4", "other/|other/:0", "  y.c|y.c:0", "sub/|-:3",
             "  deep/|-:3", "    x.c|-:3", "frac.txt|frac.txt:0", "frac.~tx|-:3", "new.txt|new.txt:0",
             "older.txt|older.txt:0", "-|renamed.txt:4", "same.txt|same.txt:0", "theirs.txt|-:3"}));

  // Shift Time moves the remote file's time by the hours asked.
  TEntry* same = RemoteEntry("same.txt");
  EXPECT_TRUE(same->Parent->Mechanism->ShiftTime(same, 2));
  ASSERT_TRUE(platform::StatPath(served + "/same.txt", st));
  EXPECT_EQ(st.mtime, platform::FileTimeFromTimespec({T0 + 7200, 0}));

  // A folder goes with all it holds, after the question.
  prompt.Then(Answer::Yes);
  TDeleteOperation remove;
  EXPECT_TRUE(remove.DeleteSide(tree.Display.Row(RowOf("moved")), TSide::Right));
  EXPECT_FALSE(platform::FileExists(served + "/moved"));
  EXPECT_EQ(prompt.Texts().back(), "srv:/moved|and ALL ITS CONTENTS will be removed.\r\rAre you sure?");
}

// Waits in the background for `ready` and then kills the server.
class TKillWhen {
 public:
  TKillWhen(TServer& server, std::function<bool()> ready)
      : thread_([this, &server, ready] {
          while (!done_ && !ready()) std::this_thread::sleep_for(std::chrono::microseconds(200));
          if (!done_) {
            // Said before the kill: what the kill makes fail may be seen
            // before Stop has waited for the server to end.
            killed = true;
            server.Stop();
          }
        }) {}
  ~TKillWhen() {
    done_ = true;
    thread_.join();
  }
  std::atomic<bool> killed{false};

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::string BigBytes(char fill) { return std::string(48u << 20, fill); }

TEST_F(RemoteSideTest, AServerThatStopsHalfWaySaysSoAndLeavesBothSidesAsTheyWere) {
  tmp.Write("served/big.bin", "remote before");
  tmp.Write("local/big.bin", BigBytes('L'));
  test::SetMTime(local + "/big.bin", T0 + 100);
  test::SetMTime(served + "/big.bin", T0);
  Compare();
  {
    // Killed while the upload is under way: the remote file is as it was,
    // and the message says what is left of the transfer.
    TKillWhen kill(*sftp, [&] {
      platform::FileStat st;
      return platform::StatPath(served + "/.~quorva-big.bin.partial", st) && st.size > 0;
    });
    TRowSelection sel{RowOf("big.bin")};
    EXPECT_FALSE(CopySelection(tree, sel, TSide::Left));
    ASSERT_TRUE(kill.killed);
  }
  EXPECT_EQ(ReadFileBytes(served + "/big.bin"), "remote before");
  ASSERT_FALSE(prompt.Texts().empty());
  const std::string said = prompt.Texts().back();
  EXPECT_EQ(said.rfind("Could not copy " + local + "/big.bin\r to srv:/big.bin\r\r", 0), 0u) << said;
  EXPECT_NE(said.find("Part of it may be left on the remote as srv:.~quorva-big.bin.partial."),
            std::string::npos)
      << said;

  // Listing again with the server gone keeps what was shown, and says so.
  const size_t before = prompt.Texts().size();
  tree.SetBases(local, "srv:");
  std::string error;
  EXPECT_FALSE(OpenRemoteSide(tree, TSide::Right, error));
  EXPECT_EQ(error.rfind("Cannot list srv:: ", 0), 0u) << error;
  EXPECT_EQ(prompt.Texts().size(), before);

  // A download killed half-way leaves the local file as it was and no
  // part of the transfer beside it.
  sftp = std::make_unique<TServer>("sftp", served);
  ASSERT_TRUE(sftp->Running());
  tmp.Write("rclone.conf",
            ReadFileBytes(tmp / "rclone.conf") +
                "\n[srv2]\ntype = sftp\nhost = 127.0.0.1\nport = " + std::to_string(sftp->Port()) +
                "\nuser = u\npass = " + platform::RunProgram({"rclone", "obscure", "secret"}).Out);
  tmp.Write("served/big.bin", BigBytes('R'));
  test::SetMTime(served + "/big.bin", T0 + 200);
  tree.SetBases(local, "srv2:");
  ASSERT_TRUE(OpenRemoteSide(tree, TSide::Right, error)) << error;
  tree.ExpandAll();
  {
    TKillWhen kill(*sftp, [&] {
      for (const std::string& name : test::NamesIn(local))
        if (name != "big.bin") return true;
      return false;
    });
    TRowSelection sel{RowOf("big.bin")};
    EXPECT_FALSE(CopySelection(tree, sel, TSide::Right));
    ASSERT_TRUE(kill.killed);
  }
  EXPECT_EQ(ReadFileBytes(local + "/big.bin"), BigBytes('L'));
  EXPECT_EQ(test::NamesIn(local), Lines{"big.bin"});
  EXPECT_EQ(
      prompt.Texts().back().rfind("Could not copy srv2:/big.bin\r to " + local + "/big.bin\r\r", 0), 0u)
      << prompt.Texts().back();
}

// A refresh lists the remote again; with the server gone it keeps what was
// shown and says so.
TEST_F(RemoteSideTest, ARefreshListsAgainAndKeepsTheListingWhenTheServerIsGone) {
  Both("a.txt", "alpha");
  Compare();
  tmp.Write("served/new.txt", "n");
  tree.MarkForReread();
  tree.RefreshDisplay();
  const Lines now = {"a.txt|a.txt:0", "-|new.txt:4"};
  EXPECT_EQ(Rows(tree), now);
  sftp->Stop();
  tree.MarkForReread();
  tree.RefreshDisplay();
  EXPECT_EQ(Rows(tree), now);
  // The listing's message, then the contents that could not be had.
  ASSERT_EQ(prompt.Texts().size(), 2u);
  const std::string said = prompt.Texts()[0];
  EXPECT_EQ(said.rfind("Cannot list srv:\r\r", 0), 0u) << said;
  EXPECT_NE(said.find("\r\rIt is shown as it was listed before."), std::string::npos) << said;
  EXPECT_EQ(prompt.Texts()[1].rfind("Error processing srv:/a.txt\r", 0), 0u) << prompt.Texts()[1];
}

// The server killed once it has read the first of the 800 folders: the side
// lists nothing, and the reason says which remote.
TEST_F(RemoteSideTest, AListingCutOffHalfWayListsNothingAndSaysWhy) {
  // Killed once the first folders are read, with hundreds still to come,
  // however slow a loaded machine makes the rest.
  for (int d = 0; d < 800; ++d)
    for (int f = 0; f < 2; ++f)
      tmp.Write("served/d" + std::to_string(d) + "/f" + std::to_string(f), "x");
  tmp.Write("local/mine.txt", "m");
  const std::string log = tmp / "server.log";
  TServer server("sftp", served, log);
  ASSERT_TRUE(server.Running());
  std::string pass = platform::RunProgram({"rclone", "obscure", "secret"}).Out;
  tmp.Write("rclone.conf", ReadFileBytes(tmp / "rclone.conf") +
                               "\n[cut]\ntype = sftp\nhost = 127.0.0.1\nport = " +
                               std::to_string(server.Port()) + "\nuser = u\npass = " + pass);
  tree.SetBases(local, "cut:");
  std::string error;
  bool opened = true;
  {
    // Only what the log gained since the last look is read: reading the
    // whole of it each time fell behind the listing on a loaded machine.
    std::ifstream in(log, std::ios::binary);
    std::string tail;
    TKillWhen kill(server, [&] {
      if (!in.is_open()) in.open(log, std::ios::binary);
      in.clear();
      std::string more(1 << 16, '\0');
      in.read(more.data(), static_cast<std::streamsize>(more.size()));
      tail += more.substr(0, static_cast<size_t>(in.gcount()));
      if (tail.find("Re-reading directory") != std::string::npos) return true;
      if (tail.size() > 64) tail.erase(0, tail.size() - 64);
      return false;
    });
    opened = OpenRemoteSide(tree, TSide::Right, error);
    ASSERT_TRUE(kill.killed) << (opened ? "listed whole" : error);
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(error.rfind("Cannot list cut:: ", 0), 0u) << error;
  EXPECT_NE(error.find(": error listing: "), std::string::npos) << error;
  tree.ExpandAll();
  EXPECT_EQ(Rows(tree), Lines{"mine.txt|-:3"});
  EXPECT_TRUE(prompt.Asked().empty());
}

// What rclone lists is taken only where it names an entry of the folder it
// lies in, with fields of the types rclone writes.
TEST(RemoteListing, ItemsThatNameNoEntryOfTheirFolderAreLeftOut) {
  struct Case {
    const char* json;
    bool taken;
  };
  const Case cases[] = {
      {R"({"Path":"d/a.txt","Name":"a.txt","Size":3,"ModTime":"2026-01-02T03:04:05Z"})", true},
      {R"({"Path":"d","Name":"d","IsDir":true})", true},
      {R"({"Path":"d/..","Name":".."})", false},
      {R"({"Path":".","Name":"."})", false},
      {R"({"Path":"d/x","Name":"../x"})", false},
      {R"({"Path":"d/a.txt","Name":"b.txt"})", false},
      {R"({"Path":"d/a.txt","Name":"a.txt","Size":"three"})", false},
      {R"({"Path":"d/a.txt","Name":7})", false},
      {R"({"Name":"a.txt"})", false},
      {R"(["d/a.txt"])", false},
  };
  for (const Case& c : cases) {
    rclone::TItem item;
    std::string path;
    EXPECT_EQ(rclone::ItemFrom(rclone::json::parse(c.json), item, path), c.taken) << c.json;
  }
}

}  // namespace
}  // namespace qv
