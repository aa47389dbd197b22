// A git revision as a comparison side, judged by git itself: a repository
// made by the test with the git command, its revisions listed and compared
// against its working tree and against each other.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "folders/tests/FolderTestSupport.h"
#include "platform/FileSystem.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "sides/core/RevisionSide.h"
#include "sides/core/Sides.h"

namespace qv {
namespace {

using test::TempDir;
using test::TScriptedPrompt;
using Statuses = std::map<std::string, std::string>;

std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The start of a command running git in `folder`, every git of it with
// the same identity and no configuration of the machine's or the user's.
std::string GitIn(const std::string& folder) {
  return "cd '" + folder +
         "' && export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=t "
         "GIT_AUTHOR_EMAIL=t@example.com GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@example.com && "
         "git -c init.defaultBranch=main ";
}

// Several commits, a tag, a branch with "/" in its name, a deleted file, a
// link, an executable, an empty file; then a file changed in the working
// tree, one deleted there, one staged and one untracked.
struct Repo {
  TempDir d;
  std::string Git(const std::string& args) const { return Output(GitIn(d.path()) + args + " 2>&1"); }
  Repo() {
    d.Write("a.txt", "alpha\n");
    d.Write("b.txt", "bravo\n");
    d.Write("old.txt", "to be deleted\n");
    d.Write("empty", "");
    d.Write("sub/x.c", "int x;\n");
    d.Write("sub/deep/y.h", "int y;\n");
    d.Write(".hidden", "h\n");
    d.Write("run.sh", "#!/bin/sh\necho hi\n");
    ::chmod((d / "run.sh").c_str(), 0755);
    ::symlink("a.txt", (d / "link").c_str());
    ::symlink("../sub/deep/y.h", (d / "sub/up").c_str());
    Git("init -q . && git add -A && git commit -q -m one && git tag v1");
    Git("checkout -q -b feature/x && mkdir -p dir && echo f > dir/f.txt && git add dir && "
        "git commit -q -m feature && git checkout -q main");
    d.Write("a.txt", "alpha, second\n");
    d.Write("new.txt", "new\n");
    Git("rm -q old.txt && git add -A && git commit -q -m two");
    d.Write("b.txt", "brava\n");  // same size, other contents
    test::RemoveTree(d / "sub/x.c");
    d.Write("staged.txt", "s\n");
    Git("add staged.txt");
    d.Write("untracked.txt", "u\n");
  }
  std::string At(const std::string& rev) const { return d.path() + "@" + rev; }
};

// The files of a comparison, by path, with their rows' status.
Statuses FileStatuses(const TTreeCompare& t) {
  Statuses out;
  std::vector<std::string> folders;
  for (const std::string& row : test::Rows(t)) {
    size_t depth = 0;
    while (row.compare(depth * 2, 2, "  ") == 0) ++depth;
    const std::string rest = row.substr(depth * 2);
    const size_t colon = rest.rfind(':');
    const std::string pair = rest.substr(0, colon);
    const size_t bar = pair.find('|');
    std::string name = pair.substr(0, bar) == "-" ? pair.substr(bar + 1) : pair.substr(0, bar);
    folders.resize(depth);
    if (name.back() == '/') {
      folders.push_back(name);
      continue;
    }
    std::string path;
    for (const std::string& f : folders) path += f;
    out[path + name] = rest.substr(colon + 1);
  }
  return out;
}

void SetUpTree(TTreeCompare& t) {
  t.ShowFolders = true;
  t.ShowHidden = true;
  t.SetDisplayFilter(TDisplayFilter::AnyFiles);
  t.CutoffDisabled = true;
  t.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckTimestamp |
                     TFolderCompareRules::kCheckContents;
}

bool OpenRight(TTreeCompare& t, const std::string& left, const std::string& right, std::string& error) {
  t.SetBases(left, right);
  const bool ok = OpenSideOfKind(t, TSide::Right, KindOfPlace(right), error);
  t.ExpandAll();
  return ok;
}

// `git status` names what differs between the working tree and HEAD: its
// modified files differ, its deleted ones are only in the revision, and its
// added and untracked ones only in the working tree. Everything else is the
// same, times counting as equal, with contents compared.
TEST(RevisionSide, AWorkingTreeAgainstHeadShowsWhatGitStatusShows) {
  Repo repo;
  Statuses want;
  for (const char* f :
       {".hidden", "a.txt", "empty", "link", "run.sh", "sub/deep/y.h", "sub/up", "new.txt"})
    want[f] = "0";
  const std::string status = repo.Git("status --porcelain -uall");
  ASSERT_NE(status.find(" M b.txt"), std::string::npos) << status;
  for (size_t at = 0; at < status.size();) {
    const size_t end = status.find('\n', at);
    const std::string line = status.substr(at, end - at);
    at = end == std::string::npos ? status.size() : end + 1;
    const std::string code = line.substr(0, 2), path = line.substr(3);
    want[path] = code == " M" ? "2" : code == " D" ? "4" : "3";  // "A " and "??"
  }
  ASSERT_EQ(want.size(), 12u) << status;

  TScriptedPrompt prompt;
  TTreeCompare t;
  SetUpTree(t);
  t.LeaveOutGitIgnored = true;  // leaves out .git
  std::string error;
  ASSERT_TRUE(OpenRight(t, repo.d.path(), repo.At("HEAD"), error)) << error;
  EXPECT_EQ(FileStatuses(t), want);
  EXPECT_TRUE(prompt.Asked().empty()) << prompt.Texts()[0];
  EXPECT_EQ(t.SkippedComparisons(), 0);
}

// Two revisions of one repository compare object ids; what `git diff`
// names differs, and nothing else.
TEST(RevisionSide, TwoRevisionsDifferWhereGitDiffSays) {
  Repo repo;
  TScriptedPrompt prompt;
  TTreeCompare t;
  SetUpTree(t);
  t.SetBases(repo.At("v1"), repo.At("feature/x"));
  std::string error;
  for (TSide side : kSides) ASSERT_TRUE(OpenSideOfKind(t, side, TSideKind::Revision, error)) << error;
  t.ExpandAll();
  const Statuses got = FileStatuses(t);
  EXPECT_EQ(got.at("dir/f.txt"), "4");
  EXPECT_EQ(got.at("a.txt"), "0");
  t.SetBases(repo.At("v1"), repo.At("main"));
  for (TSide side : kSides) ASSERT_TRUE(OpenSideOfKind(t, side, TSideKind::Revision, error)) << error;
  t.ExpandAll();
  Statuses want;
  for (const char* f :
       {".hidden", "a.txt", "b.txt", "empty", "link", "run.sh", "sub/deep/y.h", "sub/up", "sub/x.c"})
    want[f] = "0";
  want["old.txt"] = "0";
  const std::string diff = repo.Git("diff --name-status v1 main");
  for (size_t at = 0; at < diff.size();) {
    const size_t end = diff.find('\n', at);
    const std::string line = diff.substr(at, end - at);
    at = end == std::string::npos ? diff.size() : end + 1;
    want[line.substr(2)] = line[0] == 'M' ? "2" : line[0] == 'D' ? "3" : "4";
  }
  // A link counts as the file it leads to, as a checked-out tree shows it.
  want["link"] = "2";
  EXPECT_EQ(FileStatuses(t), want) << diff;
  EXPECT_TRUE(prompt.Asked().empty());

  // Each side knows the same kind of hash, and the working tree does not
  // claim it.
  const TEntry* a = t.LeftFolder()->Children.back().get();
  const auto kinds = a->Parent->Mechanism->HashKinds();
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0].rfind("git-oid:", 0), 0u);
  TTreeCompare disk;
  disk.SetBases(repo.d.path(), repo.d.path());
  EXPECT_FALSE(disk.LeftFolder()->Mechanism->CanHash(kinds[0]));
}

