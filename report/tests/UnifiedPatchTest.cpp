// Patches out: every kind of change applied by the real patch -p1 and git
// apply must give the right tree byte for byte; two-file diffs must read as
// diff -u writes them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "cli/core/Headless.h"
#include "report/core/UnifiedPatch.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  // A shell that a signal ended has no exit status and gives -1, so it can't pass for success in
  // checks against 0.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool HaveTool(const char* name) { return Shell(std::string("command -v ") + name + " >/dev/null") == 0; }

// The single quotes keep spaces and most other special characters from the shell; `s` itself must
// hold no single quote, which would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

struct Change {
  const char* name;
  // An empty string is a file of zero bytes, not the same as none: added-empty and deleted-empty
  // rest on that difference.
  std::optional<std::string> left, right;  // none: not on that side
  bool binary = false;                     // left as it is by the patch
};

std::string Lines(int n, int changeEvery, const char* tag) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "line " + std::to_string(i);
    if (changeEvery && i % changeEvery == 7) s += tag;
    s += "\n";
  }
  return s;
}

std::vector<Change> Changes() {
  // Each row is one file of the two trees, so names must be unique. The bin.dat strings give their
  // length of 4 because a plain literal would end at the zero byte.
  return {
      {"edit.txt", "one\ntwo\nthree\n", "one\nTWO\nthree\n"},
      {"insert.txt", "a\nb\nc\n", "first\na\nb\nin\nc\nlast\n"},
      {"delete.txt", "a\nb\nc\nd\ne\n", "b\nd\n"},
      {"no-eol-left.txt", "a\nb", "a\nb\n"},
      {"no-eol-right.txt", "a\nb\n", "a\nb"},
      {"no-eol-both.txt", "a\nb", "a\nc"},
      {"no-eol-context.txt", "x\na\nb\nc\nd\ntail", "y\na\nb\nc\nd\ntail"},
      {"crlf.txt", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"crlf-to-lf.txt", "a\r\nb\r\n", "a\nb\n"},
      {"lone-cr.txt", "a\rb\nc\n", "a\rB\nc\n"},
      // What the default rules take for minor differences still changes bytes.
      {"minor.txt", "Hello\n  x\n", "hello\nx  \n"},
      {"to-empty.txt", "gone\n", ""},
      {"from-empty.txt", "", "new\n"},
      {"ctrl-z.txt", "a\nb\x1a", "a\nc\x1a"},
      {"many-hunks.txt", Lines(2000, 0, ""), Lines(2000, 50, " changed")},
      {"long-line.txt", std::string(300000, 'x') + "\nend\n", std::string(300000, 'x') + "y\nend\n"},
      {"with space.txt", "a\n", "b\n"},
      {"same.txt", "same\n", "same\n"},
      {"added.txt", std::nullopt, "added\n"},
      {"deleted.txt", "deleted\n", std::nullopt},
      {"added-empty", std::nullopt, ""},
      {"deleted-empty", "", std::nullopt},
      {"newdir/sub/deep.txt", std::nullopt, "deep\n"},
      {"olddir/sub/deep.txt", "deep\n", std::nullopt},
      {".hidden/file", "h\n", "H\n"},
      {"bin.dat", std::string("a\0b\n", 4), std::string("a\0c\n", 4), true},
  };
}

// The tree below `root` as relative paths with their bytes.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> m;
  // Folders are listed with a slash at the end and get empty bytes, so a comparison of two maps
  // also notices a folder that is missing or left over.
  for (const std::string& rel : test::TreeListing(root))
    m[rel] = rel.back() == '/' ? "" : test::ReadFileBytes(root + "/" + rel);
  return m;
}

class UnifiedPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (!HaveTool("patch") || !HaveTool("git")) GTEST_SKIP() << "patch or git is missing";
  }

  // The folder patch of `left` and `right`, with its exit code.
  std::string FolderPatchOf(const std::string& left, const std::string& right, int& code,
                            int context = 3) {
    FolderReportRequest rq;
    rq.left = left;
    rq.right = right;
    TPatchOptions opt;
    opt.context = context;
    std::ostringstream out, err;
    code = FolderPatch(rq, opt, out, err);
    // Every patch made through this helper must leave the error stream empty, so a test that
    // expects an error has to call FolderPatch itself.
    EXPECT_EQ(err.str(), "");
    return out.str();
  }

  // Applies `patch` to a copy of `left` with each tool; the trees they give.
  // Patches without context need git apply's --unidiff-zero, as diff -U0's do.
  std::vector<std::map<std::string, std::string>> Applied(const std::string& left,
                                                          const std::string& patch,
                                                          bool noContext = false) {
    // The patch lies beside the trees, not inside them, so it never shows up in Contents.
    const std::string patchFile = dir_.Write("the.patch", patch);
    std::vector<std::map<std::string, std::string>> trees;
    for (std::string tool : {"patch -p1 -s -f", "git apply --whitespace=nowarn"}) {
      if (noContext && tool[0] == 'g') tool += " --unidiff-zero";
      // The first letter of the tool gives each its own folder, copy-p and copy-g.
      const std::string copy = dir_ / (std::string("copy-") + tool[0]);
      // The copy of an earlier round must go first: cp -a into a folder that exists would put
      // `left` inside it instead of making the copy itself.
      test::RemoveTree(copy);
      EXPECT_EQ(Shell("cp -a " + Quoted(left) + " " + Quoted(copy)), 0);
      // The tools run inside the copy, where the names fit once the leading a/ or b/ is stripped;
      // git apply strips one part by default.
      EXPECT_EQ(Shell("cd " + Quoted(copy) + " && " + tool + " < " + Quoted(patchFile) + " >/dev/null"),
                0)
          << tool;
      trees.push_back(Contents(copy));
    }
    return trees;
  }

  test::TempDir dir_;
  test::TScriptedPrompt prompt_;
};

TEST_F(UnifiedPatchTest, EveryKindOfChangeAppliesByteForByte) {
  const std::string left = dir_.MakeDir("left"), right = dir_.MakeDir("right");
  std::map<std::string, std::string> expected;
  for (const Change& c : Changes()) {
    if (c.left) dir_.Write("left/" + std::string(c.name), *c.left);
    if (c.right) dir_.Write("right/" + std::string(c.name), *c.right);
  }
  // The right tree is the goal, except that a binary file is only named in the patch and so keeps
  // its left bytes.
  expected = Contents(right);
  for (const Change& c : Changes())
    if (c.binary) expected[c.name] = *c.left;
  // Both tools remove a folder that their deletions left empty.

  for (int context : {3, 0, 1}) {
    int code = -1;
    const std::string patch = FolderPatchOf(left, right, code, context);
    // The exit code follows diff: 1 for differences, 0 for none, 2 for trouble.
    EXPECT_EQ(code, 1);
    EXPECT_NE(patch.find("Binary files a/bin.dat and b/bin.dat differ\n"), std::string::npos);
    // An empty file has no lines and so no hunk; this header alone tells the tools to create it.
    EXPECT_NE(patch.find("diff --git a/added-empty b/added-empty\nnew file mode 100644\n"),
              std::string::npos);
    EXPECT_NE(patch.find("--- /dev/null\n+++ b/added.txt\t"), std::string::npos);
    EXPECT_NE(patch.find("--- a/deleted.txt\t"), std::string::npos);
    EXPECT_EQ(patch.find("same.txt"), std::string::npos);
    for (const auto& tree : Applied(left, patch, context == 0)) {
      // The loop below looks up expected names only, so a file that should have been deleted shows
      // up here, in the count.
      EXPECT_EQ(tree.size(), expected.size()) << "context " << context;
      for (const auto& [rel, bytes] : expected) {
        auto it = tree.find(rel);
        // This must stop the test, since the next line reads through the iterator.
        ASSERT_NE(it, tree.end()) << rel;
        EXPECT_EQ(it->second, bytes) << rel << ", context " << context;
      }
    }
  }
}

TEST_F(UnifiedPatchTest, SameTreesGiveNoPatch) {
  dir_.Write("l/a.txt", "a\n");
  dir_.Write("r/a.txt", "a\n");
  int code = -1;
  EXPECT_EQ(FolderPatchOf(dir_ / "l", dir_ / "r", code), "");
  EXPECT_EQ(code, 0);
  FolderReportRequest rq;
  rq.left = dir_ / "l";
  rq.right = dir_ / "missing";
  std::ostringstream out, err;
  EXPECT_EQ(FolderPatch(rq, TPatchOptions{}, out, err), 2);
  EXPECT_NE(err.str().find("folder not found"), std::string::npos);
}

