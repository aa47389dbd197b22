// Format notes: the binary object stream of a form.
//
// All numbers are little-endian. A short string is a length byte and that
// many bytes; a long string a 32-bit length and the bytes.
//
//   file     = [resource header] "TPF0" object           (nothing after it)
//   header   = FF 0A 00, name bytes, 00, 16-bit flags, 32-bit size of the
//              rest (a 16-bit resource file holding one RCDATA entry)
//   object   = [prefix] class:short name:short {property} 00 {object} 00
//   prefix   = one byte F0 | flags (1 inherited, 2 child position,
//              4 inline), with an integer value after it for the position.
//              So a class name may not be 240 bytes or longer.
//   property = name:short (never empty) value
//   value    = kind byte, then by kind:
//      0 null       -                        12 long string  32-bit n, bytes
//      1 list       values up to a 0 kind    13 nil          -
//      2 int8       1 byte signed            14 collection   items up to 00
//      3 int16      2 bytes signed           15 single       4-byte float
//      4 int32      4 bytes signed           16 currency     int64, 1/10000s
//      5 extended   10-byte x87 float        17 date         8-byte double
//      6 string     short string             18 wide string  32-bit n, n
//      7 identifier short string                             UTF-16 units
//      8 false      -                        19 int64        8 bytes signed
//      9 true       -                        20 UTF-8 string 32-bit n, bytes
//     10 binary     32-bit n, bytes          21 double       8-byte double
//     11 set        short strings up to an empty one
//   item     = [int8/int16/int32 value: its index] 01 {property} 00
//
// The text form, one property a line, two blanks deeper for each level:
//
//   object Name: TClass [position]      (inherited / inline for the flags;
//     Prop = value                       no "Name: " when the name is empty)
//     object Child: TOther
//     end
//   end
//
// Values as usually written: integers in decimal; floats with a suffix for
// their kind (none extended, s single, f double, d date, c currency);
// strings as 'quoted' runs of printable ASCII with #n for every other unit
// (a byte, a UTF-16 unit or a code point), wrapped over lines with "+";
// identifiers; False, True, nil, Null; [a, b] sets; ( ) lists with one item
// a line; < item ... end > collections; { } binary as hex lines.
//
// Every stream that converts converts back to the same bytes. Where the
// usual notation would choose another encoding than the one read, the value
// names its kind: Int16(5) Int32(5) Int64(5) for an integer stored wider than
// it needs, LString('a') for a long string that would fit a short one,
// WString('a') for a wide string of units below 256, UTF8String('a') for a
// UTF-8 string, Ident('True') for an identifier that is a keyword or no
// identifier. What has no exact text (a NaN, a float that does not print
// back to its bits, malformed UTF-8, a set element or a name that is no
// identifier, an encoding no writer makes) is refused with its offset.
#include "form/core/FormStream.h"

#include <limits>

#include "form/core/FormStreamParts.h"

namespace qv {
namespace form {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

bool IdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IdentPart(unsigned char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IdentStart(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!IdentPart(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsObjectKeyword(std::string_view s) {
  return SameNoCase(s, "object") || SameNoCase(s, "inherited") || SameNoCase(s, "inline");
}
bool IsStructureKeyword(std::string_view s) { return IsObjectKeyword(s) || SameNoCase(s, "end"); }
bool IsValueKeyword(std::string_view s) {
  return SameNoCase(s, "true") || SameNoCase(s, "false") || SameNoCase(s, "nil") ||
         SameNoCase(s, "null");
}

uint8_t IntKindFor(int64_t v) {
  if (v >= -128 && v <= 127) return vaInt8;
  if (v >= -32768 && v <= 32767) return vaInt16;
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return vaInt32;
  return vaInt64;
}

const char* IntKindName(uint8_t kind) {
  return kind == vaInt16 ? "Int16" : kind == vaInt32 ? "Int32" : kind == vaInt64 ? "Int64" : "Int8";
}

bool DecodeUtf8(std::string_view s, std::vector<uint32_t>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n;
    uint32_t cp, min;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, cp = b & 0x1Fu, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, cp = b & 0x0Fu, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, cp = b & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= static_cast<size_t>(n)) return false;
    for (int k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

}  // namespace form

using namespace form;

bool IsFormFileName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  return SameNoCase(tail, ".dfm") || SameNoCase(tail, ".~df");
}

bool LooksLikeBinaryForm(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view(kSignature, 4) ||
         bytes.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3);
}

bool FormToText(std::string_view binary, std::string& text, TFormFraming& framing, TFormError& error) {
  text.clear();
  error = TFormError();
  return StreamToText(binary, text, framing, error);
}

bool FormFromText(std::string_view text, const TFormFraming& framing, std::string& binary,
                  TFormError& error) {
  binary.clear();
  error = TFormError();
  std::string stream, rootClass;
  if (!TextToStream(text, stream, rootClass, error)) return false;
  if (framing.ResourceHeader) {
    const std::string name = framing.NameFromClass ? Upper(rootClass) : framing.ResourceName;
    // A leading FF would make it a resource named by number.
    if (!name.empty() && static_cast<unsigned char>(name[0]) == 0xFF) {
      error.Where = 1;
      error.What = "the class name cannot name the form's resource";
      return false;
    }
    binary = std::string("\xFF\x0A\x00", 3);
    binary += name;
    binary += '\0';
    binary += static_cast<char>(framing.MemoryFlags & 0xFF);
    binary += static_cast<char>(framing.MemoryFlags >> 8);
    for (int i = 0; i < 4; ++i)
      binary += static_cast<char>((static_cast<uint64_t>(stream.size()) >> (8 * i)) & 0xFF);
  }
  binary += stream;
  return true;
}

std::optional<TFormFraming> FormBytesToText(const std::string& path, std::string& data,
                                            std::string& warning) {
  warning.clear();
  if (!IsFormFileName(path) || !LooksLikeBinaryForm(data)) return std::nullopt;
  std::string text;
  TFormFraming framing;
  TFormError error;
  if (!FormToText(data, text, framing, error)) {
    warning = "The form in " + path + " cannot be read at offset " + std::to_string(error.Where) + ": " +
              error.What + "; it is shown as its bytes.";
    return std::nullopt;
  }
  data = std::move(text);
  return framing;
}

}  // namespace qv
