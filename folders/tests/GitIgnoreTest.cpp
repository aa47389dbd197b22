// Leaving out what git ignores, judged by git itself: a repository made by
// the test, listed with the option on, against `git status --ignored`.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::TempDir;
using test::TScriptedPrompt;
namespace fs = std::filesystem;
using Paths = std::set<std::string>;

// Collects what the shell command writes to standard output, NUL bytes included, since each piece
// is appended with its length. If the pipe cannot be opened the result is empty.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Nested .gitignore files, negation, folder patterns, anchored names, "**",
// info/exclude, files inside ignored folders, and files the index tracks
// although a pattern names them.
struct Repo {
  TempDir d;
  Repo() {
    d.Write(".gitignore", "*.log\nbuild/\n!keep.log\n/top-only.txt\ndocs/**/*.tmp\nout/\n");
    for (const char* f : {"a.txt",
                          "x.log",
                          "keep.log",
                          "top-only.txt",
                          "tracked.log",
                          "secret.txt",
                          "name with space.log",
                          "sub/top-only.txt",
                          "sub/a.dat",
                          "sub/important.dat",
                          "sub/b.txt",
                          "sub/local/x.txt",
                          "sub/build/y",
                          "build/out.o",
                          "build/deep/z",
                          "docs/a/b/c.tmp",
                          "docs/a/b/c.md",
                          "out/tracked.txt",
                          "out/other.txt",
                          "build.txt/f"})
      d.Write(f, "x");
    // These patterns count from sub/ downwards, so a.dat and local/ go while important.dat is
    // taken back by the negation.
    d.Write("sub/.gitignore", "*.dat\n!important.dat\nlocal/\n");
    const std::string git = "cd '" + d.path() + "' && git -c init.defaultBranch=main ";
    // Runs after the files are written, since git add needs them on disk. The -f is needed because
    // *.log and out/ name the two files, and git refuses to add ignored files without it.
    Output(git +
           "init -q . && echo secret.txt >> .git/info/exclude && git add -f tracked.log "
           "out/tracked.txt");
  }

  // Every file on disk outside .git, below `under` ("" or "sub/"), relative
  // to it, less those git reports as ignored.
  Paths NotIgnored(const std::string& under) const {
    Paths ignored;
    // With -z each entry ends in a NUL and names are not quoted, so "name with space.log" comes
    // through as it is on disk.
    const std::string status =
        Output("cd '" + d.path() + "' && git status --ignored --porcelain -uall -z");
    for (size_t at = 0; at < status.size();) {
      const size_t end = status.find('\0', at);
      const std::string entry = status.substr(at, end - at);
      // Ignored entries begin with "!! ", three characters, and the path follows. Entries with
      // another status are dropped.
      if (entry.rfind("!! ", 0) == 0) ignored.insert(entry.substr(3));
      at = end == std::string::npos ? status.size() : end + 1;
    }
    Paths kept;
    for (auto it = fs::recursive_directory_iterator(d.path()); it != fs::end(it); ++it) {
      const std::string rel = fs::relative(it->path(), d.path()).string();
      if (rel == ".git") {
        // Keeps the walk out of git's own folder, whose files are no part of the expected set.
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory() || rel.rfind(under, 0) != 0) continue;
      bool out = ignored.count(rel) > 0;
      // Git may name a whole folder, with a slash at its end, instead of its files. So each parent
      // is looked up too: for build/deep/z that is "build/", then "build/deep/".
      for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
        out = out || ignored.count(rel.substr(0, slash + 1)) > 0;
      if (!out) kept.insert(rel.substr(under.size()));
    }
    return kept;
  }
};

// Adds to both sets without clearing them, so a caller that lists again must empty them first. A
// folder is recorded before its children, which shows that it was listed even when it holds
// nothing.
void ListFiles(const TFolder* f, Paths& out, Paths& folders) {
  for (const auto& c : f->Children) {
    if (c->IsFolder()) {
      folders.insert(RelativePath(c.get()));
      ListFiles(static_cast<const TFolder*>(c.get()), out, folders);
    } else {
      out.insert(RelativePath(c.get()));
    }
  }
}

TEST(GitIgnore, LeavesOutWhatGitStatusCallsIgnored) {
  Repo repo;
  // The second round starts inside the repository, where patterns from the folder above the base
  // must still hold: sub/build/y is left out by the top .gitignore.
  for (const std::string under : {"", "sub/"}) {
    TTreeCompare t;
    t.ShowFolders = true;
    t.ShowHidden = true;
    t.LeaveOutGitIgnored = true;
    // An empty right side leaves the left listing as the only source of names.
    TempDir empty;
    t.SetBases(repo.d / under, empty.path());
    TScriptedPrompt prompt;
    t.ExpandAll();
    Paths files, folders;
    ListFiles(t.LeftFolder(), files, folders);
    const Paths expected = repo.NotIgnored(under);
    // Below sub/ four files remain: .gitignore, b.txt, important.dat and top-only.txt. The last
    // stays because "/top-only.txt" is anchored to the top folder.
    ASSERT_GT(expected.size(), 3u) << "git answered";
    EXPECT_EQ(files, expected) << "below '" << under << "'";
    EXPECT_EQ(folders.count(".git"), 0u) << "git never lists its own folder";
    EXPECT_EQ(folders.count("build"), 0u) << "an ignored folder is not opened";
    EXPECT_TRUE(prompt.Asked().empty());
  }
}

TEST(GitIgnore, OffOrOutsideARepositoryLeavesEverything) {
  Repo repo;
  TTreeCompare t;
  t.ShowFolders = true;
  t.SetBases(repo.d.path(), "");
  t.ExpandAll();
  Paths files, folders;
  ListFiles(t.LeftFolder(), files, folders);
  EXPECT_EQ(files.count("x.log"), 1u) << "the option is off";

  // A .gitignore alone has no effect: the folder must belong to a repository for its patterns to
  // count.
  TempDir plain;
  plain.Write("x.log", "x");
  plain.Write(".gitignore", "*.log\n");
  t.LeaveOutGitIgnored = true;
  t.SetBases(plain.path(), "");
  TScriptedPrompt prompt;
  t.ExpandAll();
  files.clear();
  ListFiles(t.LeftFolder(), files, folders);
  EXPECT_EQ(files.count("x.log"), 1u) << "no repository, nothing ignored";

  // A base git ignores as a whole is compared whole, not shown empty.
  t.SetBases(repo.d / "build", "");
  // The option is still on here, and both files match build/ in the repository's patterns, yet
  // both are expected.
  t.ExpandAll();
  files.clear();
  ListFiles(t.LeftFolder(), files, folders);
  EXPECT_EQ(files, (Paths{"out.o", "deep/z"}));
  EXPECT_TRUE(prompt.Asked().empty());
}

}  // namespace
}  // namespace qv
