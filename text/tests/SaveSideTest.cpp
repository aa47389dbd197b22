/*
 * Checks what is written when one side of a comparison is saved, to a memory stream or over a
 * file. Most tests build a Pair, which compares two texts at once, then mark rows with edits and
 * compare the saved bytes with the wanted ones; the row numbers hold only for the expected
 * alignment, so many tests check that first. The stream tests cover line ends, NUL and ^Z bytes,
 * and lines longer than a chunk of 200000 bytes, which take several rows. The file tests make the
 * save fail or meet unusual paths, and look at the code returned, the old contents and leftover
 * files. Codes are DOS error numbers, with 0 for success.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "shell/testsupport/FullFileSystem.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "text/core/SaveSideFile.h"
#include "text/core/SideWriter.h"
#include "text/core/TextComparison.h"

namespace qv {
namespace {

using namespace std::string_literals;

// The comparison keeps pointers to the two streams and reads them again when saving. They are
// declared before it so that they are built first and destroyed last, and a Pair must not be
// copied or moved.
struct Pair {
  Pair(std::string left, std::string right) : l(std::move(left)), r(std::move(right)) {
    c.SetLeftStream(&l);
    c.SetRightStream(&r);
    c.Compare();
  }
  // Saving leaves the edits in place, so a test can save both sides, or change an edit and save
  // again. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  std::string Save(TSide side) {
    TMemoryStream out;
    EXPECT_EQ(SaveSide(c, side, out), 0);
    return out.Data;
  }
  TMemoryStream l, r;
  TTextComparison c;
};

// Left CR LF without a final line end, right LF; rows:
// 0 a/a match, 1 b/X different, 2 -/new right only, 3 c/c match.
const std::string kLeft = "a\r\nb\r\nc";
const std::string kRight = "a\nX\nnew\nc\n";

// A row of -1 means no edit. Both sides are given, as an edit of one must leave the other's bytes
// alone.
struct EditCase {
  const char* name;
  int row;
  TLineEdit edit;
  std::string left, right;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SaveEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(SaveEditTest, WritesBothSides) {
  const EditCase& e = GetParam();
  Pair p(kLeft, kRight);
  // The cases name rows by number, so a different alignment stops the test here instead of failing
  // with confusing bytes.
  ASSERT_EQ(p.c.RowCount(), 4);
  ASSERT_EQ(p.c.RowKind(2), lkRightOnly);
  if (e.row >= 0) p.c.SetRowEdit(e.row, e.edit);
  EXPECT_EQ(p.Save(TSide::Left), e.left);
  EXPECT_EQ(p.Save(TSide::Right), e.right);
}

// A copied line takes the line end of the side it goes to: row 1 copied left turns "X\n" into
// "X\r\n". Copying from a side that has no line in the row removes the line on the other side, so
// row 2 copied right drops "new". Deleting a line that is not there changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Edits, SaveEditTest,
    ::testing::Values(EditCase{"None", -1, leNone, "a\r\nb\r\nc", "a\nX\nnew\nc\n"},
                      EditCase{"ToRight", 1, leToRight, "a\r\nb\r\nc", "a\nb\nnew\nc\n"},
                      EditCase{"ToLeft", 1, leToLeft, "a\r\nX\r\nc", "a\nX\nnew\nc\n"},
                      EditCase{"DelLeft", 1, leDelLeft, "a\r\nc", "a\nX\nnew\nc\n"},
                      EditCase{"DelRight", 1, leDelRight, "a\r\nb\r\nc", "a\nnew\nc\n"},
                      EditCase{"ToLeftOfRightOnlyRow", 2, leToLeft, "a\r\nb\r\nnew\r\nc",
                               "a\nX\nnew\nc\n"},
                      EditCase{"ToRightWithNoLeftLine", 2, leToRight, "a\r\nb\r\nc", "a\nX\nc\n"},
                      EditCase{"DelLeftWithNoLeftLine", 2, leDelLeft, "a\r\nb\r\nc", "a\nX\nnew\nc\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The s suffix keeps the bytes after a NUL, where a plain literal would end. Literals are split
// after \x1A because a following hex digit, such as the c, would be read as part of the escape.
TEST(SaveSide, BytesSurvive) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\0b\r\n\0\r\n"s, "a\0b\r\n\0\r\n"s},      // NUL bytes come back
      {"\xff\xfe\r\x80\r"s, "\xff\xfe\r\x80\r"s},  // CR-only, invalid UTF-8
      {"abc"s, "abc"s},                            // no line end at all
      // The text ends at ^Z; the bytes from it on are kept as they were.
      {"a\nb\x1A"
       "c\n"s,
       "a\nb\x1A"
       "c\n"s},
      {"\x1A"
       "abc\0"s,
       "\x1A"
       "abc\0"s},
      {std::string(150000, 'x') + "\n" + std::string(100000, 'y') +
           "\n\x1A"
           "tail",
       std::string(150000, 'x') + "\n" + std::string(100000, 'y') +
           "\n\x1A"
           "tail"},
      {std::string(450000, 'x') + "\r\nend\r\n", std::string(450000, 'x') + "\r\nend\r\n"},
      // The chunk ends right after the CR of a pair that closes a long line.
      {std::string(199999, 'y') + "\r\nend\r\n", std::string(199999, 'y') + "\r\nend\r\n"},
      {"x\r\n" + std::string(400000, 'z'), "x\r\n" + std::string(400000, 'z')},
      {std::string(200000, 'z'), std::string(200000, 'z')},
      {std::string(200000, 'z') + "\n", std::string(200000, 'z') + "\n"},
      // The first line end lies past the first chunk: it still sets the style.
      {std::string(300000, 'x') + "\nb\n", std::string(300000, 'x') + "\nb\n"},
      {std::string(250000, 'y') + "\r\nb\r\n", std::string(250000, 'y') + "\r\nb\r\n"},
      {std::string(199999, 'w') + "\r\nb\r\n", std::string(199999, 'w') + "\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    // The other side shares no line with the inputs, and its LF must not leak into them: "abc" has
    // to come back without a line end.
    Pair p(c.in, "other\n");
    const std::string saved = p.Save(TSide::Left);
    // Compared with == and not EXPECT_EQ, so that a failure prints the sizes and the last eight
    // bytes, not texts of several hundred thousand characters.
    EXPECT_TRUE(saved == c.out) << "input of " << c.in.size() << " bytes gave " << saved.size()
                                << ", want " << c.out.size() << "; ends "
                                << ::testing::PrintToString(
                                       saved.substr(saved.size() > 8 ? saved.size() - 8 : 0));
  }
}

// A ^Z inside the text is an ordinary byte and is saved as one; a last-byte
// ^Z ends the text but stays with its own file.
TEST(SaveSide, CtrlZIsSavedWhereItWas) {
  // The left side has both kinds: the ^Z after b has text behind it and belongs to row 1, the last
  // byte makes no row.
  Pair p("a\nb\x1A c\n\x1A"s, "a\nX\x1A\n"s);
  ASSERT_EQ(p.c.RowCount(), 2);
  EXPECT_STREQ(p.c.LeftText(1), "b\x1A c");
  EXPECT_EQ(p.Save(TSide::Left), "a\nb\x1A c\n\x1A"s);
  EXPECT_EQ(p.Save(TSide::Right), "a\nX\x1A\n"s);
  p.c.SetRowEdit(1, leToLeft);
  // The copied line brings its own inner ^Z, and the left file's closing one still follows it.
  EXPECT_EQ(p.Save(TSide::Left), "a\nX\x1A\n\x1A"s);
  p.c.SetRowEdit(1, leToRight);
  // The new edit has replaced the one before. The left line goes across with its inner ^Z, but the
  // ^Z that ends the left file does not.
  EXPECT_EQ(p.Save(TSide::Right), "a\nb\x1A c\n"s);
  // Saved without edits, each file (of one line-end style) is its own bytes.
  for (const std::string& bytes :
       {"hello\x1A world\n"s, "a\n\x1Ajunk\n"s, "a\nb\n\x1A"s, "a\n\x1A\x1A"s, "\x1A"s, "\x1A\x1A"s}) {
    Pair q(bytes, "other\n");
    EXPECT_EQ(q.Save(TSide::Left), bytes) << ::testing::PrintToString(bytes);
  }
}

// In a row's text a LF stands for a NUL, since a real line end is not part of the text. Saving
// must turn it back into a NUL and not into the CR LF that ends the line.
TEST(SaveSide, CopiedNulTakesTheSavedSidesLineEnd) {
  Pair p("a\r\n", "x\0y\n"s);  // right: LF file, NUL read as LF
  ASSERT_EQ(p.c.RowCount(), 1);
  EXPECT_STREQ(p.c.RightText(0), "x\ny");
  p.c.SetRowEdit(0, leToLeft);
  EXPECT_EQ(p.Save(TSide::Left), "x\0y\r\n"s);
}

TEST(SaveSide, LongLineCopiedAcrossStaysWhole) {
  const std::string big = "r\n" + std::string(300000, 'q') + "\n";
  Pair p("short\n", big);
  // Marking every row makes the left side a copy of the right, whichever row "short" landed on: it
  // is either replaced or dropped. The 300000 letters span two rows and must be written without a
  // break between them.
  for (int32_t i = 0; i < p.c.RowCount(); ++i) p.c.SetRowEdit(i, leToLeft);
  const std::string saved = p.Save(TSide::Left);
  EXPECT_TRUE(saved == big) << saved.size();
}

// A long line is read as pieces on rows of their own; a piece written without
// the next one must still end its line, or the line that follows joins it.
TEST(SaveSide, LongLinePieceWrittenAloneKeepsItsLineEnd) {
  const std::string head(200000, 'q');
  // The middle line has 300000 letters, so it is read as a piece of 200000 on row 1 and one of
  // 100000 on row 2.
  const std::string left = "a\n" + head + std::string(100000, 'q') + "\nb\n";
  struct Case {
    const char* name;
    int row;
    TLineEdit edit;
    TSide side;
    std::string want;
  } cases[] = {
      {"tail piece deleted", 2, leDelLeft, TSide::Left, "a\n" + head + "\nb\n"},
      {"first piece copied right", 1, leToRight, TSide::Right, "a\n" + head + "\nb\n"},
  };
  for (const Case& c : cases) {
    Pair p(left, "a\nb\n");
    // The right side has no long line, so both pieces must stand alone, between the matching rows
    // 0 and 3.
    ASSERT_EQ(p.c.RowCount(), 4);
    ASSERT_EQ(p.c.RowKind(1), lkLeftOnly);
    ASSERT_EQ(p.c.RowKind(2), lkLeftOnly);
    p.c.SetRowEdit(c.row, c.edit);
    const std::string saved = p.Save(c.side);
    EXPECT_TRUE(saved == c.want) << c.name << ": " << saved.size() << " bytes, ends "
                                 << ::testing::PrintToString(saved.substr(saved.size() - 4));
  }
}

// One edit to make before saving; a case may hold several.
struct Mark {
  int row;
  TLineEdit edit;
};

// `rows`: the kind of each row the alignment gave ("MSDLR"), checked first.
struct SaveCase {
  const char* name;
  std::string left, right;
  const char* rows;
  std::vector<Mark> marks;
  TSide side;
  std::string want;
};

// Uses the kind as an index, so the values of TLineKind must stay 0 to 4 in the order match,
// similar, different, left only, right only.
std::string Kinds(TTextComparison& c) {
  std::string out;
  for (int32_t i = 0; i < c.RowCount(); ++i) out += "MSDLR"[c.RowKind(i)];
  return out;
}

// Shows the first and last 12 bytes with control characters escaped, which is where a wrong line
// end in a long text tends to show. A short text appears twice.
std::string Ends(const std::string& s) {
  return ::testing::PrintToString(s.substr(0, 12)) + " ... " +
         ::testing::PrintToString(s.substr(s.size() > 12 ? s.size() - 12 : 0));
}

// A wrong alignment returns from here and skips the cases left in the list, as their row numbers
// could mislead too; a wrong result lets them run on.
void RunSaveCases(const std::vector<SaveCase>& cases) {
  for (const SaveCase& c : cases) {
    Pair p(c.left, c.right);
    ASSERT_EQ(Kinds(p.c), c.rows) << c.name;
    for (const Mark& m : c.marks) p.c.SetRowEdit(m.row, m.edit);
    const std::string saved = p.Save(c.side);
    EXPECT_TRUE(saved == c.want) << c.name << ": " << saved.size() << " bytes " << Ends(saved)
                                 << ", want " << c.want.size() << " bytes " << Ends(c.want);
  }
}

// A file keeps its line-end style, whichever side a line comes from; a file
// that had none takes the other side's, else LF. A line without a line end
// stays so only while it is the last line written.
TEST(SaveSide, LineEnds) {
  const std::string big(200000, 'r');  // the right side's first piece
  // In "none, other side none" neither text has a line end: the right side is just one long line,
  // whose second piece "s" sits on row 1. Copied behind "x" it needs a separator, and with no
  // style to take from either side that is LF, giving "x\ns". In "none, other side CR LF" the
  // "abc" gains a CR LF because a line now follows it.
  RunSaveCases({
      {"LF file, line from CR LF", "a\nb\n", "a\r\nx\r\n", "MD", {{1, leToLeft}}, TSide::Left, "a\nx\n"},
      {"CR LF file, line from LF",
       "a\r\nb\r\n",
       "a\nx\n",
       "MD",
       {{1, leToLeft}},
       TSide::Left,
       "a\r\nx\r\n"},
      {"CR file, line from LF", "a\rb\r", "a\nx\n", "MD", {{1, leToLeft}}, TSide::Left, "a\rx\r"},
      {"none, other side LF", "abc", "abc\nx\n", "MR", {{1, leToLeft}}, TSide::Left, "abc\nx\n"},
      {"none, other side CR LF",
       "abc",
       "abc\r\nx\r\n",
       "MR",
       {{1, leToLeft}},
       TSide::Left,
       "abc\r\nx\r\n"},
      {"none, other side none", "x", big + "s", "DR", {{1, leToLeft}}, TSide::Left, "x\ns"},
      {"none, unchanged", "abc", "abc\nx\n", "MR", {{1, leDelRight}}, TSide::Left, "abc"},
      {"unterminated last line still last",
       "a\nb",
       "x\nb\n",
       "DM",
       {{0, leToLeft}},
       TSide::Left,
       "x\nb"},
      {"unterminated last line no longer last",
       "a\nb",
       "a\nb\nc\n",
       "MMR",
       {{2, leToLeft}},
       TSide::Left,
       "a\nb\nc\n"},
      {"unterminated last line deleted",
       "a\nb",
       "a\nb\nc\n",
       "MMR",
       {{1, leDelLeft}},
       TSide::Left,
       "a\n"},
      {"copied line without line end, last",
       "a\r\n",
       "a\nb",
       "MR",
       {{1, leToLeft}},
       TSide::Left,
       "a\r\nb"},
      {"copied line without line end, not last",
       "a\nb",
       "x\nb\n",
       "DM",
       {{0, leToRight}},
       TSide::Right,
       "a\nb\n"},
      {"unterminated before ^Z",
       "a\nb\x1A"
       "tail",
       "a\nx\n",
       "MD",
       {{1, leNone}},
       TSide::Left,
       "a\nb\x1A"
       "tail"},
  });
}

// A line longer than a chunk is read as pieces, each on its own row; the
// saved side joins the pieces again whichever side each comes from.
TEST(SaveSide, LongLinePiecesJoinAcrossSides) {
  const std::string P(200000, 'p'), Q(200000, 'q'), R(1000, 'r');  // left pieces
  const std::string K(200000, 'k'), L(200000, 'l'), M(1000, 'm');  // right pieces
  // Both long lines split at the same places, so P meets K on row 1, Q meets L on row 2 and R
  // meets M on row 3.
  const std::string left = "a\n" + P + Q + R + "\nz\n", right = "a\n" + K + L + M + "\nz\n";
  const std::string leftEnd = "a\n" + P + Q + R, rightEnd = "a\n" + K + L + M;
  // A piece brings a line end only if its line ended there. Q copied over L therefore joins K and
  // M directly, and M copied from a terminated line brings its LF to a file that had none at the
  // end. With R deleted from an unterminated line, Q becomes the last thing written and gets no
  // line end.
  RunSaveCases({
      {"one piece copied",
       left,
       right,
       "MDDDM",
       {{2, leToRight}},
       TSide::Right,
       "a\n" + K + Q + M + "\nz\n"},
      {"long line copied whole",
       left,
       right,
       "MDDDM",
       {{1, leToRight}, {2, leToRight}, {3, leToRight}},
       TSide::Right,
       left},
      {"pieces from both sides",
       left,
       right,
       "MDDDM",
       {{1, leToLeft}, {3, leToLeft}},
       TSide::Left,
       "a\n" + K + Q + M + "\nz\n"},
      {"a piece deleted", left, right, "MDDDM", {{2, leDelLeft}}, TSide::Left, "a\n" + P + R + "\nz\n"},
      {"first piece deleted",
       left,
       right,
       "MDDDM",
       {{1, leDelRight}},
       TSide::Right,
       "a\n" + L + M + "\nz\n"},
      {"at the end with a line end",
       "a\n" + P + Q + R + "\n",
       "a\n" + K + L + M + "\n",
       "MDDD",
       {{2, leToRight}},
       TSide::Right,
       "a\n" + K + Q + M + "\n"},
      {"at the end without a line end",
       leftEnd,
       rightEnd,
       "MDDD",
       {{2, leToRight}},
       TSide::Right,
       "a\n" + K + Q + M},
      {"tail piece deleted at the end",
       leftEnd,
       rightEnd,
       "MDDD",
       {{3, leDelLeft}},
       TSide::Left,
       "a\n" + P + Q},
      {"tail piece with a line end copied to the end",
       leftEnd,
       "a\n" + K + L + M + "\n",
       "MDDD",
       {{3, leToLeft}},
       TSide::Left,
       "a\n" + P + Q + M + "\n"},
  });
}

// A re-alignment that stops early keeps the rows before the stop only; the
// edits made before it are saved and no line of the side is lost.
TEST(SaveSide, AlignmentStoppedEarlyStillWritesEveryLine) {
  const std::string text = "a\nb\nc\nd\ne\nf\n";
  struct Case {
    const char* name;
    bool cancel;  // else the row limit stops it
  } cases[] = {{"cancelled", true}, {"row limit", false}};
  for (const Case& c : cases) {
    test::TScriptedPrompt prompt;
    Pair p(text, text);
    ASSERT_EQ(p.c.RowCount(), 6);
    // The edit lies before the row that is linked below, so it has to survive the new alignment.
    p.c.SetRowEdit(0, leDelLeft);
    if (c.cancel) {
      // Reporting at the smallest interval lets the callback stop even an alignment of six lines.
      p.c.ProgressInterval = 1;
      p.c.OnProgress = [](TTextComparison&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t, bool& abort) { abort = true; };
    } else {
      // Half of the six rows the texts need.
      p.c.MaxRows = 3;
    }
    // -1 reports the stop. The row count must have shrunk too, or the saves below would not show
    // that lines without a row are written.
    ASSERT_EQ(p.c.Relink(1, 1), -1) << c.name;
    ASSERT_LT(p.c.RowCount(), 6) << c.name;
    // Just the deleted "a" is gone; the lines after the last row left are still there.
    EXPECT_EQ(p.Save(TSide::Left), "b\nc\nd\ne\nf\n") << c.name;
    EXPECT_EQ(p.Save(TSide::Right), text) << c.name;
  }
}

// Accepts half of what it is given and sets errno, as a disk that fills up during a write does.
class FailingStream : public TStream {
 public:
  void Seek(uint64_t) override {}
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void*, size_t n) override {
    errno = ENOSPC;
    return n / 2;
  }
};

TEST(SaveSide, ShortWriteAnswersTheErrorCode) {
  Pair p("a\nb\n", "a\n");
  FailingStream out;
  // A short count is a failure even though nothing was thrown; 112 is the DOS code for the ENOSPC
  // left in errno.
  EXPECT_EQ(SaveSide(p.c, TSide::Left, out), 112);
}

TEST(SaveSideFile, ReplacesTheFileAndKeepsItsMode) {
  test::TempDir dir;
  const std::string target = dir.Write("t.txt", "old\n");
  // A mode unlike the usual one for new files, so that a replacement file created with default
  // rights would be noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  Pair p("new\nlines\n", "x\n");
  EXPECT_EQ(SaveSide(p.c, TSide::Left, target), 0);
  EXPECT_EQ(test::ReadFileBytes(target), "new\nlines\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits, leaving permissions and the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // One entry means that no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SaveSideFile, NameAtTheLengthLimitIsReplaced) {
  test::TempDir d;
  // 255 bytes is the longest name common Linux file systems take, so a temporary name made by
  // adding to the target's name could not be created.
  const std::string path = d.Write(std::string(255, 'n'), "old\n");
  Pair p("new\n", "x\n");
  EXPECT_EQ(SaveSide(p.c, TSide::Left, path), 0);
  EXPECT_EQ(test::ReadFileBytes(path), "new\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
}

// A memory stream that fails every read once told to.
class BreakableStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // Set after the comparison is done, so that the fault falls into the save.
  bool broken = false;
  size_t Read(void* buf, size_t n) override {
    if (broken) throw EStreamError("Read fault", EIO);
    return TMemoryStream::Read(buf, n);
  }
};

TEST(SaveSideFile, SourceReadErrorLeavesNoTemporaryFile) {
  test::TempDir d;
  const std::string path = d.Write("t.txt", "old\n");
  // The line takes three chunks, more than the one that the cache may hold below.
  BreakableStream left(std::string(450000, 'x') + "\n");
  TMemoryStream right("y\n");
  TTextComparison c;
  // With a larger cache the save could find its text in memory, and the read error would not
  // happen.
  c.LeftCache().SetCachedChunks(1);  // saving reads the first chunk again
  c.SetLeftStream(&left);
  c.SetRightStream(&right);
  c.Compare();
  left.broken = true;
  // A fault of the source comes out as an exception, not as a returned code, so cleaning up must
  // work on that path as well.
  EXPECT_THROW(SaveSide(c, TSide::Left, path), EStreamError);
  EXPECT_EQ(test::ReadFileBytes(path), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
}

TEST(SaveSideFile, ThroughASymbolicLinkTheLinkStays) {
  test::TempDir dir;
  const std::string real = dir.Write("real.txt", "old\n");
  const std::string link = dir / "link.txt";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  Pair p("new\n", "x\n");
  EXPECT_EQ(SaveSide(p.c, TSide::Left, link), 0);
  // Renaming a new file onto the link's own path would put a plain file in its place and leave
  // real.txt old.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFileBytes(real), "new\n");
}

// Targets an own temporary-file routine got wrong: the link must stay and
// its file be created, long names and paths must work.
TEST(SaveSideFile, LinksLongNamesAndDeepPathsAreSaved) {
  test::TempDir dir;
  const std::string deep = test::MakeDeepFolders(dir.path(), 250, std::string(20, 'd'));
  // The link can be made before its folder exists. Its target is relative, so it is resolved from
  // the folder that holds the link, not from the current one.
  ASSERT_EQ(::symlink("real/new.txt", (dir / "dangling.txt").c_str()), 0);
  dir.MakeDir("real");
  struct Case {
    const char* name;
    std::string path, file;  // file: where the bytes must land
  } cases[] = {
      {"link to a file not yet created", dir / "dangling.txt", dir / "real/new.txt"},
      {"name of 250 bytes", dir.Write(std::string(250, 'n'), "old\n"), dir / std::string(250, 'n')},
      {"path longer than the limit", deep + "/t.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p("new\n", "x\n");
    EXPECT_EQ(SaveSide(p.c, TSide::Left, c.path), 0);
    // The deep path has no entry here because it is too long for a plain open; it is read back
    // below.
    if (!c.file.empty()) {
      EXPECT_EQ(test::ReadFileBytes(c.file), "new\n");
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.txt"));
  // Nothing but the new file may remain in the folder the link leads to, where a temporary file
  // could also have been made.
  EXPECT_EQ(test::NamesIn(dir / "real"), std::vector<std::string>{"new.txt"});
  // The file exists by now, so this save replaces it where the one in the loop created it. Other
  // text is used to tell the two apart.
  Pair p("deep\n", "x\n");
  ASSERT_EQ(SaveSide(p.c, TSide::Left, deep + "/t.txt"), 0);
  const platform::TFd fd(platform::OpenPath(deep + "/t.txt", O_RDONLY));
  ASSERT_GE(fd.get(), 0);
  char buf[8] = {};
  // The buffer has room for more than the five bytes expected, so extra bytes at the end would
  // show up in the count.
  EXPECT_EQ(::read(fd.get(), buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "deep\n");
}

TEST(SaveSideFile, FullFileSystemLeavesTheOldFile) {
  test::TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  test::WriteFileBytes(fs / "t.txt", "old contents\n");
  // Filled after the old file is written, so that the save is the first to find no room.
  fs.Fill();
  std::string big;
  // About 209 KB of text, which has to fail on the full file system.
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  Pair p(big, "x\n");
  EXPECT_EQ(SaveSide(p.c, TSide::Left, fs / "t.txt"), 112);
  EXPECT_EQ(test::ReadFileBytes(fs / "t.txt"), "old contents\n");
  EXPECT_EQ(fs.Names(), "t.txt");
}

TEST(SaveSideFile, FolderThatIsAFileIsPathNotFound) {
  test::TempDir dir;
  const std::string file = dir.Write("plain", "x");
  Pair p("new\n", "x\n");
  // 3 is the DOS code for a path not found: here a plain file stands where a folder is needed.
  EXPECT_EQ(SaveSide(p.c, TSide::Left, file + "/t.txt"), 3);
}

TEST(SaveSideFile, FailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  const std::string target = dir.Write("t.txt", "old contents\n");
  std::string big;
  // Nearly 19 KB, well over the 4096 bytes that the limit below allows for a file.
  for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i) + "\n";
  Pair p(big, "x\n");

  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with EFBIG instead.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, since raising the hard limit again would need privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the handler are restored: both hold for the
  // whole process and would affect whatever else the test program writes.
  const int rc = SaveSide(p.c, TSide::Left, target);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(rc, platform::DosCodeFromErrno(EFBIG));
  EXPECT_EQ(test::ReadFileBytes(target), "old contents\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SaveSideFile, ReadOnlyFileIsRefused) {
  // Permission bits do not stop root, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  test::TempDir dir;
  const std::string target = dir.Write("t.txt", "old\n");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  Pair p("new\n", "x\n");
  // Replacing a file by a rename needs write permission on the folder only, so the file's own mode
  // has to be respected separately. 5 is the DOS code for access denied.
  EXPECT_EQ(SaveSide(p.c, TSide::Left, target), 5);
  EXPECT_EQ(test::ReadFileBytes(target), "old\n");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A side saved unchanged is its file byte for byte, also when a line ends
// exactly at a chunk boundary.
TEST(SaveSide, LinesEndingAtAChunkEdgeComeBackUnchanged) {
  // With n letters the line end is the first byte of the next chunk; with n - 1 letters a CR LF
  // pair is cut in two. One case has a LF right after a full chunk in a text that starts with CR
  // LF, and that LF must come back as it was.
  const int32_t n = TStreamCache::kChunkSize;
  const std::string cases[] = {
      std::string(n, 'x') + "\nb\n",
      std::string(n, 'x') + "\r\nb\r\n",
      std::string(n - 1, 'x') + "\r\nb\r\n",
      std::string(2 * n, 'x') + "\nb\n",
      std::string(n, 'x') + "\n",
      "a\r\n" + std::string(n, 'x') + "\nb\r\n",
      std::string(5, 'x') + '\0' + std::string(n, 'y') + "\n\0z\n"s,
  };
  for (const std::string& text : cases) {
    // Both sides hold the same text and no row is edited, so any difference comes from reading and
    // writing alone.
    Pair p(text, text);
    EXPECT_TRUE(p.Save(TSide::Left) == text) << "a text of " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace qv
