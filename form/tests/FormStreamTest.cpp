/*
 * Checks that binary forms come back byte for byte after a trip through text, and that broken
 * input in either direction is refused at the expected place. TBytes builds the input without help
 * from the converter, Form puts properties and children into a fixed root object, and Text and
 * ExpectRoundTrip run the conversions on the result. As the root's bytes are fixed, the expected
 * offsets can be counted by hand. The last tests go through loading, comparing and saving, where
 * the framing answered on loading is handed on to the save.
 */
#include "form/core/FormStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/testsupport/TempDir.h"
#include "text/core/SaveSideFile.h"
#include "text/core/TextComparison.h"

namespace qv {
namespace {

using namespace std::string_literals;

// The tests' own writer of binary forms, byte by byte from the format.
struct TBytes {
  // The bytes so far. Each method appends and returns the object, so a chain of calls reads in
  // stream order; nothing checks that the calls form a valid stream, which the tests for broken
  // input rely on.
  std::string s;
  // Writes the low n bytes, lowest first. Negative numbers arrive sign-extended and are cut to
  // size, so -8 in one byte is F8.
  TBytes& U(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  TBytes& K(int kind) { return U(static_cast<uint64_t>(kind), 1); }
  TBytes& Short(const std::string& t) {
    // The length is one byte, so a text here must have at most 255 bytes; 256 would be written as
    // 0.
    U(t.size(), 1);
    s += t;
    return *this;
  }
  TBytes& Raw(const std::string& t) {
    s += t;
    return *this;
  }
  // Values
  TBytes& I8(int v) { return K(2).U(static_cast<uint64_t>(v), 1); }
  // The kind is the caller's choice, not the narrowest one, so I16(5) makes the wider-than-needed
  // values that need a cast in the text.
  TBytes& I16(int v) { return K(3).U(static_cast<uint64_t>(v), 2); }
  TBytes& I32(int64_t v) { return K(4).U(static_cast<uint64_t>(v), 4); }
  TBytes& I64(int64_t v) { return K(19).U(static_cast<uint64_t>(v), 8); }
  TBytes& Str(const std::string& t) { return K(6).Short(t); }
  TBytes& LStr(const std::string& t) { return K(12).U(t.size(), 4).Raw(t); }
  TBytes& WStr(const std::u16string& t) {
    // The count is in 16-bit units, not bytes, so a character outside the basic plane counts as
    // two.
    K(18).U(t.size(), 4);
    for (char16_t c : t) U(c, 2);
    return *this;
  }
  TBytes& Utf8(const std::string& t) { return K(20).U(t.size(), 4).Raw(t); }
  TBytes& Ident(const std::string& t) { return K(7).Short(t); }
  TBytes& Single(float f) {
    K(15);
    // Copied as it lies in memory, which gives the stream's byte order only on a little-endian
    // machine.
    s.append(reinterpret_cast<const char*>(&f), 4);
    return *this;
  }
  // The kind is a parameter because doubles (21) and dates (17) share the same eight bytes.
  TBytes& Dbl(int kind, double d) {
    K(kind);
    s.append(reinterpret_cast<const char*>(&d), 8);
    return *this;
  }
  // Takes the raw fields, so tests can also build bit patterns that no ordinary long double value
  // has, such as unnormals.
  TBytes& Ext(uint64_t mantissa, uint16_t signExp) { return K(5).U(mantissa, 8).U(signExp, 2); }
  TBytes& Bin(const std::string& t) { return K(10).U(t.size(), 4).Raw(t); }
  TBytes& Set(std::vector<std::string> items) {
    K(11);
    for (auto& i : items) Short(i);
    return U(0, 1);
  }
  // Structure
  TBytes& Obj(const std::string& cls, const std::string& name) { return Short(cls).Short(name); }
  TBytes& Prop(const std::string& name) { return Short(name); }
  // The same zero byte closes a list, a collection, a property list or a list of children. An
  // object therefore needs two: one after its properties and one after its children.
  TBytes& End() { return U(0, 1); }
};

// The signature and the root's names take 17 bytes (4 + 7 + 6), so the first property starts at
// offset 17. With the one-letter name "A" its value's kind byte is at 19, which the expected
// offsets below build on.
std::string Form(const std::function<void(TBytes&)>& props,
                 const std::function<void(TBytes&)>& children = {}) {
  TBytes b;
  b.Raw("TPF0").Obj("TForm1", "Form1");
  props(b);
  b.End();
  if (children) children(b);
  b.End();
  return b.s;
}

std::string Text(const std::string& binary) {
  std::string text;
  TFormFraming framing;
  TFormError error;
  // The ASSERT macros work only in functions returning void, so a failure is noted here and the
  // text is returned anyway.
  EXPECT_TRUE(FormToText(binary, text, framing, error)) << error.Where << ": " << error.What;
  return text;
}

// Converts to text and back, expecting the same bytes.
void ExpectRoundTrip(const std::string& binary, const std::string& label) {
  std::string text, back;
  TFormFraming framing;
  TFormError error;
  // A failed ASSERT leaves only this helper; the calling test goes on with its next case, which is
  // why each message carries the label.
  ASSERT_TRUE(FormToText(binary, text, framing, error))
      << label << ": offset " << error.Where << ": " << error.What;
  // The framing comes from the first conversion, so a resource header has to survive through it,
  // as the text does not show it.
  ASSERT_TRUE(FormFromText(text, framing, back, error))
      << label << ": line " << error.Where << ": " << error.What << "\n"
      << text;
  EXPECT_EQ(back, binary) << label << "\n" << text;
}

TEST(FormStream, TextOfEveryValueKindAndNesting) {
  const std::string form = Form(
      [](TBytes& b) {
        b.Prop("Left").I8(-8).Prop("Width").I16(300).Prop("Tag").I32(100000);
        b.Prop("Big").I64(int64_t{1} << 40);
        b.Prop("Caption").Str("It's\r\n\xE9");
        b.Prop("Hint").WStr(u"\u0416a");
        b.Prop("Text").Utf8("\xC3\xA9");
        b.Prop("Align").Ident("alClient").Prop("Visible").K(8).Prop("Enabled").K(9);
        b.Prop("Ratio").Ext(0xC000000000000000u, 0x3FFF);  // 1.5
        b.Prop("Scale").Single(0.25f).Prop("Exact").Dbl(21, 0.1).Prop("When").Dbl(17, 2.5);
        // Currency counts ten-thousandths, so -125000 stands for -12.5.
        b.Prop("Price").K(16).U(static_cast<uint64_t>(-125000), 8);
        b.Prop("Anchors").Set({"akLeft", "akTop"}).Prop("Empty").Set({});
        b.Prop("Popup").K(13).Prop("Value").K(0);
        // The second element is itself a list, so two zero bytes follow: one for the inner and one
        // for the outer list. In the text both closing parentheses end up behind the 1.
        b.Prop("Lines.Strings").K(1).Str("a").K(1).I8(1).End().End();
        b.Prop("Data").Bin("\x01\xAB"s);
        // The first item has no index and one property; the second has index 3 and none. The last
        // End closes the collection, not an item.
        b.Prop("Columns").K(14).K(1).Prop("Width").I8(5).End().I8(3).K(1).End().End();
      },
      [](TBytes& b) {
        // F1 is the flags prefix for inherited. The two End calls close the panel's empty
        // properties and its empty children.
        b.U(0xF1, 1).Obj("TPanel", "Panel1").End().End();
        // F6 joins the child position (2) and inline (4), so an index follows it. The frame has no
        // name, so its text shows the class alone, and the button is its child.
        b.U(0xF6, 1).I8(2).Obj("TFrame", "").End().Obj("TButton", "OK").End().End();
        // Closes the frame's children; the root's own list of children is closed by Form.
        b.End();
      });
  EXPECT_EQ(Text(form),
            "object Form1: TForm1\r\n"
            "  Left = -8\r\n"
            "  Width = 300\r\n"
            "  Tag = 100000\r\n"
            "  Big = 1099511627776\r\n"
            "  Caption = 'It''s'#13#10#233\r\n"
            "  Hint = #1046'a'\r\n"
            "  Text = UTF8String(#233)\r\n"
            "  Align = alClient\r\n"
            "  Visible = False\r\n"
            "  Enabled = True\r\n"
            "  Ratio = 1.5\r\n"
            "  Scale = 0.25s\r\n"
            "  Exact = 0.1f\r\n"
            "  When = 2.5d\r\n"
            "  Price = -12.5c\r\n"
            "  Anchors = [akLeft, akTop]\r\n"
            "  Empty = []\r\n"
            "  Popup = nil\r\n"
            "  Value = Null\r\n"
            "  Lines.Strings = (\r\n"
            "    'a'\r\n"
            "    (\r\n"
            "      1))\r\n"
            "  Data = {\r\n"
            "    01AB}\r\n"
            "  Columns = <\r\n"
            "    item\r\n"
            "      Width = 5\r\n"
            "    end\r\n"
            "    item [3]\r\n"
            "    end>\r\n"
            "  inherited Panel1: TPanel\r\n"
            "  end\r\n"
            "  inline TFrame [2]\r\n"
            "    object OK: TButton\r\n"
            "    end\r\n"
            "  end\r\n"
            "end\r\n");
  ExpectRoundTrip(form, "every kind");
}

// Values whose usual text would choose another encoding, and the edges of
// each kind: each must come back byte for byte.
TEST(FormStream, EveryEncodingComesBackExactly) {
  // Longer than the 255 bytes a short string can count, so it must be stored as a long string, and
  // its text runs over several joined lines.
  const std::string longText(300, 'x');
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const struct {
    const char* label;
    std::function<void(TBytes&)> value;
  } cases[] = {
      {"int8 edges", [](TBytes& b) { b.I8(-128).Prop("B").I8(127); }},
      {"int16 edges", [](TBytes& b) { b.I16(-32768).Prop("B").I16(128).Prop("C").I16(-129); }},
      {"int32 edges", [](TBytes& b) { b.I32(INT32_MIN).Prop("B").I32(32768); }},
      {"int64 edges", [](TBytes& b) { b.I64(INT64_MIN).Prop("B").I64(INT64_MAX); }},
      {"wider than needed", [](TBytes& b) { b.I16(5).Prop("B").I32(-1).Prop("C").I64(7); }},
      {"short, long and empty strings",
       [&](TBytes& b) { b.Str("").Prop("B").LStr(longText).Prop("C").LStr("short"); }},
      {"every byte", [&](TBytes& b) { b.LStr(allBytes).Prop("B").Str(allBytes.substr(0, 255)); }},
      {"wide strings",
       [](TBytes& b) {
         // "plain" has no unit above 255 and needs the WString cast. The surrogate pair and the
         // lone surrogate are kept as separate 16-bit units, so text that is not valid UTF-16
         // survives as well.
         b.WStr(u"plain").Prop("B").WStr(u"\xD83D\xDE00 \xD800 lone").Prop("C").WStr(u"");
       }},
      {"UTF-8 strings", [](TBytes& b) { b.Utf8("plain").Prop("B").Utf8("\xF0\x9F\x98\x80"); }},
      {"identifiers",
       [](TBytes& b) {
         // True would read back as the boolean and "two words" is not one token, so both must be
         // written inside Ident().
         b.Ident("True").Prop("B").Ident("two words").Prop("C").Ident("Form1.Button1");
         b.Prop("D").Ident("end").Prop("E").Ident("Int32");
       }},
      {"extended floats",
       [](TBytes& b) {
         // These need a long double with a 64-bit mantissa; on other machines extended floats have
         // no text and the conversion fails.
         b.Ext(0, 0).Prop("B").Ext(0, 0x8000).Prop("C").Ext(1, 0);  // 0, -0, denormal
         // The largest finite value, then 1024: the exponent field 0x4009 is 10 above the bias
         // 0x3FFF. 1024 prints without a point and needs the added ".0".
         b.Prop("D").Ext(0xFFFFFFFFFFFFFFFFu, 0x7FFE).Prop("E").Ext(0x8000000000000000u, 0x4009);
       }},
      {"single, double and date",
       [](TBytes& b) {
         // 1e-45f is rounded to the smallest single above zero, where a reader that refuses
         // denormals would fail.
         b.Single(1e-45f).Prop("B").Single(-3.4e38f).Prop("C").Dbl(21, 1e300);
         // -0.0 differs from 0.0 in its sign bit alone, and 3.0 has to stay a float in the text.
         b.Prop("D").Dbl(17, -0.0).Prop("E").Dbl(21, 5e-324).Prop("F").Dbl(21, 3.0);
       }},
      {"currencies",
       [](TBytes& b) {
         // Zero, the smallest step (0.0001) and INT64_MIN, whose text is -922337203685477.5808c
         // and whose magnitude only fits unsigned.
         b.K(16).U(0, 8).Prop("B").K(16).U(1, 8).Prop("C").K(16).U(uint64_t{1} << 63, 8);
         b.Prop("D").K(16).U(INT64_MAX, 8);
       }},
      {"long binary", [&](TBytes& b) { b.Bin(allBytes).Prop("B").Bin(""); }},
      {"lists",
       [&](TBytes& b) {
         // Property A is an empty list. The list in B holds a string of several lines, binary
         // data, an empty collection and a set, so values that add lines are tested inside
         // parentheses too.
         b.K(1).End().Prop("B").K(1).LStr(longText).Bin("\x01").K(14).End().Set({"x"}).End();
       }},
      {"collections",
       [](TBytes& b) {
         // The indexes 3 and 9 are stored wider than needed and must keep their widths, while the
         // third item has no index at all.
         b.K(14).End().Prop("B").K(14).I16(3).K(1).End().I32(9).K(1).End().K(1).End().End();
         // The four End calls close, in order, the inner item, the inner collection, the outer
         // item and the outer collection.
         b.Prop("C").K(14).K(1).Prop("Sub").K(14).K(1).Prop("X").K(9).End().End().End().End();
       }},
  };
  for (const auto& c : cases) {
    // The name A is written first, so each case begins with a bare value and adds further
    // properties itself.
    ExpectRoundTrip(Form([&](TBytes& b) { c.value(b.Prop("A")); }), c.label);
  }
  // Objects: flags, positions, empty names and deep nesting.
  ExpectRoundTrip(Form([](TBytes&) {},
                       [](TBytes& b) {
                         // F2 is a position without inherited or inline, so the object keeps the
                         // plain keyword. The index 1 in two bytes becomes [Int16(1)].
                         b.U(0xF2, 1).I16(1).Obj("TA", "A").End().End();
                         b.U(0xF3, 1).I32(70000).Obj("TB", "").End().End();
                         b.Obj("TC", "C").Prop("X").I8(1).End().End();
                         b.Obj("TD", "D").End().Obj("TE", "E").End().End().End();
                       }),
                  "objects");
  std::string deep = "TPF0";
  // Each round adds an unnamed object with no properties and leaves its children open. Depths 0 to
  // 100 make 101 objects, so as many zeros must follow to close them.
  for (int i = 0; i <= kMaxFormNesting; ++i) deep += "\x02TX\x00\x00"s;
  deep += std::string(static_cast<size_t>(kMaxFormNesting) + 1, '\0');
  ExpectRoundTrip(deep, "objects as deep as allowed");
}

TEST(FormStream, ResourceHeaderIsKeptAndFollowsTheClass) {
  const std::string stream = Form([](TBytes& b) { b.Prop("Tag").I8(1); });
  auto wrapped = [&](const std::string& name, const std::string& body) {
    TBytes h;
    // The header in order: the marker, the zero-terminated name, two bytes of flags and four bytes
    // with the size of what follows.
    h.Raw("\xFF\x0A\x00"s).Raw(name).U(0, 1).U(0x1030, 2).U(body.size(), 4).Raw(body);
    return h.s;
  };
  ExpectRoundTrip(wrapped("TFORM1", stream), "the usual name");
  // This name is not the class in capitals, so it has to come back as it was and not be derived
  // from the class.
  ExpectRoundTrip(wrapped("OTHER", stream), "a name of its own");
  // A renamed root class renames the resource that was named after it.
  std::string text, binary;
  TFormFraming framing;
  TFormError error;
  ASSERT_TRUE(FormToText(wrapped("TFORM1", stream), text, framing, error));
  // Only the class changes; the object's name Form1 stays, since the search is for the spelling
  // with the T.
  text.replace(text.find("TForm1"), 6, "TMain");
  ASSERT_TRUE(FormFromText(text, framing, binary, error));
  std::string renamed = stream;
  // The class name starts right after the four signature bytes and takes 7 bytes with its length,
  // which gives way to a length of 5 and the new name.
  renamed.replace(4, 7, "\x05TMain");
  EXPECT_EQ(binary, wrapped("TMAIN", renamed));
  // A class whose first byte would make the resource one named by number.
  EXPECT_FALSE(
      FormFromText("object \xFF"
                   "A\nend\n",
                   framing, binary, error));
}

TEST(FormStream, MalformedBinaryIsRefusedWithItsOffset) {
  // Holds a string, a list and binary data, so the cuts fall inside lengths, contents and
  // terminators alike.
  const std::string good = Form([](TBytes& b) {
    b.Prop("Caption").Str("abc").Prop("Items").K(1).I16(7).End().Prop("Data").Bin("xy");
  });
  std::string text;
  TFormFraming framing;
  TFormError error;
  // Every cut short of the whole is refused.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(FormToText(good.substr(0, n), text, framing, error)) << "cut at " << n;

  // Five lists more than the bound, all properly closed, so depth is the only fault.
  std::string deepList = Form([](TBytes& b) {
    b.Prop("X");
    for (int i = 0; i < kMaxFormNesting + 5; ++i) b.K(1);
    for (int i = 0; i < kMaxFormNesting + 5; ++i) b.End();
  });
  std::string deepObjects = "TPF0";
  // None of these objects is closed. The reader must give up at the bound, long before it meets
  // the missing ends or runs out of stack.
  for (int i = 0; i < 100000; ++i) deepObjects += "\x02TX\x00\x00"s;
  // Offsets count from the start of the whole input. In "string past the end" the kind is at 19
  // and the length at 20, so the missing text is reported at 21; a four-byte length moves that to
  // 24.
  const struct {
    const char* label;
    std::string bytes;
    size_t offset;
    const char* what;
  } cases[] = {
      {"no signature", "TPF1\x02TX\x00\x00\x00"s, 0, "signature"},
      {"string past the end", Form([](TBytes& b) { b.Prop("A").K(6).U(9, 1).Raw("ab"); }), 21,
       "ends early"},
      {"long string length", Form([](TBytes& b) { b.Prop("A").K(12).U(0xFFFFFFFF, 4); }), 24,
       "ends early"},
      {"binary length", Form([](TBytes& b) { b.Prop("A").K(10).U(0x7FFFFFFF, 4).Raw("x"); }), 24,
       "ends early"},
      {"wide string length", Form([](TBytes& b) { b.Prop("A").K(18).U(0x80000001, 4); }), 24,
       "ends early"},
      {"unknown value kind", Form([](TBytes& b) { b.Prop("A").K(22); }), 19, "unknown value kind 22"},
      {"unknown kind in a list", Form([](TBytes& b) { b.Prop("A").K(1).I8(1).K(0xFF); }), 22,
       "unknown value kind 255"},
      {"lists nested too deep", deepList, 0, "nested deeper"},
      {"objects nested too deep", deepObjects, 0, "nested deeper"},
      {"data after the end", Form([](TBytes&) {}) + "x", 19, "after"},
      {"resource size", "\xFF\x0A\x00N\x00\x30\x10\x05\x00\x00\x00TPF0\x02TX\x00\x00\x00"s, 7,
       "resource size"},
      {"resource name without end", "\xFF\x0A\x00NAME"s, 3, "no end"},
      {"NaN single", Form([](TBytes& b) { b.Prop("A").K(15).U(0x7FC00000, 4); }), 19, "float"},
      {"unnormal extended", Form([](TBytes& b) { b.Prop("A").Ext(1, 0x3FFF); }), 19, "extended"},
      {"bad UTF-8", Form([](TBytes& b) { b.Prop("A").Utf8("\xC0\xAF"); }), 24, "UTF-8"},
      {"set element", Form([](TBytes& b) { b.Prop("A").K(11).Short("a b").End(); }), 20, "set"},
      {"property named end", Form([](TBytes& b) { b.Prop("end").I8(1); }), 17, "no identifier"},
      {"class with a blank", "TPF0\x03T X\x00\x00\x00"s, 4, "class name"},
      {"empty class", "TPF0\x00\x00\x00\x00"s, 4, "class name"},
      {"empty flags", "TPF0\xF0\x02TX\x00\x00\x00"s, 4, "flags"},
      {"unknown flag", "TPF0\xF8\x02TX\x00\x00\x00"s, 4, "flags"},
      {"inherited and inline", "TPF0\xF5\x02TX\x00\x00\x00"s, 4, "flags"},
      {"position no integer", "TPF0\xF2\x06\x01x\x02TX\x00\x00\x00"s, 5, "index"},
      {"item no list", Form([](TBytes& b) { b.Prop("A").K(14).I8(1).K(6); }), 22, "no list"},
      {"item index int64", Form([](TBytes& b) { b.Prop("A").K(14).I64(1).K(1).End().End(); }), 20,
       "index"},
  };
  for (const auto& c : cases) {
    // A fresh error for each case, so the message of the case before cannot satisfy the checks.
    error = TFormError();
    EXPECT_FALSE(FormToText(c.bytes, text, framing, error)) << c.label;
    // An offset of 0 in the table means it is not checked, as for the deep inputs. For the missing
    // signature 0 is the real answer, so that case is let through by its label.
    if (c.offset || std::string(c.label) == "no signature") {
      EXPECT_EQ(error.Where, c.offset) << c.label << ": " << error.What;
    }
    EXPECT_NE(error.What.find(c.what), std::string::npos) << c.label << ": " << error.What;
  }
}

TEST(FormStream, TextThatIsNoFormNamesItsLine) {
  const struct {
    const char* text;
    size_t line;
    const char* what;
  } cases[] = {
      {"object A: TA\r\n  Left 5\r\nend\r\n", 2, "'='"},
      {"object A: TA\n  Left = Int24(5)\nend\n", 2, "Int24"},
      {"object A: TA\n  Left = Int16(100000)\nend\n", 2, "does not fit"},
      {"object A: TA\n  Left = 9223372036854775808\nend\n", 2, "64-bit"},
      {"object A: TA\n  Caption = 'open\nend\n", 2, "not closed"},
      {"object A: TA\n  Data = {\n    0A1\n  }\nend\n", 4, "odd number"},
      {"object A: TA\n  Data = {\n    0G\n  }\nend\n", 3, "'G'"},
      {"object A: TA\n  Items = (\n    Null)\nend\n", 3, "Null"},
      {"object A: TA\nend\nobject B: TB\nend\n", 3, "after"},
      {"object A: TA\n  object B: TB\n  end\n  Tag = 1\nend\n", 4, "after the object's children"},
      {"object A: TA\n  Caption = LString(#300)\nend\n", 2, "#255"},
      {"object A: TA\n  Caption = #1114112\nend\n", 2, "1114111"},
      {"object A: TA\n  Caption = UTF8String(#55296)\nend\n", 2, "no character"},
      {"object A: TA\n  Price = 1.23456c\nend\n", 2, "four decimals"},
      {"object A: TA\n  Big = 1e99999\nend\n", 2, "no number"},
      {"object A: TA\n  Scale = 1e39s\nend\n", 2, "no number"},
      {"object A: TA\n  Tag = 12ab\nend\n", 2, "runs into"},
      {"object A: TA\n  Tag = 1\n", 3, "ends before"},
      {"thing A: TA\nend\n", 1, "expected object"},
      {"object\n  end\nend\n", 2, "keyword"},
      {"object A: TA\n  Set = [a b]\nend\n", 2, "',' or ']'"},
      {"object A: TA\n  Cols = <\n    thing\n  >\nend\n", 3, "item"},
      {"object A: TA\n  Tag = ?\nend\n", 2, "'?'"},
  };
  for (const auto& c : cases) {
    std::string binary;
    TFormError error;
    EXPECT_FALSE(FormFromText(c.text, TFormFraming(), binary, error)) << c.text;
    // The text is part of the message because these cases have no label.
    EXPECT_EQ(error.Where, c.line) << c.text << error.What;
    EXPECT_NE(error.What.find(c.what), std::string::npos) << c.text << error.What;
  }
  // Nesting past the bound is refused, not followed.
  std::string deep = "object A: TA\n  X = " + std::string(100000, '(') + "\nend\n";
  std::string binary;
  TFormError error;
  EXPECT_FALSE(FormFromText(deep, TFormFraming(), binary, error));
  EXPECT_NE(error.What.find("nested deeper"), std::string::npos);
}

// Text as a person types it: other spacing and case, joined strings, hex.
TEST(FormStream, TypedTextConvertsAsWritten) {
  // Also covers tabs, two properties on one line and a last line without a line break.
  const std::string typed =
      "OBJECT Form1 : TForm1\n"
      "\tCaption = 'ab' +\n      'c'#10\n"
      "  Tag = $FF  Flag = TRUE\n"
      "  Typed = 'caf\xC3\xA9'\n"
      "end";
  std::string binary;
  TFormError error;
  ASSERT_TRUE(FormFromText(typed, TFormFraming(), binary, error)) << error.What;
  EXPECT_EQ(binary, Form([](TBytes& b) {
              // $FF is 255, one byte's worth of bits but above 127, so the narrowest signed kind
              // is the 16-bit one. The joined pieces become a single string.
              b.Prop("Caption").Str("abc\n").Prop("Tag").I16(255).Prop("Flag").K(9);
              // The text holds é as two UTF-8 bytes, which read as one character, 233. That is
              // below 256, so it is stored as the single byte E9 in a short string.
              b.Prop("Typed").Str("caf\xE9");
            }));
}

TEST(FormStream, FileNamesAndLoading) {
  for (const char* name : {"a.dfm", "/x/A.DFM", "b.~df", "B.~DF", "c.Dfm"})
    EXPECT_TRUE(IsFormFileName(name)) << name;
  for (const char* name : {"a.dfm.txt", "dfm", "a.df", "a.lfm", ".dfmx"})
    EXPECT_FALSE(IsFormFileName(name)) << name;

  const std::string binary = Form([](TBytes& b) { b.Prop("Tag").I8(1); });
  std::string data = binary, warning;
  // The name decides first: the same bytes under another extension stay binary, with no framing
  // answered.
  EXPECT_FALSE(FormBytesToText("/p/a.txt", data, warning));  // not a form file's name
  EXPECT_EQ(data, binary);
  ASSERT_TRUE(FormBytesToText("/p/a.dfm", data, warning));
  EXPECT_EQ(data, "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
  EXPECT_TRUE(warning.empty());
  // A text form stays as it is, without a warning.
  EXPECT_FALSE(FormBytesToText("/p/a.dfm", data, warning));
  EXPECT_EQ(data, "object Form1: TForm1\r\n  Tag = 1\r\nend\r\n");
  EXPECT_TRUE(warning.empty());
  // A broken one stays as its bytes and says where it broke.
  std::string broken = binary.substr(0, 21);
  data = broken;
  EXPECT_FALSE(FormBytesToText("/p/b.~DF", data, warning));
  EXPECT_EQ(data, broken);
  EXPECT_NE(warning.find("/p/b.~DF"), std::string::npos) << warning;
  EXPECT_NE(warning.find("offset 21"), std::string::npos) << warning;
}

// A form side edited in the comparison is saved in binary, or not at all.
TEST(FormStream, SavedSideIsBinaryAndABrokenTextIsNotWritten) {
  test::TempDir dir;
  const std::string path = dir.Write("f.dfm", "old");
  // Both numbers are above 127, so 16 bits is their narrowest kind and the text shows them without
  // a cast.
  auto make = [](int tag) { return Form([&](TBytes& b) { b.Prop("Tag").I16(tag); }); };
  std::string left = make(1000), right = make(2000), warning;
  auto framing = FormBytesToText(path, left, warning);
  // The framing is dereferenced for both saves below, so the test must stop here if loading
  // answered none.
  ASSERT_TRUE(framing);
  ASSERT_TRUE(FormBytesToText(path, right, warning));
  TMemoryStream l(left), r(right);
  TTextComparison cmp;
  cmp.SetLeftStream(&l);
  cmp.SetRightStream(&r);
  cmp.Compare();
  int32_t tagRow = -1;
  // The two forms differ only in the Tag line, so the last row that does not match is the one to
  // edit.
  for (int32_t i = 0; i < cmp.RowCount(); ++i)
    if (cmp.RowKind(i) != lkMatch) tagRow = i;
  ASSERT_GE(tagRow, 0);
  cmp.SetRowEdit(tagRow, leToRight);
  std::string refusal;
  ASSERT_EQ(SaveFormSide(cmp, TSide::Right, path, *framing, refusal), 0) << refusal;
  // With the left value taken over, the right side must equal the left form in binary, which shows
  // that the text was converted on saving.
  EXPECT_EQ(test::ReadFileBytes(path), make(1000));

  // The Tag line has no "=", so this text cannot become a form.
  TMemoryStream bad("object Form1: TForm1\r\n  Tag 5\r\nend\r\n"), other;
  TTextComparison cmp2;
  cmp2.SetLeftStream(&bad);
  cmp2.SetRightStream(&other);
  cmp2.Compare();
  EXPECT_EQ(SaveFormSide(cmp2, TSide::Left, path, *framing, refusal), kFormTextRefused);
  EXPECT_NE(refusal.find("line 2"), std::string::npos) << refusal;
  // The refused save must leave the bytes of the earlier successful one in the file.
  EXPECT_EQ(test::ReadFileBytes(path), make(1000));
}

}  // namespace
}  // namespace qv