// Two trees of this project's own history, as released files are.
TEST_F(UnifiedPatchTest, TwoCommitsOfThisProjectPatchEndToEnd) {
  const std::string src = QUORVA_SOURCE_DIR;
  // Git refuses a repository owned by another user unless safe.directory allows it; the quotes
  // keep the shell from expanding the star.
  const std::string git = "git -c safe.directory='*' -C " + Quoted(src);
  if (Shell(git + " rev-parse -q --verify HEAD~40 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no history of 40 commits here";
  const std::string left = dir_.MakeDir("old"), right = dir_.MakeDir("new");
  // An archive holds committed files only, so build output and unsaved edits in the source folder
  // don't affect the result.
  ASSERT_EQ(Shell(git + " archive HEAD~40 | tar -x -C " + Quoted(left)), 0);
  ASSERT_EQ(Shell(git + " archive HEAD | tar -x -C " + Quoted(right)), 0);
  int code = -1;
  const std::string patch = FolderPatchOf(left, right, code);
  EXPECT_EQ(code, 1);
  std::map<std::string, std::string> expected = Contents(right);
  for (const auto& tree : Applied(left, patch)) {
    for (const auto& [rel, bytes] : expected) {
      auto it = tree.find(rel);
      if (it == tree.end()) {
        // A file may be absent from the patched tree only if the patch names it as an added
        // binary.
        EXPECT_NE(patch.find("Binary files /dev/null and b/" + rel + " differ\n"), std::string::npos)
            << rel << " missing";
        continue;
      }
      // Binary files (pictures, corpora) are named, not patched.
      const bool named = patch.find(" and b/" + rel + " differ\n") != std::string::npos;
      // A changed binary still has its old bytes after patching, so only files not named this way
      // are compared.
      if (!named) {
        EXPECT_EQ(it->second, bytes) << rel;
      }
    }
  }
}

// Two files through the command, against what diff -u writes.
TEST_F(UnifiedPatchTest, TwoFilesReadAsDiffWritesThem) {
  if (!HaveTool("diff")) GTEST_SKIP() << "diff is missing";
  test::ScopedConfigDir config;
  struct Case {
    std::string left, right;
    const char* context;  // -U
  };
  const Case cases[] = {
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", "a\nb\nC\nd\ne\nf\ng\nh\ni\nj\nk", nullptr},
      {"a\nb\nc\n", "a\nb\nnew\nc\n", "0"},
      {"a\nb\nc\n", "a\nc\n", "0"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\nx\n4\n5\n6\n7\ny\n", "1"},
      {"only\n", "", nullptr},
      {"", "only\n", nullptr},
  };
  for (const Case& c : cases) {
    // Both programs read the same two files, so names and times in the header lines must agree
    // too.
    const std::string l = dir_.Write("one.txt", c.left), r = dir_.Write("two.txt", c.right);
    std::vector<std::string> args = {"--report=unified"};
    std::string diffArgs = "-u";
    if (c.context) {
      args.insert(args.end(), {"-U", c.context});
      diffArgs = std::string("-U") + c.context;
    }
    args.insert(args.end(), {l, r});
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadless(args, out, err), 1) << err.str();
    const std::string expected = dir_ / "expected";
    // The exit status is ignored because diff ends with 1 when files differ; the comparison of the
    // output decides.
    Shell("diff " + diffArgs + " " + Quoted(l) + " " + Quoted(r) + " > " + Quoted(expected));
    EXPECT_EQ(out.str(), test::ReadFileBytes(expected)) << c.left << " | " << c.right;
  }
  const std::string same = dir_.Write("same.txt", "a\n");
  // The length is needed: without it the string would be empty and the file not binary.
  const std::string bin = dir_.Write("bin", std::string("\0", 1));
  struct Exit {
    std::vector<std::string> args;
    int code;
    const char* out;
  };
  const Exit exits[] = {
      {{"--report=unified", same, same}, 0, ""},
      {{"--report=unified", same, bin}, 1, "Binary files "},
      {{"--report=unified", same, dir_ / "missing"}, 2, ""},
      {{"--report=unified", same}, 2, ""},
      {{"--report=unified", "-U", "x", same, same}, 2, ""},
      {{"--report=unified", same, dir_.path()}, 2, ""},
  };
  for (const Exit& e : exits) {
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadless(e.args, out, err), e.code) << e.args.back();
    // `out` is only the expected start of the output; an empty one matches anything, so those rows
    // test the exit code alone.
    EXPECT_EQ(out.str().rfind(e.out, 0), 0u) << out.str();
  }
}

}  // namespace
}  // namespace qv
