#include "text/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/testsupport/TempDir.h"
#include "text/core/SaveSideFile.h"
#include "text/core/TextComparison.h"

namespace qv {
namespace {

using namespace std::string_literals;

// "A€\n" then an emoji (a surrogate pair in UTF-16) and CR LF, in each
// encoding with its mark, written out by hand.
const std::string kUtf8 = "A\u20ac\n\U0001F600\r\n";
struct MarkCase {
  const char* name;
  TTextEncoding encoding;
  std::string bytes;
};
const MarkCase kMarks[] = {
    {"UTF-8 BOM", TTextEncoding::Utf8Bom, "\xEF\xBB\xBF" + kUtf8},
    {"UTF-16 LE", TTextEncoding::Utf16LE,
     "\xFF\xFE"
     "A\0\xAC\x20\n\0"
     "\x3D\xD8\x00\xDE"
     "\r\0\n\0"s},
    {"UTF-16 BE", TTextEncoding::Utf16BE,
     "\xFE\xFF"
     "\0A\x20\xAC\0\n"
     "\xD8\x3D\xDE\x00"
     "\0\r\0\n"s},
    {"UTF-32 LE", TTextEncoding::Utf32LE,
     "\xFF\xFE\0\0"
     "A\0\0\0\xAC\x20\0\0\n\0\0\0"
     "\x00\xF6\x01\x00"
     "\r\0\0\0\n\0\0\0"s},
    {"UTF-32 BE", TTextEncoding::Utf32BE,
     "\0\0\xFE\xFF"
     "\0\0\0A\0\0\x20\xAC\0\0\0\n"
     "\x00\x01\xF6\x00"
     "\0\0\0\r\0\0\0\n"s},
};

// Each mark is read as its text, that text compares as matching its UTF-8
// twin line by line, and saving the side unedited gives the file back.
TEST(TextEncoding, EachMarkReadComparedAndSavedBack) {
  test::TempDir dir;
  for (const MarkCase& c : kMarks) {
    SCOPED_TRACE(c.name);
    std::string data = c.bytes;
    ASSERT_EQ(DecodeMarkedText(data), c.encoding);
    EXPECT_EQ(data, kUtf8);
    EXPECT_EQ(EncodingName(c.encoding), std::string(c.name));
    EXPECT_TRUE(StartsWithMark(c.bytes.substr(0, 4)));

    TMemoryStream marked(data), twin(kUtf8);
    TTextComparison cmp;
    cmp.SetLeftStream(&marked);
    cmp.SetRightStream(&twin);
    ASSERT_EQ(cmp.Compare(), 0);
    ASSERT_EQ(cmp.RowCount(), 2);
    for (int32_t r = 0; r < cmp.RowCount(); ++r) EXPECT_EQ(cmp.Row(r).Kind, lkMatch) << r;

    const std::string path = dir.Write(std::string("f") + std::to_string(int(c.encoding)), c.bytes);
    std::string refusal;
    ASSERT_EQ(SaveEncodedSide(cmp, TSide::Left, path, c.encoding, refusal), 0) << refusal;
    EXPECT_EQ(test::ReadFileBytes(path), c.bytes);
  }
}

// What is not text of the mark's encoding stays bytes, as it was.
TEST(TextEncoding, NoMarkOrInvalidTextStaysBytes) {
  const std::string cases[] = {
      "plain\n",
      "",
      "\xFF",  // half a mark
      "\xFF\xFE"
      "\x00\xD8"
      "A\0"s,  // a lone high surrogate
      "\xFE\xFF"
      "\0A\0"s,  // an odd byte at the end
      "\0\0\xFE\xFF"
      "\0\x11\0\0"s,  // past U+10FFFF
  };
  for (const std::string& c : cases) {
    std::string data = c;
    EXPECT_EQ(DecodeMarkedText(data), TTextEncoding::Bytes);
    EXPECT_EQ(data, c);
  }
  // UTF-16 LE that starts with U+0000 looks like a UTF-32 LE mark, but is not
  // UTF-32 text.
  std::string data =
      "\xFF\xFE\0\0"
      "A\0"s;
  EXPECT_EQ(DecodeMarkedText(data), TTextEncoding::Utf16LE);
  EXPECT_EQ(data, "\0A"s);
}

// A line of bytes that are not UTF-8 copied into a UTF-16 side cannot be
// written in UTF-16: the file stays as it was and the answer says why.
TEST(TextEncoding, BytesThatAreNotUtf8AreNotSavedAsUtf16) {
  test::TempDir dir;
  const std::string bytes =
      "\xFF\xFE"
      "a\0\n\0"s;
  const std::string path = dir.Write("u16.txt", bytes);
  std::string data = bytes;
  ASSERT_EQ(DecodeMarkedText(data), TTextEncoding::Utf16LE);
  TMemoryStream left(data), right("caf\xE9\n");
  TTextComparison cmp;
  cmp.SetLeftStream(&left);
  cmp.SetRightStream(&right);
  ASSERT_EQ(cmp.Compare(), 0);
  ASSERT_EQ(cmp.RowCount(), 1);
  cmp.SetRowEdit(0, leToLeft);
  std::string refusal;
  EXPECT_EQ(SaveEncodedSide(cmp, TSide::Left, path, TTextEncoding::Utf16LE, refusal), kFormTextRefused);
  EXPECT_EQ(refusal, path +
                         " was not saved: its text holds characters (or bytes that are not UTF-8) "
                         "that UTF-16 LE cannot hold.");
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
  // Edited with UTF-8 text, it is written in UTF-16 with its mark.
  TMemoryStream utf8("\u00e9t\u00e9\n");
  cmp.SetRightStream(&utf8);
  ASSERT_EQ(cmp.Compare(), 0);
  cmp.SetRowEdit(0, leToLeft);
  EXPECT_EQ(SaveEncodedSide(cmp, TSide::Left, path, TTextEncoding::Utf16LE, refusal), 0);
  EXPECT_EQ(test::ReadFileBytes(path),
            "\xFF\xFE"
            "\xE9\0t\0\xE9\0\n\0"s);
}

// A text without a mark read as the encoding chosen for it: converted when it
// is not UTF-8 and all of it is text of that encoding, and written back as the
// same bytes.
TEST(TextEncoding, ChosenEncodingOfATextWithoutAMark) {
  struct {
    TTextEncoding chosen;
    std::string bytes, utf8;  // utf8 empty: stays bytes
  } cases[] = {
      {TTextEncoding::Windows1252, "caf\xE9 \x80 \x93x\x94\n", "caf\u00e9 \u20ac \u201cx\u201d\n"},
      {TTextEncoding::Latin1, "caf\xE9 \xA4\n", "caf\u00e9 \u00a4\n"},
      {TTextEncoding::Latin9, "caf\xE9 \xA4\n", "caf\u00e9 \u20ac\n"},
      {TTextEncoding::ShiftJis, "\x93\xFA\x96\x7B a\\b\n", "\u65e5\u672c a\\b\n"},
      {TTextEncoding::Gb18030, "\xD6\xD0\xCE\xC4\n", "\u4e2d\u6587\n"},
      // Valid UTF-8 is never read otherwise.
      {TTextEncoding::Latin1, "caf\u00e9\n", ""},
      // A byte Windows-1252 leaves undefined: the text stays bytes.
      {TTextEncoding::Windows1252, "a\x81\n", ""},
      // A cut double-byte character.
      {TTextEncoding::ShiftJis, "\x93", ""},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodingName(c.chosen) + (" " + c.bytes));
    std::string data = c.bytes;
    const TTextEncoding got = DecodeChosenText(data, c.chosen);
    if (c.utf8.empty()) {
      EXPECT_EQ(got, TTextEncoding::Bytes);
      EXPECT_EQ(data, c.bytes);
      continue;
    }
    ASSERT_EQ(got, c.chosen);
    EXPECT_EQ(data, c.utf8);
    TMemoryStream side(data), twin(c.utf8);
    TTextComparison cmp;
    cmp.SetLeftStream(&side);
    cmp.SetRightStream(&twin);
    ASSERT_EQ(cmp.Compare(), 0);
    EXPECT_EQ(cmp.Row(0).Kind, lkMatch);
    const std::string path = dir.Write("chosen.txt", c.bytes);
    std::string refusal;
    ASSERT_EQ(SaveEncodedSide(cmp, TSide::Left, path, c.chosen, refusal), 0) << refusal;
    EXPECT_EQ(test::ReadFileBytes(path), c.bytes);
  }
  // A character the encoding lacks is refused, not written as "?".
  std::string out;
  EXPECT_FALSE(EncodeText(TTextEncoding::Latin1, "\u4e2d\n", out));
}

}  // namespace
}  // namespace qv
