/*
 * Checks the quick comparison of two files by writing small and block-sized contents to disk and
 * comparing the answer with a table. The table covers binary and text-based comparison, where line
 * ends and a final Ctrl-Z need not match byte for byte. The remaining tests take paths that cannot
 * be opened or read, and check both the Skipped answer and the exact message. A scripted prompt in
 * the fixture records the messages, so a test can also show that none appeared.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "folders/core/QuickCompare.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using namespace std::string_literals;

// The expected number is the answer cast to int: 1 for equal contents, 0 for different ones. The
// flexible flag matters for text whose line ends are mixed.
struct Case {
  const char* name;
  std::string left, right;
  bool textBased, flexible;
  int expected;
};

// The letters repeat every 23 bytes, and 65528 is 23 * 2849 + 1, so the second block starts with
// 'b' and not 'a'. Blocks taken in the wrong order would therefore not look equal. A changed end
// needs n to be at least 1, and '#' lies outside the letters used.
std::string Big(size_t n, char change_at_end = 0) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  if (change_at_end) s[n - 1] = change_at_end;
  return s;
}

class QuickCompareTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TScriptedPrompt prompt;

  // Both files are written anew for each call under the same two names, so a case leaves nothing
  // behind for the next one but its messages.
  int Run(const std::string& l, const std::string& r, bool textBased, bool flexible = false) {
    TFolderCompareRules criteria;
    criteria.SetUseTextBasedQC(textBased);
    TRulesObject rules;
    rules.SetFlexibleTerm(flexible);
    return static_cast<int>(
        QuickCompareFiles(dir.Write("left", l), dir.Write("right", r), criteria, rules));
  }
};

TEST_F(QuickCompareTest, ContentsTable) {
  const size_t block = 65528;
  // Big(block - 1) puts the next character at offset 65527, the last of the first block. A Ctrl-Z
  // there is text if "z" follows in the next block, but ends the text if the file stops. Likewise
  // the CR of a split pair is the last byte of one block and its LF the first of the next. Strings
  // holding NUL are built with a length or the s suffix, since a plain literal would stop at the
  // NUL. "a\x1A" and "b\n" are separate because b would be read as another hex digit.
  const Case cases[] = {
      {"two empty files, binary", "", "", false, false, 1},
      {"two empty files, text", "", "", true, false, 1},
      {"changed byte in the last block", Big(3 * block + 17), Big(3 * block + 17, '#'), false, false, 0},
      {"equal over several blocks", Big(2 * block + 1), Big(2 * block + 1), false, false, 1},
      {"longer file with the same start", "abc", "abcd", false, false, 0},
      {"LF against CR LF is different in binary", "a\nb\n", "a\r\nb\r\n", false, false, 0},
      {"LF against CR LF", "a\nb\n", "a\r\nb\r\n", true, false, 1},
      {"CR only against LF", "a\rb\r", "a\nb\n", true, false, 1},
      {"LF CR pairs against CR LF", "a\n\rb\n\r", "a\r\nb\r\n", true, false, 1},
      // A Ctrl-Z ends the text only as the file's last byte.
      {"trailing Ctrl-Z is ignored", "a\nb\n", "a\nb\n\x1A", true, false, 1},
      {"Ctrl-Z inside a line is text", "hello\x1A world\n", "hello\x1A earth\n", true, false, 0},
      {"text after a Ctrl-Z counts", "a\nb\n", "a\nb\n\x1Ajunk", true, false, 0},
      {"Ctrl-Z inside against none", "ab\n",
       "a\x1A"
       "b\n",
       true, false, 0},
      {"two Ctrl-Z: the first is text", "a\n\x1A", "a\n\x1A\x1A", true, false, 0},
      {"a file of only Ctrl-Z is empty", "", "\x1A", true, false, 1},
      {"Ctrl-Z as the last byte of a block is text", Big(block - 1) + "\x1A" + "z",
       Big(block - 1) + "\x1A" + "y", true, false, 0},
      {"Ctrl-Z ending a file of a whole block", Big(block - 1), Big(block - 1) + "\x1A", true, false, 1},
      {"two PNG-like files", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x01"s, "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x02"s,
       true, false, 0},
      {"missing last terminator", "a\nb\n", "a\nb", true, false, 0},
      {"consistent: later lone LF is an ordinary character", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n", true,
       false, 0},
      {"flexible: later lone LF ends a line", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n", true, true, 1},
      {"text differs", "a\nb\n", "a\nc\n", true, false, 0},
      {"terminator pair split over a block boundary", std::string(block - 1, 'q') + "\r\nz",
       std::string(block - 1, 'q') + "\nz", true, false, 1},
      {"NUL bytes are compared", std::string("a\0b", 3), std::string("a\0c", 3), false, false, 0},
      {"a CR that is text in an LF file is no line end", "k\na\rb\n", "k\r\na\r\nb\r\n", true, false, 0},
      {"NUL against NUL across styles", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5), true,
       false, 1},
      {"NUL is no line end", std::string("a\0b\n", 4), "a\nb\n", true, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.left, c.right, c.textBased, c.flexible), c.expected) << c.name;
  EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(QuickCompareTest, MissingLeftFileIsReportedOnceAndSkipped) {
  TFolderCompareRules criteria;
  TRulesObject rules;
  std::string missing = dir / "nope";
  // Neither file exists, yet one message about the left is expected and none about the right.
  EXPECT_EQ(QuickCompareFiles(missing, dir / "also-missing", criteria, rules), TContentsAnswer::Skipped);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Warning);
  EXPECT_EQ(prompt.Asked()[0].buttons, MsgButtons::OK);
  EXPECT_EQ(prompt.Asked()[0].text, "Can't open " + missing + "\rFile not found\r\rFile skipped.");
}

TEST_F(QuickCompareTest, FolderOrDeviceIsNotReadForContents) {
  TFolderCompareRules criteria;
  TRulesObject rules;
  std::string file = dir.Write("f", "x");
  EXPECT_EQ(QuickCompareFiles(file, dir.MakeDir("sub"), criteria, rules), TContentsAnswer::Skipped);
  // /dev/zero never reaches an end, so it has to be refused before its contents are read.
  EXPECT_EQ(QuickCompareFiles("/dev/zero", file, criteria, rules), TContentsAnswer::Skipped);
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[0].text, "Can't open " + dir / "sub" + "\rAccess denied\r\rFile skipped.");
}

TEST_F(QuickCompareTest, ReadErrorSkipsTheComparison) {
  // /proc/self/mem looks like an empty regular file but fails every read at offset 0.
  TFolderCompareRules criteria;
  TRulesObject rules;
  // The other file is really empty, so going by the reported sizes alone would call the two equal.
  // Both ways of comparing must try to read, and each adds one message.
  for (bool textBased : {false, true}) {
    criteria.SetUseTextBasedQC(textBased);
    EXPECT_EQ(QuickCompareFiles("/proc/self/mem", dir.Write("empty", ""), criteria, rules),
              TContentsAnswer::Skipped);
  }
  ASSERT_EQ(prompt.Asked().size(), 2u);
  EXPECT_EQ(prompt.Asked()[0].text,
            "Error processing /proc/self/mem\rRead fault\r\rComparison skipped.");
}

}  // namespace
}  // namespace qv