// Every way of naming a revision, and a folder in it; each lists what git
// lists there.
TEST(RevisionSide, PlacesNameRevisionsAndFoldersInThem) {
  Repo repo;
  const std::string head = Trimmed(repo.Git("rev-parse HEAD"));
  struct Case {
    std::string rest;
    std::string gitTree;  // what `git ls-tree --name-only` is given
  } cases[] = {
      {"HEAD", "HEAD"},
      {"v1", "v1"},
      {"main", "main"},
      {"feature/x", "feature/x"},
      {"feature/x/dir", "feature/x:dir"},
      {"feature/x:dir", "feature/x:dir"},
      {"HEAD~1", "HEAD~1"},
      {"HEAD~1:sub/", "HEAD~1:sub"},
      {"HEAD/sub/deep", "HEAD:sub/deep"},
      {head, "HEAD"},
      {head.substr(0, 10), "HEAD"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(LooksLikeRevision(repo.At(c.rest))) << c.rest;
    TTreeCompare t;
    SetUpTree(t);
    std::string error;
    ASSERT_TRUE(OpenRight(t, "", repo.At(c.rest), error)) << c.rest << ": " << error;
    std::vector<std::string> names, want;
    for (const auto& e : t.RightFolder()->Children) names.push_back(e->Name.str());
    std::sort(names.begin(), names.end());
    const std::string listed = repo.Git("ls-tree --name-only '" + c.gitTree + "'");
    for (size_t at = 0; at < listed.size();) {
      const size_t end = listed.find('\n', at);
      want.push_back(listed.substr(at, end - at));
      at = end + 1;
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.rest;
  }

  // The index: what is staged, a new file included and the file deleted in
  // the working tree still there.
  TTreeCompare t;
  SetUpTree(t);
  std::string error;
  ASSERT_TRUE(OpenRight(t, "", repo.At(":index"), error)) << error;
  const Statuses staged = FileStatuses(t);
  EXPECT_EQ(staged.count("staged.txt"), 1u);
  EXPECT_EQ(staged.count("sub/x.c"), 1u);
  EXPECT_EQ(staged.count("untracked.txt"), 0u);
  EXPECT_EQ(staged.size(), 11u);
  ASSERT_TRUE(OpenRight(t, "", repo.At(":index/sub"), error)) << error;
  EXPECT_EQ(FileStatuses(t).size(), 3u);

  EXPECT_EQ(KindOfPlace(repo.At("HEAD")), TSideKind::Revision);
  EXPECT_EQ(KindOfPlace(repo.d.path()), TSideKind::Folder);
  EXPECT_EQ(KindOfPlace(repo.d / "sub@HEAD"), TSideKind::Folder) << "not a repository's own folder";
}

// A place that cannot be read is named in the message, and its side lists
// nothing.
TEST(RevisionSide, BadPlacesAreRefusedWithAMessageAndListNothing) {
  Repo repo;
  TempDir plain;
  const std::string blob = Trimmed(repo.Git("rev-parse HEAD:a.txt"));
  // A repository with one object gone.
  TempDir broken;
  const std::string git = GitIn(broken.path());
  broken.Write("d/f.txt", "lost\n");
  broken.Write("g.txt", "kept\n");
  Output(git + "init -q . && git add -A && git commit -q -m one");
  const std::string lost = Trimmed(Output(git + "rev-parse HEAD:d/f.txt"));
  test::RemoveTree(broken / (".git/objects/" + lost.substr(0, 2) + "/" + lost.substr(2)));
  // A commit whose tree, made by hand, names an entry "..".
  const std::string hexBlob = Trimmed(Output(git + "hash-object -w g.txt"));
  std::string rawId;
  for (size_t i = 0; i + 1 < hexBlob.size(); i += 2)
    rawId += static_cast<char>(std::stoi(hexBlob.substr(i, 2), nullptr, 16));
  broken.Write("tree.raw", std::string("100644 ..", 9) + '\0' + rawId);
  const std::string badTree = Trimmed(Output(git + "hash-object -t tree --literally -w tree.raw"));
  const std::string badCommit = Trimmed(Output(git + "commit-tree " + badTree + " -m bad"));
  struct Case {
    std::string place;
    std::string error;  // after "PLACE: "
  } cases[] = {
      {broken.path() + "@" + badCommit,
       "git tree " + badTree + " holds an entry named \"..\", which is no name"},
      {plain.path() + "@HEAD",
       "no git repository is there (write REPO@REVISION, REPO the repository's folder)"},
      {plain / "missing@HEAD",
       "no git repository is there (write REPO@REVISION, REPO the repository's folder)"},
      {repo.At("nosuch"), "git knows no revision nosuch"},
      {repo.At("v1/nosuch"), "the revision v1 holds no folder nosuch"},
      {repo.At("HEAD:a.txt"), "the revision HEAD holds no folder a.txt"},
      {repo.At(blob), "the revision " + blob + " is a file, not a commit or a tree"},
      {repo.At(":index/nosuch"), "the index holds no folder nosuch"},
      {broken.path() + "@HEAD", "git object " + lost + " of d/f.txt is missing: "},
      {broken.path() + "@HEAD/d", "git object " + lost + " of d/f.txt is missing: "},
  };
  for (const Case& c : cases) {
    TScriptedPrompt prompt;
    TTreeCompare t;
    SetUpTree(t);
    t.SetBases(repo.d.path(), c.place);
    std::string error;
    EXPECT_FALSE(OpenRevisionSide(t, TSide::Right, error)) << c.place;
    EXPECT_EQ(error.substr(0, c.place.size() + 2 + c.error.size()), c.place + ": " + c.error);
    t.ExpandAll();
    EXPECT_TRUE(t.RightFolder()->Children.empty()) << c.place;
    EXPECT_FALSE(SideChangeable(t, TSide::Right)) << c.place;
  }
}

// Nothing on a revision changes; a file copied out carries its bytes, and
// the header says the times are the commit's.
TEST(RevisionSide, ChangesAreRefusedAndCopiesCarryTheRevisionsBytes) {
  Repo repo;
  TempDir out;
  TScriptedPrompt prompt;
  TTreeCompare t;
  SetUpTree(t);
  std::string error;
  ASSERT_TRUE(OpenRight(t, out.path(), repo.At("v1"), error)) << error;
  TFolder* right = t.RightFolder();
  TEntry* a = nullptr;
  for (auto& c : right->Children)
    if (c->Name == "a.txt") a = c.get();
  ASSERT_NE(a, nullptr);
  TFolderMechanism* m = right->Mechanism.get();
  EXPECT_FALSE(m->DeleteEntry(a));
  EXPECT_FALSE(m->RenameEntry(a, "z.txt"));
  EXPECT_FALSE(m->MakeBackup(FullPath(a)));
  ASSERT_EQ(prompt.Asked().size(), 3u);
  EXPECT_EQ(prompt.Texts()[0], "Cannot delete " + repo.At("v1") +
                                   "/a.txt\r\rIt is in the revision v1 of " + repo.d.path() +
                                   ", which is never changed.");
  EXPECT_EQ(SideCopyRefusal(t, TSide::Left), "Cannot copy to " + repo.At("v1") +
                                                 "\r\rIt is the revision v1 of " + repo.d.path() +
                                                 ", which is never changed.");
  EXPECT_EQ(test::ReadFileBytes(repo.d / "a.txt"), "alpha, second\n");

  EXPECT_TRUE(m->CopyEntry(a, t.LeftFolder()->Mechanism.get()));
  EXPECT_EQ(test::ReadFileBytes(out / "a.txt"), "alpha\n");
  for (auto& c : right->Children)
    if (c->Name == "run.sh") {
      EXPECT_TRUE(m->CopyEntry(c.get(), t.LeftFolder()->Mechanism.get()));
    }
  struct stat st;
  ASSERT_EQ(::stat((out / "run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "an executable stays one";
  EXPECT_EQ(test::ReadFileBytes(out / "run.sh"), "#!/bin/sh\necho hi\n");
  for (auto& c : right->Children)
    if (c->Name == "link") {
      EXPECT_EQ(c->Size, 6) << "a link in the tree is the file it names";
    }

  const std::string caption = SideCaption(t, TSide::Right, repo.At("v1"));
  const std::string commit = Trimmed(repo.Git("rev-parse v1^{commit}")).substr(0, 12);
  EXPECT_EQ(caption.rfind(repo.At("v1") + " (git commit " + commit + " of ", 0), 0u) << caption;
  EXPECT_NE(caption.find("every file shows the commit's time"), std::string::npos) << caption;
}

}  // namespace
}  // namespace qv
