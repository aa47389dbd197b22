/*
 * Pins down the text conversions and small helpers of the shell core: numbers, fonts, window
 * positions, error texts, sizes, paths, palette colours and clipboard text. Many tests walk a
 * table of inputs and expected results in one loop, and several print the input of a failing row
 * so that it can be found. Where parsing may leave something alone, the object is filled in
 * beforehand, which tells an untouched field from one reset to its default. The expected strings
 * are compared exactly, so a change to a stored format breaks a row here.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Errors.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

// Hex digits after "$" give a 32-bit pattern, so $FFFFFFFF reads as -1 and $80000000 as INT32_MIN,
// while a decimal number must fit the signed range. Leading blanks and a sign before "$" are
// accepted; a trailing blank or a sign after "$" is not.
TEST(QVProcs, TryStrToIntFollowsTheStandardConversion) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-5", true, -5},
      {"+7", true, 7},
      {"  12", true, 12},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"$000000001", true, 1},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"$-1", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a failed conversion is seen to leave the output untouched.
    int32_t v = 99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
}

// The fields are name, size, styles, colour and charset. Trailing fields at their defaults are
// dropped, but an empty field before a written one stays to hold its place: charset 1 alone gives
// "Arial;10;;;1".
TEST(QVProcs, FontToStrWritesOnlyWhatIsNeeded) {
  struct Case {
    TStoredFont font;
    const char* text;
  };
  auto font = [](std::string name, int size, bool b, bool i, uint32_t color, int cs) {
    TStoredFont f;
    f.Name = std::move(name);
    f.Size = size;
    f.Bold = b;
    f.Italic = i;
    f.Color = color;
    f.Charset = cs;
    return f;
  };
  // Underline has no letter of its own, yet it opens the style field, hence the bare ";" at the
  // end of "Arial;10;".
  TStoredFont underlined = font("Arial", 10, false, false, 0, 0);
  underlined.Underline = true;
  const Case cases[] = {
      {font("MS Sans Serif", 8, false, false, 0, 0), "MS Sans Serif;8"},
      {font("Arial", 10, true, false, 0, 0), "Arial;10;B"},
      {font("Arial", 10, true, true, 0, 0), "Arial;10;BI"},
      {font("Courier New", 9, false, false, 0xFF0000, 0), "Courier New;9;;$FF0000"},
      {font("Arial", 10, false, false, 0, 1), "Arial;10;;;1"},
      {font("Arial", 10, false, true, 0xFF, 204), "Arial;10;I;$00FF;204"},
      {font("Arial", 10, false, false, 0x80000005, 0), "Arial;10;;$80000005"},
      {underlined, "Arial;10;"},
  };
  for (const Case& c : cases) EXPECT_EQ(FontToStr(c.font), c.text);
}

// A missing field takes its default (size 8, no styles, colour 0, charset 0), whereas a number
// that cannot be read ends the parse and leaves that field and those after it as they were. So
// "Arial;x;B;1;1" changes the name alone, and size 20, bold and underline remain from the start
// value.
TEST(QVProcs, StrToFontReadsFieldsAndStopsAtABadNumber) {
  // These values differ from the defaults, so a reset field and a skipped one give different
  // results.
  TStoredFont start;
  start.Name = "Old";
  start.Size = 20;
  start.Bold = start.Underline = true;
  start.Color = 0x123;
  start.Charset = 7;
  struct Case {
    const char* text;
    std::string name;
    int size;
    bool bold, italic, underline;
    uint32_t color;
    int charset;
  };
  const Case cases[] = {
      {"Times New Roman;12;I", "Times New Roman", 12, false, true, false, 0, 0},
      {"Arial", "Arial", 8, false, false, false, 0, 0},
      {"Arial;10;bi", "Arial", 10, false, false, false, 0, 0},  // upper case only
      {"Arial;10;IB;255;1", "Arial", 10, true, true, false, 255, 1},
      {"Arial;10;;$FF0000", "Arial", 10, false, false, false, 0xFF0000, 0},
      {"Arial;x;B;1;1", "Arial", 20, true, false, true, 0x123, 7},
      {"Arial;10;B;red;1", "Arial", 10, true, false, false, 0x123, 7},
      {"Arial;10;;;cs", "Arial", 10, false, false, false, 0, 7},
  };
  for (const Case& c : cases) {
    TStoredFont f = start;
    StrToFont(c.text, f);
    EXPECT_EQ(f.Name, c.name) << c.text;
    EXPECT_EQ(f.Size, c.size) << c.text;
    EXPECT_EQ(f.Bold, c.bold) << c.text;
    EXPECT_EQ(f.Italic, c.italic) << c.text;
    EXPECT_EQ(f.Underline, c.underline) << c.text;
    EXPECT_EQ(f.Color, c.color) << c.text;
    EXPECT_EQ(f.Charset, c.charset) << c.text;
  }
}

// Runs 2 x 2 x 4 x 3 = 48 combinations. Underline is left out because the text has no letter for
// it.
TEST(QVProcs, FontStringsRoundTrip) {
  for (bool b : {false, true})
    for (bool i : {false, true})
      for (uint32_t color : {0u, 0xFFu, 0x808000u, 0x8000000Fu})
        for (int cs : {0, 2, 255}) {
          TStoredFont f;
          f.Name = "Courier New";
          f.Size = 11;
          f.Bold = b;
          f.Italic = i;
          f.Color = color;
          f.Charset = cs;
          TStoredFont back;
          // Size, colour and charset start at values that f does not use. With colour 0 and
          // charset 0 the text is just "Courier New;11", and parsing must still bring 5 and 9 back
          // to 0.
          back.Size = 1;
          back.Color = 5;
          back.Charset = 9;
          StrToFont(FontToStr(f), back);
          EXPECT_EQ(back, f) << FontToStr(f);
        }
}

TEST(QVProcs, WindowPositions) {
  EXPECT_EQ(WindowPosToStr({281, 122, 640, 451, false}), "281 122 640 451");
  EXPECT_EQ(WindowPosToStr({-4, -4, 100, 50, false}), "-4 -4 100 50");
  EXPECT_EQ(WindowPosToStr({1, 2, 3, 4, true}), "Maximize");

  struct Case {
    const char* text;
    TWindowBounds expect;
  };
  // Empty text changes nothing, and "Maximize" in either case sets the flag but keeps the bounds.
  // Other text is read as four numbers, where a missing or unreadable one becomes 0 and one too
  // large stops at INT32_MAX.
  const TWindowBounds start{5, 6, 7, 8, false};
  const Case cases[] = {
      {"", start},
      {"Maximize", {5, 6, 7, 8, true}},
      {"mAXIMIZE", {5, 6, 7, 8, true}},
      {"281 122 640 451", {281, 122, 640, 451, false}},
      {"  -4   -4 100 50", {-4, -4, 100, 50, false}},
      {"10 20", {10, 20, 0, 0, false}},
      {"junk", {0, 0, 0, 0, false}},
      {"99999999999 1 2 3", {INT32_MAX, 1, 2, 3, false}},
  };
  for (const Case& c : cases) {
    TWindowBounds b = start;
    StrToWindowPos(b, c.text);
    EXPECT_EQ(b, c.expect) << '"' << c.text << '"';
  }
  TWindowBounds b;
  StrToWindowPos(b, WindowPosToStr({-8, 0, 1920, 1080, false}));
  EXPECT_EQ(b, (TWindowBounds{-8, 0, 1920, 1080, false}));
}

TEST(QVProcs, DosErrorTexts) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {2, "File not found"},        {3, "Path not found"},     {5, "Access denied"},
      {19, "Disk write-protected"}, {32, "Sharing violation"}, {112, "Disk full"},
      {6, "Error code 6"},          {0, "Error code 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.code), c.text);
  EXPECT_EQ(DosErrorText(platform::DosCodeFromErrno(ENOSPC)), "Disk full");
  EXPECT_EQ(DosErrorText(platform::DosCodeFromErrno(EFBIG)), "Error code " + std::to_string(EFBIG));
  // errno numbers that equal a DOS code must not take its text
  EXPECT_EQ(DosErrorText(platform::DosCodeFromErrno(EHOSTDOWN)),
            "Error code " + std::to_string(EHOSTDOWN));
  // On Linux EPIPE is 32, which as a DOS code would read "Sharing violation". The converted code
  // must therefore differ from a real 32 and still be printed as the errno number.
  EXPECT_EQ(DosErrorText(platform::DosCodeFromErrno(EPIPE)), "Error code " + std::to_string(EPIPE));
}

// Numbers keep three significant digits and turn to exponent form from 1000, but the unit changes
// at 1024: 1023 is "1.02E3 bytes" and 1024 is "1KB". GB is the largest unit, so 2048 GB gives
// "2.05E3GB".
TEST(QVProcs, SizeToStr) {
  struct Case {
    double bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 bytes"},
      {512, "512 bytes"},
      {999, "999 bytes"},
      {1000, "1E3 bytes"},
      {1023, "1.02E3 bytes"},
      {1024, "1KB"},
      {1536, "1.5KB"},
      {10240, "10KB"},
      {1100, "1.07KB"},
      {1048575, "1.02E3KB"},
      {1048576, "1MB"},
      {1073741824, "1GB"},
      {5.5 * 1073741824, "5.5GB"},
      {2048.0 * 1073741824, "2.05E3GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeToStr(c.bytes), c.text) << c.bytes;
}

// The separator is "/". An empty path gets none added, and the root keeps its own when one is
// removed.
TEST(QVProcs, PathHelpers) {
  struct Case {
    const char* in;
    const char* added;
    const char* removed;
  };
  const Case cases[] = {
      {"", "", ""},     {"/", "/", "/"},   {"/home", "/home/", "/home"}, {"/home/", "/home/", "/home"},
      {"a", "a/", "a"}, {"a/", "a/", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(c.in), c.added) << c.in;
    EXPECT_EQ(RemoveBackslash(c.in), c.removed) << c.in;
  }
}

TEST(QVProcs, PaletteIndexOf) {
  // Finding each entry at its own index also means that the palette cannot hold one colour twice.
  for (size_t i = 0; i < ColorPalette.size(); ++i)
    EXPECT_EQ(PaletteIndexOf(ColorPalette[i]), static_cast<int>(i));
  EXPECT_EQ(PaletteIndexOf(0x0000FF), 9);
  EXPECT_EQ(PaletteIndexOf(0x123456), -1);
  EXPECT_EQ(PaletteIndexOf(0x80000005), -1);
}

TEST(QVProcs, ClipboardTextEndsEveryLineWithCrLf) {
  EXPECT_EQ(LinesToClipboardText({}), "");
  // The last line gets its CR LF too, and an empty line becomes a bare CR LF.
  EXPECT_EQ(LinesToClipboardText({"a", "", "b c"}), "a\r\n\r\nb c\r\n");
}

TEST(QVProcs, DiskFreeBytes) {
  test::TempDir dir;
  EXPECT_EQ(DiskFreeBytes(""), 0);
  EXPECT_GT(DiskFreeBytes(dir.path()), 0);
  // Three levels are missing here, so looking at the direct parent would not be enough.
  EXPECT_GT(DiskFreeBytes(dir / "not/yet/there"), 0) << "the nearest existing folder counts";
}

// These variables are program-wide, so the test relies on tests run earlier in the same process
// having left them at their start values.
TEST(QVProcs, GlobalsStartNeutral) {
  CheckWindowsVersion();
  EXPECT_EQ(WindowsPlatform, 0);
  EXPECT_EQ(ContextRow, -1);
  EXPECT_EQ(ActiveSide, TSide::Left);
}

}  // namespace
}  // namespace qv
