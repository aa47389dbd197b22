// Reading contents ahead on worker threads: a compare by contents and a
// snapshot give the same rows, bytes and warnings, in the same order, as
// reading one file after the other, with any number of workers; and the
// workers stay a bounded distance ahead of the walk.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folders/core/ContentsAhead.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/FoldMech.h"
#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "shell/testsupport/Watchdog.h"

namespace qv {
namespace {

using test::TempDir;
using test::TScriptedPrompt;
using Lines = std::vector<std::string>;

// Runs `work` in a child process without root's power over permission bits
// (as nobody when run as root), so that files of mode 000 cannot be read;
// returns what it gave, or "no child: ..." when it could not be set up.
std::string InUnprivilegedChild(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no child: pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child: fork";
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0)
        out = "no child: cannot become nobody";
    }
    if (out.empty()) out = work();
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no child: it failed";
  return out;
}

std::string Join(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Two trees with every kind of file a contents compare meets: empty, tiny,
// large, equal and not, files nobody may read, a dangling link, a pipe, and
// a folder of more files than the workers read ahead at a time.
struct Fixture {
  TempDir l, r;
  Fixture() {
    auto both = [&](const std::string& n, const std::string& lc, const std::string& rc) {
      l.Write(n, lc);
      r.Write(n, rc);
    };
    both("a/empty", "", "");
    both("a/same.txt", "one\ntwo\n", "one\ntwo\n");
    both("a/diff.txt", "one\ntwo\n", "one\ntwO\n");
    both("a/crlf.txt", "x\ny\n", "x\r\ny\r\n");
    const std::string big(3 << 20, 'q');
    both("big/large.bin", big, big);
    both("big/last.bin", big, big.substr(1) + "r");
    both("u/locked", "secret", "secret");
    both("u/locked2", "secret", "secret");
    ::chmod((l / "u/locked").c_str(), 0);
    ::chmod((r / "u/locked2").c_str(), 0);
    r.Write("u/dangling", "");
    EXPECT_EQ(::symlink("nowhere", (l / "u/dangling").c_str()), 0);
    for (const TempDir* d : {&l, &r}) EXPECT_EQ(::mkfifo((*d / "u/pipe").c_str(), 0644), 0);
    for (int i = 0; i < 150; ++i) {
      const std::string n = "many/f" + std::to_string(1000 + i);
      both(n, std::string(static_cast<size_t>(i % 9), 'm'),
           std::string(static_cast<size_t>(i % 9), i % 7 ? 'm' : 'n'));
    }
    // Unreadable among many, where the workers read them.
    ::chmod((l / "many/f1010").c_str(), 0);
    ::chmod((r / "many/f1120").c_str(), 0);
    l.Write("p.txt", "paired by base name");
    r.Write("p.bak", "paired by base name");
    l.Write("lonly/x", "x");
    // Everything readable by nobody but the files meant not to be.
    for (const TempDir* d : {&l, &r}) ::chmod(d->path().c_str(), 0755);
  }
};

// The rows and warnings of a whole comparison under `flags`: read ahead by
// Expand All with `threads` workers, or (0) by opening each folder pair in
// turn, which reads one file after the other.
std::string Compare(const TempDir& l, const TempDir& r, uint32_t flags, int threads) {
  TScriptedPrompt prompt;
  TTreeCompare t;
  t.Criteria.Flags = flags;
  t.ShowFolders = true;
  t.ShowHidden = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  t.SetBases(l.path(), r.path());
  if (threads > 0) {
    SetContentsAheadThreads(threads);
    t.ExpandAll();
    SetContentsAheadThreads(0);
  } else {
    std::function<void(TFolderCompare*)> open = [&](TFolderCompare* p) {
      t.ExpandPair(p);
      for (auto& c : p->Children)
        if (c->IsFolderPair()) open(static_cast<TFolderCompare*>(c.get()));
    };
    open(t.Root.get());
  }
  Lines out = test::Rows(t);
  for (const auto& text : prompt.Texts()) out.push_back("warning: " + text);
  out.push_back("skipped " + std::to_string(t.SkippedComparisons()));
  return Join(out);
}

TEST(ContentsAhead, CompareGivesTheSameRowsAndWarningsWithAnyNumberOfWorkers) {
  Fixture f;
  using R = TFolderCompareRules;
  struct Case {
    const char* what;
    uint32_t flags;
  } cases[] = {
      {"byte for byte", R::kCheckContents},
      {"text-based, by base name, with sizes",
       R::kCheckContents | R::kUseTextBasedQC | R::kIgnoreExtension | R::kCheckSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string plain, one, many;
    test::FinishWithin(std::chrono::seconds(120), "contents compare", [&] {
      plain = InUnprivilegedChild([&] { return Compare(f.l, f.r, c.flags, 0); });
      one = InUnprivilegedChild([&] { return Compare(f.l, f.r, c.flags, 1); });
      many = InUnprivilegedChild([&] { return Compare(f.l, f.r, c.flags, 8); });
    });
    ASSERT_EQ(plain.rfind("no child", 0), std::string::npos) << plain;
    // The fixture does what it is meant to: files that cannot be read are
    // told about and counted, and the rest decided by their bytes.
    EXPECT_NE(plain.find("warning: Can't open " + f.l / "u/locked" + "\rAccess denied\r\rFile skipped."),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("warning: Can't open " + f.r / "u/locked2" + "\rAccess denied"),
              std::string::npos);
    EXPECT_NE(plain.find("warning: Can't open " + f.l / "u/dangling" + "\rFile not found"),
              std::string::npos);
    EXPECT_NE(plain.find("warning: Can't open " + f.l / "many/f1010" + "\rAccess denied"),
              std::string::npos);
    EXPECT_NE(plain.find("warning: Can't open " + f.r / "many/f1120" + "\rAccess denied"),
              std::string::npos);
    EXPECT_NE(plain.find("  last.bin|last.bin:2\n"), std::string::npos);
    EXPECT_NE(plain.find("  large.bin|large.bin:0\n"), std::string::npos);
    EXPECT_NE(plain.find("  f1007|f1007:2\n"), std::string::npos);
    EXPECT_NE(plain.find("  f1008|f1008:0\n"), std::string::npos);
    EXPECT_EQ(one, plain);
    EXPECT_EQ(many, plain);
  }
}

// Many folders of a few files, read ahead across folders: unreadable files
// and an unreadable folder among them, folders and files on one side only, a
// folder against a file, files of other sizes, and a pair only the base name
// makes.
TEST(ContentsAhead, ManySmallFoldersGiveTheSameRowsAndWarningsWithAnyNumberOfWorkers) {
  TempDir l, r;
  for (int d = 0; d < 60; ++d) {
    const std::string dir = "d" + std::to_string(100 + d) + "/";
    for (int i = 0; i < 1 + d % 5; ++i) {
      const std::string n = dir + "f" + std::to_string(i);
      const std::string text(static_cast<size_t>(1 + (d + i) % 7), 'x');
      l.Write(n, text);
      r.Write(n, (d * 5 + i) % 11 == 0   ? text + "y"
                 : (d * 5 + i) % 13 == 0 ? std::string(text.size(), 'z')
                                         : text);
    }
  }
  l.Write("d104/deeper/inner/g", "g");
  r.Write("d104/deeper/inner/g", "g");
  l.Write("d130/sub/h", "h1");
  r.Write("d130/sub/h", "h2");
  l.Write("d111/lonly/k", "k");
  r.Write("d112/ronly", "r");
  l.Write("d120/mixed/m", "m");
  r.Write("d120/mixed", "m");
  l.Write("d140/p.txt", "base");
  r.Write("d140/p.bak", "base");
  for (const char* n : {"d103/f1", "d117/f0", "d129/f4", "d104/deeper/inner/g"})
    ::chmod((l / n).c_str(), 0);
  for (const char* n : {"d118/f2", "d153/f3"}) ::chmod((r / n).c_str(), 0);
  ::chmod((r / "d125").c_str(), 0);
  for (const TempDir* d : {&l, &r}) ::chmod(d->path().c_str(), 0755);
  using R = TFolderCompareRules;
  for (uint32_t flags : {R::kCheckContents,
                         R::kCheckContents | R::kUseTextBasedQC | R::kIgnoreExtension | R::kCheckSize}) {
    SCOPED_TRACE(flags);
    std::string plain, one, many;
    test::FinishWithin(std::chrono::seconds(120), "contents compare", [&] {
      plain = InUnprivilegedChild([&] { return Compare(l, r, flags, 0); });
      one = InUnprivilegedChild([&] { return Compare(l, r, flags, 1); });
      many = InUnprivilegedChild([&] { return Compare(l, r, flags, 8); });
    });
    ::chmod((r / "d125").c_str(), 0755);
    ASSERT_EQ(plain.rfind("no child", 0), std::string::npos) << plain;
    EXPECT_NE(plain.find("warning: Can't open " + l / "d129/f4" + "\rAccess denied"), std::string::npos)
        << plain;
    EXPECT_NE(plain.find("warning: Can't open " + r / "d153/f3" + "\rAccess denied"), std::string::npos);
    EXPECT_NE(plain.find("warning: Cannot read folder " + r / "d125"), std::string::npos);
    EXPECT_NE(plain.find("  h|h:2\n"), std::string::npos);
    EXPECT_EQ(one, plain);
    EXPECT_EQ(many, plain);
    ::chmod((r / "d125").c_str(), 0);
  }
  ::chmod((r / "d125").c_str(), 0755);
}

// A folder mechanism the read-ahead leaves alone: its files are summed one
// after the other, as before there was one.
class TOneByOne : public TDirectory {
 public:
  using TDirectory::TDirectory;
};

void OneByOne(TFolder* folder) {
  folder->Mechanism = std::make_unique<TOneByOne>(folder);
  for (auto& c : folder->Children)
    if (c->IsFolder()) OneByOne(static_cast<TFolder*>(c.get()));
}

// The snapshot of the left tree and its warnings; between the listing and
// the checksums one file grows and another shrinks.
std::string Snapshot(const Fixture& f, int threads) {
  TScriptedPrompt prompt;
  TFolder base(nullptr, f.l.path());
  ReadWholeTree(&base);
  test::WriteFileBytes(f.l / "a/same.txt", "one\ntwo\nthree\n");
  test::WriteFileBytes(f.l / "big/last.bin", "short");
  if (threads == 0) OneByOne(&base);
  SetContentsAheadThreads(threads);
  const std::string bytes = SnapshotBytes(&base);
  SetContentsAheadThreads(0);
  Lines out{Hex(bytes)};
  for (const auto& text : prompt.Texts()) out.push_back("warning: " + text);
  // Kept: a second snapshot reads nothing and warns of nothing.
  TScriptedPrompt again;
  if (SnapshotBytes(&base) != bytes || !again.Texts().empty()) out.push_back("second snapshot differs");
  return Join(out);
}

TEST(ContentsAhead, SnapshotGivesTheSameBytesAndWarningsWithAnyNumberOfWorkers) {
  Fixture f;
  // The files that change are put back as they were before each run.
  auto snapshot = [&](int threads) {
    test::WriteFileBytes(f.l / "a/same.txt", "one\ntwo\n");
    test::WriteFileBytes(f.l / "big/last.bin", std::string(3 << 20, 'q'));
    for (const char* changing : {"a/same.txt", "big/last.bin"}) {
      ::chmod((f.l / changing).c_str(), 0666);
      test::SetMTime(f.l / changing, 1'600'000'000);
    }
    return InUnprivilegedChild([&] { return Snapshot(f, threads); });
  };
  std::string plain, one, many;
  test::FinishWithin(std::chrono::seconds(120), "snapshot", [&] {
    plain = snapshot(0);
    one = snapshot(1);
    many = snapshot(8);
  });
  ASSERT_EQ(plain.rfind("no child", 0), std::string::npos) << plain;
  EXPECT_NE(plain.find("warning: Error processing " + f.l / "u/locked" +
                       "\rPermission denied\r\rCRC skipped."),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("warning: Error processing " + f.l / "u/dangling"), std::string::npos);
  EXPECT_NE(plain.find("warning: Error processing " + f.l / "u/pipe"), std::string::npos);
  // The grown file is summed as it is now: the checksum of its new bytes.
  const uint32_t grown = UpdateChecksum(0, "one\ntwo\nthree\n", 14);
  std::string le;
  for (int i = 0; i < 4; ++i) le += static_cast<char>((grown >> (8 * i)) & 0xFF);
  EXPECT_NE(plain.find(Hex(le)), std::string::npos);
  EXPECT_EQ(plain.find("second snapshot differs"), std::string::npos);
  EXPECT_EQ(one, plain);
  EXPECT_EQ(many, plain);
}

// Planned checksums of one small file under keys 0, 1, 2, ...; counts how
// many the read-ahead has asked for.
struct Counted {
  std::string path;
  std::shared_ptr<int> pulled = std::make_shared<int>(0);
  int limit;
  TContentsSource Source() {
    return [p = path, pulled = pulled, limit = limit](TContentsTask& t) {
      if (*pulled == limit) return false;
      t.left = reinterpret_cast<const void*>(static_cast<uintptr_t>(++*pulled));
      t.leftPath = p;
      return true;
    };
  }
};

const void* Key(int k) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(k)); }

TEST(ContentsAhead, ReadsABoundedDistanceAheadAndHandsOverInOrder) {
  TempDir d;
  const std::string file = d.Write("abc", "abc");
  test::FinishWithin(std::chrono::seconds(60), "read-ahead", [&] {
    TContentsAhead ahead(2);
    Counted c{file, std::make_shared<int>(0), 100000};
    ahead.Plan(c.Source());
    for (int k = 1; k <= 10; ++k) {
      uint32_t sum = 0;
      int error = -1;
      bool readFailed = true;
      ASSERT_TRUE(ahead.TakeChecksum(Key(k), sum, error, readFailed));
      EXPECT_EQ(sum, 0x9E89AF1Bu);
      EXPECT_EQ(error, 0);
    }
    // Never more than a few dozen files a worker ahead, however long the plan.
    EXPECT_LE(*c.pulled, 10 + 2 * 32);
    // Passing over planned files drops them; one not planned is the
    // caller's to read.
    uint32_t sum;
    int error;
    bool readFailed;
    EXPECT_TRUE(ahead.TakeChecksum(Key(40), sum, error, readFailed));
    EXPECT_FALSE(ahead.TakeChecksum(Key(20), sum, error, readFailed));
    EXPECT_FALSE(ahead.TakeChecksum(Key(100001), sum, error, readFailed));
    EXPECT_TRUE(ahead.TakeChecksum(Key(41), sum, error, readFailed));
    ahead.Clear();
    EXPECT_FALSE(ahead.TakeChecksum(Key(42), sum, error, readFailed));
  });
}

TEST(ContentsAhead, WarnsOnlyOfThePairsTheWalkTakes) {
  TempDir d;
  const std::string a = d.Write("a", "same"), b = d.Write("b", "same");
  TScriptedPrompt prompt;
  test::FinishWithin(std::chrono::seconds(60), "read-ahead", [&] {
    TContentsAhead ahead(2);
    std::vector<TContentsTask> tasks{
        {Key(1), Key(2), d / "missing", b}, {Key(3), Key(4), a, b}, {Key(5), Key(6), a, d / "gone"}};
    ahead.Plan([tasks, i = size_t{0}](TContentsTask& t) mutable {
      if (i == tasks.size()) return false;
      t = tasks[i++];
      return true;
    });
    TContentsAnswer same{-2};  // none of the answers
    ASSERT_TRUE(ahead.TakeCompare(Key(3), Key(4), same));
    EXPECT_EQ(same, TContentsAnswer::Same);
    EXPECT_TRUE(prompt.Texts().empty());
    ASSERT_TRUE(ahead.TakeCompare(Key(5), Key(6), same));
    EXPECT_EQ(same, TContentsAnswer::Skipped);
  });
  EXPECT_EQ(prompt.Texts(), (Lines{"Can't open " + d / "gone" + "\rFile not found\r\rFile skipped."}));
}

TEST(ContentsAhead, APlanAcrossFoldersIsAskedAgainAndFoundByPaths) {
  TempDir d;
  const std::string a = d.Write("a", "same"), b = d.Write("b", "same");
  test::FinishWithin(std::chrono::seconds(60), "read-ahead", [&] {
    TContentsAhead ahead(2);
    // Not ready at first, as a folder not listed yet.
    ahead.PlanAcrossFolders(
        [a, b, step = 0](TContentsTask& t) mutable {
          switch (step++) {
            case 0: return TNextTask::Later;
            case 1: t.leftPath = a, t.rightPath = b; return TNextTask::Task;
            case 2: t.leftPath = b, t.rightPath = a; return TNextTask::Task;
            default: return TNextTask::End;
          }
        },
        false, false);
    EXPECT_TRUE(ahead.PlansAcrossFolders());
    TContentsAnswer same{-2};  // none of the answers
    ASSERT_TRUE(ahead.TakeCompare(Key(1), Key(2), a, b, same));
    EXPECT_EQ(same, TContentsAnswer::Same);
    // Asks it did not foresee leave it in place for a while, then drop it as
    // left behind by the walk.
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(ahead.TakeCompare(Key(3), Key(4), a, a, same));
    EXPECT_TRUE(ahead.TakeCompare(Key(5), Key(6), b, a, same));
  });
  test::FinishWithin(std::chrono::seconds(60), "read-ahead", [&] {
    TContentsAhead ahead(2);
    ahead.PlanAcrossFolders(
        [a, b](TContentsTask& t) {
          t.leftPath = a;
          t.rightPath = b;
          return TNextTask::Task;
        },
        false, false);
    TContentsAnswer same{-2};  // none of the answers
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(ahead.TakeCompare(Key(3), Key(4), b, b, same));
    // All it had planned went; it plans on from where it was.
    EXPECT_TRUE(ahead.TakeCompare(Key(1), Key(2), a, b, same));
  });
}

TEST(ContentsAhead, OnOneProcessorTheWalkReadsEveryFileItself) {
  TempDir d;
  const std::string file = d.Write("abc", "abc");
  cpu_set_t before, one;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  auto ahead = std::make_unique<TContentsAhead>();
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  Counted c{file, std::make_shared<int>(0), 100};
  ahead->Plan(c.Source());
  uint32_t sum;
  int error;
  bool readFailed;
  EXPECT_FALSE(ahead->TakeChecksum(Key(1), sum, error, readFailed));
  EXPECT_EQ(*c.pulled, 0);
  // With more, it reads ahead.
  TContentsAhead two;
  two.Plan(c.Source());
  EXPECT_TRUE(two.TakeChecksum(Key(1), sum, error, readFailed));
}

// A new plan while workers still read the files of the one before: each
// compare is made in the mode of its own plan.
TEST(ContentsAhead, APlanOfAnotherModeLeavesTheReadsInProgressAlone) {
  TempDir d;
  std::string dos, unix;
  for (int i = 0; i < 20000; ++i) dos += "line\r\n", unix += "line\n";
  const std::string a = d.Write("a", dos), b = d.Write("b", unix);
  auto pairs = [&](int first) {
    return [a, b, first, k = 0](TContentsTask& t) mutable {
      if (k == 64) return false;
      t = {Key(first + 2 * k), Key(first + 2 * k + 1), a, b};
      ++k;
      return true;
    };
  };
  test::FinishWithin(std::chrono::seconds(60), "read-ahead", [&] {
    TContentsAhead ahead(4);
    for (int round = 0; round < 20; ++round) {
      const bool text = round % 2 == 0;
      ahead.Plan(pairs(1000 * round), text, false);
      TContentsAnswer same{-2};  // none of the answers
      ASSERT_TRUE(ahead.TakeCompare(Key(1000 * round), Key(1000 * round + 1), same));
      EXPECT_EQ(same, text ? TContentsAnswer::Same : TContentsAnswer::Different);
    }
  });
}

}  // namespace
}  // namespace qv
