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
#include "text/core/FormStream.h"

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace qv {
namespace {

// Floats are copied as they lie in memory, which is the stream's order.
static_assert(std::endian::native == std::endian::little);

// The array also holds a closing NUL, so comparisons with the stream pass the length 4 explicitly,
// while appending it as a C string stops before that NUL.
constexpr char kSignature[] = "TPF0";
// Written after each line of the text form. Reading is looser: SkipBlanks treats the carriage
// return as a blank and counts lines by the line feed, so text with bare line feeds reads the
// same.
constexpr const char* kEol = "\r\n";

// These values are the kind bytes of the stream itself, so none can be renumbered. Code also
// relies on their order: vaInt8 to vaInt32 are contiguous, which IndexValue uses as a range check,
// and vaInt64 is above them, so IntValue can compare kinds to see which is wider.
enum : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

// The low bits of an object's prefix byte. For example F3 is F0 with ffInherited and ffChildPos,
// which the text shows as "inherited Name: TClass [2]" when the position is 2.
enum : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Folds ASCII letters only and ignores the program's locale. Bytes from 0x80 up pass unchanged, so
// names with other letters must match byte for byte.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// ASCII only, like Lower. It must give the same result in both directions: the reader compares the
// resource name with it and FormFromText rebuilds the name from it.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Any byte from 0x80 up counts as a letter, so a UTF-8 or single-byte encoded name stays one token
// without its encoding being known.
bool IdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
// The dot is allowed after the first character, so a qualified name such as Form1.Button1 is one
// token. It also makes NumberToken refuse "5.", since the dot left over looks like part of a name.
bool IdentPart(unsigned char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// What the text's identifier token reads back as exactly.
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IdentStart(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!IdentPart(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsObjectKeyword(std::string_view s) {
  return SameNoCase(s, "object") || SameNoCase(s, "inherited") || SameNoCase(s, "inline");
}
// These words steer the text parser inside an object: they start a child or end the body. A
// property, object or class with such a name could not be told from them, so both directions
// refuse it.
bool IsStructureKeyword(std::string_view s) { return IsObjectKeyword(s) || SameNoCase(s, "end"); }
// An identifier value spelled like one of these would read back as a different kind, so the binary
// reader writes it in the form Ident('True') instead.
bool IsValueKeyword(std::string_view s) {
  return SameNoCase(s, "true") || SameNoCase(s, "false") || SameNoCase(s, "nil") ||
         SameNoCase(s, "null");
}

// The narrowest integer kind that holds v: the one a writer chooses.
uint8_t IntKindFor(int64_t v) {
  if (v >= -128 && v <= 127) return vaInt8;
  if (v >= -32768 && v <= 32767) return vaInt16;
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return vaInt32;
  return vaInt64;
}

// Names used both to write a kind and to recognize it in text. Any kind other than the three wider
// ones yields "Int8", so callers pass integer kinds only.
const char* IntKindName(uint8_t kind) {
  return kind == vaInt16 ? "Int16" : kind == vaInt32 ? "Int32" : kind == vaInt64 ? "Int64" : "Int8";
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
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
      // A stray continuation byte (80 to BF) or a lead byte from F8 up cannot start a sequence.
      return false;
    }
    // The sequence takes n + 1 bytes, so having only n or fewer left means it is cut off. Checking
    // before the loop keeps the reads below inside the view.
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

// The inverse of DecodeUtf8 for one code point: 0x20AC becomes E2 82 AC. It does not check its
// input; PutString rejects surrogates first, and StringToken limits codes to 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads a whole number text. The C library reads extended floats, since the
// standard reader refuses the denormal ones; its locale is "C" whatever the
// program's is.
template <class F>
bool ParseFloat(const char* b, const char* e, F& v) {
  if constexpr (std::is_same_v<F, long double>) {
    // Created once and kept for the life of the program, since each call needs the same locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtold_l needs a terminated string, which the given range does not promise.
    const std::string s(b, e);
    char* end = nullptr;
    errno = 0;
    v = strtold_l(s.c_str(), &end, c);
    if (s.empty() || end != s.c_str() + s.size()) return false;
    // ERANGE is also reported for denormal results, which are valid here. Only overflow to
    // infinity and underflow to zero count as failures.
    return !(errno == ERANGE && (std::isinf(v) || v == 0));
  } else {
    const auto r = std::from_chars(b, e, v);
    // Success requires that the whole range was consumed, so trailing characters make the number
    // invalid rather than being ignored.
    return r.ec == std::errc() && r.ptr == e;
  }
}

// Text of a finite float that reads back to the same bits, else empty.
template <class F>
std::string FloatText(F v) {
  char buf[80];
  // Without a precision, to_chars gives the shortest text that reads back to the same value, such
  // as 0.1 rather than a long run of digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  // An extended float has no suffix, so 1 written as "1" would read back as an integer; "1.0"
  // keeps it a float. An infinity or NaN becomes "inf.0" or "nan.0", which the parse below does
  // not consume fully, so it ends as an empty result.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  F back{};
  if (!ParseFloat(s.data(), s.data() + s.size(), back)) return {};
  // An extended float's bits are its first 10 bytes, the rest padding.
  constexpr size_t bits = std::is_same_v<F, long double> ? 10 : sizeof(F);
  // Compares bits rather than values, because == would accept a negative zero in place of a
  // positive one.
  if (std::memcmp(&back, &v, bits) != 0) return {};
  return s;
}

#if LDBL_MANT_DIG == 64
constexpr bool kHaveExtended = true;
#else
constexpr bool kHaveExtended = false;
#endif

// The 10 bytes of an x87 extended float, as this machine's long double.
std::string ExtendedText(const unsigned char* b) {
  if constexpr (!kHaveExtended) {
    return {};
  } else {
    // An exponent field of all ones marks infinities and NaNs. The mask drops the sign, which is
    // the top bit of byte 9.
    if (((b[8] | (b[9] << 8)) & 0x7FFF) == 0x7FFF) return {};  // infinities, NaNs
    long double v;
    // The long double may be larger than its 10 significant bytes, so the padding is cleared
    // before they are copied in.
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, b, 10);
    // Unnormals and pseudo-denormals print as a value whose bits differ.
    return FloatText(v);
  }
}

// Works on the integer count of ten-thousandths, so no rounding can occur. For -12345, m is 12345,
// giving "-1.2345c"; 15000 gives "1.5c" and 0 gives "0.0c", since at least one decimal is kept.
std::string CurrencyText(int64_t v) {
  const bool neg = v < 0;
  // Negating as unsigned also works for the smallest int64, whose magnitude does not fit a signed
  // 64-bit number.
  const uint64_t m = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string frac = std::to_string(m % 10000);
  // Restores leading zeros: 10005 has the remainder 5, which must become "0005" to give "1.0005c"
  // and not "1.5c".
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  return (neg ? "-" : "") + std::to_string(m / 10000) + "." + frac + "c";
}

// The text of a string's units: printable ASCII quoted, the rest as #n,
// broken into lines of about 64 characters.
std::vector<std::string> StringPieces(const std::vector<uint32_t>& units) {
  std::vector<std::string> lines;
  std::string cur;
  bool quoted = false;
  for (uint32_t u : units) {
    const bool printable = u >= 32 && u <= 126;
    const std::string piece =
        printable ? (u == '\'' ? std::string("''") : std::string(1, static_cast<char>(u)))
                  : "#" + std::to_string(u);
    // The 2 leaves room for a quote to be opened or closed before the piece and one to close the
    // line. A line therefore stays within 64 characters, and a piece such as #8364 or a doubled
    // quote is never split.
    if (!cur.empty() && cur.size() + piece.size() + 2 > 64) {
      if (quoted) cur += '\'';
      lines.push_back(std::move(cur));
      cur.clear();
      quoted = false;
    }
    if (printable != quoted) {
      cur += '\'';
      quoted = printable;
    }
    cur += piece;
  }
  if (quoted) cur += '\'';
  // An empty string still needs a token, so it becomes a pair of quotes. The result thus has at
  // least one line.
  if (cur.empty()) cur = "''";
  lines.push_back(std::move(cur));
  return lines;
}

// ---------------------------------------------------------------- binary to text

class TBinaryReader {
 public:
  // Holds a view of the input and references to the caller's text and error, all of which must
  // outlive the reader.
  TBinaryReader(std::string_view in, std::string& out, TFormError& error)
      : in_(in), out_(out), error_(error) {}

  // Reads the optional header, then the signature and the root object, and demands that nothing
  // remains. framing is reset first, so it carries nothing over from an earlier call; on failure
  // it may be partly filled.
  bool Run(TFormFraming& framing) {
    framing = TFormFraming();
    if (in_.size() >= 3 && static_cast<unsigned char>(in_[0]) == 0xFF && in_[1] == 0x0A && in_[2] == 0) {
      pos_ = 3;
      if (!Need(1)) return false;
      if (static_cast<unsigned char>(in_[pos_]) == 0xFF)
        return Fail(pos_, "the resource is named by number, which form files never are");
      const size_t zero = in_.find('\0', pos_);
      if (zero == std::string_view::npos) return Fail(pos_, "the resource name has no end");
      framing.ResourceHeader = true;
      framing.ResourceName = std::string(in_.substr(pos_, zero - pos_));
      pos_ = zero + 1;
      uint64_t flags = 0, size = 0;
      if (!Unsigned(2, flags)) return false;
      framing.MemoryFlags = static_cast<uint16_t>(flags);
      // Remembered so that an error about the size points at the size field and not behind it.
      const size_t sizeAt = pos_;
      if (!Unsigned(4, size)) return false;
      // The size must match exactly, because FormFromText computes it from the stream it writes. A
      // different value could not be reproduced.
      if (size != in_.size() - pos_)
        return Fail(sizeAt, "the resource size " + std::to_string(size) + " is not the " +
                                std::to_string(in_.size() - pos_) + " bytes that follow");
    }
    if (in_.substr(pos_, 4) != std::string_view(kSignature, 4))
      return Fail(pos_, "no form signature (TPF0)");
    pos_ += 4;
    std::string rootClass;
    if (!Object(0, 0, &rootClass)) return false;
    if (pos_ != in_.size()) return Fail(pos_, "data after the form's last end");
    // Records whether the name merely follows the class, as TFORM1 does for TForm1. FormFromText
    // then derives it from the class in the text, so renaming the class there renames the resource
    // too; otherwise the stored name is kept.
    framing.NameFromClass = framing.ResourceHeader && framing.ResourceName == Upper(rootClass);
    return true;
  }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  std::string& out_;
  TFormError& error_;

  bool Fail(size_t at, std::string what) {
    error_.Where = at;
    error_.What = std::move(what);
    return false;
  }
  // Compares with what is left instead of adding to pos_, so a huge length from the stream cannot
  // overflow. This relies on pos_ never passing the end, which holds because it advances only over
  // bytes known to be there.
  bool Need(uint64_t n) {
    if (in_.size() - pos_ >= n) return true;
    return Fail(pos_, "the data ends early");
  }
  bool Byte(uint8_t& b) {
    if (!Need(1)) return false;
    b = static_cast<uint8_t>(in_[pos_++]);
    return true;
  }
  // Returns 0 at the end of the data, which equals a list terminator. Loops that stop at a zero
  // byte therefore call Need(1) first, or cut-off data would look properly ended.
  uint8_t Peek() const { return pos_ < in_.size() ? static_cast<uint8_t>(in_[pos_]) : 0; }
  bool AtEnd() const { return pos_ >= in_.size(); }
  // Goes from the highest byte down, so the lowest lands last. The bytes E8 03 give 3, then 3 *
  // 256 + 232 = 1000.
  bool Unsigned(int bytes, uint64_t& v) {
    if (!Need(static_cast<uint64_t>(bytes))) return false;
    v = 0;
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(in_[pos_ + static_cast<size_t>(i)]);
    pos_ += static_cast<size_t>(bytes);
    return true;
  }
  bool Signed(int bytes, int64_t& v) {
    uint64_t u;
    if (!Unsigned(bytes, u)) return false;
    // Extends the sign: the single byte FE is 254 with its top bit set, so all higher bits are
    // filled and the result is -2. Eight bytes need no filling, and shifting by 64 would be
    // undefined.
    if (bytes < 8 && (u >> (bytes * 8 - 1)) != 0) u |= ~uint64_t{0} << (bytes * 8);
    v = static_cast<int64_t>(u);
    return true;
  }
  // The result is a view into the input, not a copy. The length is checked before pos_ moves.
  bool Bytes(uint64_t n, std::string_view& s) {
    if (!Need(n)) return false;
    s = in_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool Short(std::string_view& s) {
    uint8_t n;
    return Byte(n) && Bytes(n, s);
  }
  // A name the text writes as an identifier token.
  bool Name(std::string_view& s, const char* what, bool mayBeEmpty) {
    const size_t at = pos_;
    if (!Short(s)) return false;
    if (s.empty() && mayBeEmpty) return true;
    if (!IsIdentifier(s) || IsStructureKeyword(s))
      return Fail(at, std::string(what) + " \"" + std::string(s) + "\" is no identifier");
    return true;
  }
  void Indent(int n) { out_.append(static_cast<size_t>(n), ' '); }
  // Objects, values and collection items recurse, so the depth found in the data would otherwise
  // decide how much stack is used. TTextReader::Deep applies the same limit.
  bool Deep(int depth) {
    return depth > kMaxFormNesting
               ? Fail(pos_, "nested deeper than " + std::to_string(kMaxFormNesting) + " levels")
               : true;
  }

  // An integer value that must be one of the three narrower kinds.
  bool IndexValue(std::string& text) {
    const size_t at = pos_;
    uint8_t kind;
    if (!Byte(kind)) return false;
    // Int64 is excluded as well as non-integers: Position in the text reader accepts nothing wider
    // than Int32, so such an index could not be written back.
    if (kind < vaInt8 || kind > vaInt32) return Fail(at, "the index is no integer");
    int64_t v;
    if (!Signed(kind == vaInt8 ? 1 : kind == vaInt16 ? 2 : 4, v)) return false;
    text = std::to_string(v);
    if (IntKindFor(v) != kind) text = std::string(IntKindName(kind)) + "(" + text + ")";
    return true;
  }

  // Writes the header line, the properties, then the children by recursion, and the closing end.
  // Only the root call passes rootClass, as the framing needs just that class.
  bool Object(int depth, int indent, std::string* rootClass) {
    if (!Deep(depth)) return false;
    const size_t at = pos_;
    uint8_t flags = 0;
    std::string position;
    if (!Need(1)) return false;
    if ((Peek() & 0xF0) == 0xF0) {
      flags = static_cast<uint8_t>(Peek() & 0x0F);
      ++pos_;
      // Refuses prefixes that the text could not give back. A bare F0 would look like no prefix at
      // all and be lost, and the text has a single leading word, so inherited and inline cannot
      // both be shown.
      if (flags == 0 || (flags & ~(ffInherited | ffChildPos | ffInline)) != 0 ||
          ((flags & ffInherited) && (flags & ffInline)))
        return Fail(at, "object flags " + std::to_string(flags) + " have no text");
      // The position comes before the names in the stream but after them in the text, so its text
      // is held until the header line is written.
      if ((flags & ffChildPos) && !IndexValue(position)) return false;
    }
    std::string_view cls, name;
    if (!Name(cls, "the class name", false) || !Name(name, "the object name", true)) return false;
    if (rootClass) *rootClass = std::string(cls);
    Indent(indent);
    out_ += flags & ffInline ? "inline " : flags & ffInherited ? "inherited " : "object ";
    if (!name.empty()) {
      out_ += name;
      out_ += ": ";
    }
    out_ += cls;
    if (flags & ffChildPos) out_ += " [" + position + "]";
    out_ += kEol;
    if (!Properties(depth, indent + 2)) return false;
    for (;;) {
      if (!Need(1)) return false;
      // A child begins with a prefix or the length of a class name, which is never empty, so a
      // zero byte can only end the children.
      if (Peek() == 0) break;
      if (!Object(depth + 1, indent + 2, nullptr)) return false;
    }
    ++pos_;
    Indent(indent);
    out_ += "end";
    out_ += kEol;
    return true;
  }

  // Properties up to the empty name, one line each.
  bool Properties(int depth, int indent) {
    for (;;) {
      if (!Need(1)) return false;
      // An empty name ends the properties. The byte is consumed here, so the caller continues
      // right behind it.
      if (Peek() == 0) {
        ++pos_;
        return true;
      }
      std::string_view name;
      if (!Name(name, "the property name", false)) return false;
      Indent(indent);
      out_ += name;
      out_ += " = ";
      if (!Value(depth + 1, indent, false)) return false;
      // Value leaves its last line open, so the line end is added here, once for each property.
      out_ += kEol;
    }
  }

  // Writes units as one string, inside "cast(...)" when a cast is given. ownLine is true for a
  // list item, which already starts on a line of its own; a property value follows "Name = "
  // instead, and that changes where a wrapped string is placed.
  void StringValue(const std::vector<uint32_t>& units, const char* cast, int indent, bool ownLine) {
    const std::vector<std::string> lines = StringPieces(units);
    if (cast) {
      out_ += cast;
      out_ += '(';
    }
    if (lines.size() == 1) {
      out_ += lines[0];
    } else {
      const int at = ownLine ? indent : indent + 2;
      // A wrapped property string without a cast starts on the next line, so that its pieces
      // align. Properties has just written " = ", which is why the last character can be dropped.
      // With a cast, the first piece stays behind the parenthesis.
      if (!ownLine && !cast) {
        out_.pop_back();  // the blank after "="
        out_ += kEol;
        Indent(at);
      }
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
          out_ += " +";
          out_ += kEol;
          Indent(at);
        }
        out_ += lines[i];
      }
    }
    if (cast) out_ += ')';
  }

  // One value after its kind byte; the text goes on the current line and
  // may add lines of its own, but never ends one.
  bool Value(int depth, int indent, bool ownLine) {
    if (!Deep(depth)) return false;
    // Points at the kind byte, so most errors about the value name the place where it starts
    // rather than where reading stopped.
    const size_t at = pos_;
    uint8_t kind;
    if (!Byte(kind)) return false;
    switch (kind) {
      case vaNull: out_ += "Null"; return true;
      case vaNil: out_ += "nil"; return true;
      case vaFalse: out_ += "False"; return true;
      case vaTrue: out_ += "True"; return true;
      case vaList: {
        out_ += '(';
        for (;;) {
          if (!Need(1)) return false;
          // The end marker is the same byte as the kind of Null, so a list cannot hold a Null. The
          // text parser refuses one there for that reason.
          if (Peek() == vaNull) break;
          out_ += kEol;
          // Each item begins its own line and none ends one, so the closing parenthesis follows
          // directly after the last item, and an empty list is "()".
          Indent(indent + 2);
          if (!Value(depth + 1, indent + 2, true)) return false;
        }
        ++pos_;
        out_ += ')';
        return true;
      }
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64: {
        int64_t v;
        if (!Signed(kind == vaInt8 ? 1 : kind == vaInt16 ? 2 : kind == vaInt32 ? 4 : 8, v)) return false;
        // An int16 holding 300 is written as plain 300, since the parser would choose int16 again.
        // An int32 holding 5 needs Int32(5), or it would come back as an int8.
        if (IntKindFor(v) == kind) out_ += std::to_string(v);
        else out_ += std::string(IntKindName(kind)) + "(" + std::to_string(v) + ")";
        return true;
      }
      case vaExtended: {
        std::string_view b;
        if (!Bytes(10, b)) return false;
        const std::string s = ExtendedText(reinterpret_cast<const unsigned char*>(b.data()));
        // Includes finite values whose bit pattern does not survive printing and, where long
        // double is not the x87 format, any extended float.
        if (s.empty()) return Fail(at, "an extended float with no exact text");
        out_ += s;
        return true;
      }
      case vaSingle:
      case vaDouble:
      case vaDate: {
        std::string_view b;
        std::string s;
        if (kind == vaSingle) {
          if (!Bytes(4, b)) return false;
          float f;
          // Copied bytewise because the view into the stream need not be aligned for a float.
          std::memcpy(&f, b.data(), 4);
          s = FloatText(f);
        } else {
          if (!Bytes(8, b)) return false;
          double d;
          std::memcpy(&d, b.data(), 8);
          s = FloatText(d);
        }
        if (s.empty()) return Fail(at, "a float with no exact text");
        out_ += s;
        // The suffix alone keeps the kinds apart: a double and a date have the same 8 bytes, and
        // 1.5 becomes "1.5f" or "1.5d".
        out_ += kind == vaSingle ? 's' : kind == vaDouble ? 'f' : 'd';
        return true;
      }
      case vaCurrency: {
        int64_t v;
        if (!Signed(8, v)) return false;
        out_ += CurrencyText(v);
        return true;
      }
      case vaString:
      case vaLString: {
        std::string_view s;
        uint64_t n;
        if (kind == vaString ? !Short(s) : !(Unsigned(4, n) && Bytes(n, s))) return false;
        std::vector<uint32_t> units(s.begin(), s.end());
        // char may be signed, in which case the byte E9 was widened to FFFFFFE9. The mask restores
        // 233, one unit per byte; no character encoding is assumed.
        for (uint32_t& u : units) u &= 0xFF;
        // Text of up to 255 bytes goes back as a short string by default, so a long string of that
        // size needs the cast. From 256 bytes on, the parser picks the long kind by itself.
        StringValue(units, kind == vaLString && s.size() <= 255 ? "LString" : nullptr, indent, ownLine);
        return true;
      }
      case vaWString: {
        uint64_t n;
        std::string_view s;
        // n is at most 32 bits in a 64-bit variable, so doubling it cannot overflow. Bytes
        // confirms that the data exists before the vector of that size is allocated.
        if (!Unsigned(4, n) || !Bytes(n * 2, s)) return false;
        std::vector<uint32_t> units(static_cast<size_t>(n));
        // Stays true for an empty string, which is therefore written as WString(''). With any unit
        // above 255 the parser chooses the wide kind without help.
        bool narrow = true;
        for (size_t i = 0; i < units.size(); ++i) {
          // Units are kept as they are, with surrogate pairs not combined: D83D DE00 becomes
          // #55357#56832. PutString writes each of them back as one unit, so even an unpaired
          // surrogate survives.
          units[i] = static_cast<unsigned char>(s[2 * i]) |
                     static_cast<uint32_t>(static_cast<unsigned char>(s[2 * i + 1])) << 8;
          narrow = narrow && units[i] <= 255;
        }
        StringValue(units, narrow ? "WString" : nullptr, indent, ownLine);
        return true;
      }
      case vaUTF8String: {
        uint64_t n;
        std::string_view s;
        if (!Unsigned(4, n)) return false;
        // Taken after the length, so the error about malformed text names the first byte of the
        // string itself.
        const size_t textAt = pos_;
        if (!Bytes(n, s)) return false;
        std::vector<uint32_t> units;
        if (!DecodeUtf8(s, units)) return Fail(textAt, "a UTF-8 string that is not valid UTF-8");
        // Always cast, since plain text would come back as a byte string or a wide one.
        StringValue(units, "UTF8String", indent, ownLine);
        return true;
      }
      case vaIdent: {
        std::string_view s;
        if (!Short(s)) return false;
        // Words such as end or object may stand bare here, because after "=" or in a list the
        // parser takes them as ordinary identifiers. Only the value keywords would change their
        // meaning.
        if (IsIdentifier(s) && !IsValueKeyword(s)) {
          out_ += s;
        } else {
          std::vector<uint32_t> units(s.begin(), s.end());
          for (uint32_t& u : units) u &= 0xFF;
          StringValue(units, "Ident", indent, ownLine);
        }
        return true;
      }
      case vaSet: {
        out_ += '[';
        bool first = true;
        for (;;) {
          const size_t elemAt = pos_;
          std::string_view s;
          if (!Short(s)) return false;
          if (s.empty()) break;
          // Keywords are fine as elements, since the parser takes any identifier token between the
          // brackets. Elements have no quoted notation, so anything else is refused.
          if (!IsIdentifier(s))
            return Fail(elemAt, "the set element \"" + std::string(s) + "\" is no identifier");
          if (!first) out_ += ", ";
          out_ += s;
          first = false;
        }
        out_ += ']';
        return true;
      }
      case vaBinary: {
        uint64_t n;
        std::string_view s;
        if (!Unsigned(4, n) || !Bytes(n, s)) return false;
        static const char hex[] = "0123456789ABCDEF";
        out_ += '{';
        for (size_t i = 0; i < s.size(); ++i) {
          // Starts a new line before every 32 bytes, so empty data stays "{}" and the closing
          // brace follows the last digit.
          if (i % 32 == 0) {
            out_ += kEol;
            Indent(indent + 2);
          }
          const auto c = static_cast<unsigned char>(s[i]);
          out_ += hex[c >> 4];
          out_ += hex[c & 15];
        }
        out_ += '}';
        return true;
      }
      case vaCollection: {
        out_ += '<';
        for (;;) {
          if (!Need(1)) return false;
          if (Peek() == 0) break;
          // Items call Properties directly and not Value, so an item without properties would
          // otherwise never have its depth checked.
          if (!Deep(depth + 1)) return false;
          std::string index;
          // The item's own list marker means that there is no index; any other byte must be the
          // kind of an integer. An index is written even when it matches the item's place, because
          // its presence is part of the stream.
          if (Peek() != vaList && !IndexValue(index)) return false;
          const size_t itemAt = pos_;
          uint8_t list;
          if (!Byte(list)) return false;
          if (list != vaList) return Fail(itemAt, "a collection item that is no list");
          out_ += kEol;
          Indent(indent + 2);
          out_ += "item";
          if (!index.empty()) out_ += " [" + index + "]";
          out_ += kEol;
          if (!Properties(depth + 1, indent + 4)) return false;
          Indent(indent + 2);
          // Leaves the line open. The next item starts with its own line end, and ">" follows the
          // last "end" directly.
          out_ += "end";
        }
        ++pos_;
        out_ += '>';
        return true;
      }
      default: return Fail(at, "unknown value kind " + std::to_string(kind));
    }
  }
};

// ---------------------------------------------------------------- text to binary

struct TToken {
  enum Kind { End, Ident, Number, String, Punct } kind = End;
  std::string text;             // identifier, number or punctuation
  std::vector<uint32_t> units;  // a string's units
  bool cast = false;            // an identifier with "(" right after it
  // The line on which the token starts; Fail reports it.
  int line = 1;
};

// A recursive parser with one token of lookahead. Its parse methods generally start with tok_ on
// their first token and, when they succeed, leave it on the first token after them. Bytes are
// appended to out_ as soon as they are known, so after a failure out_ holds a partial stream that
// must not be used.
class TTextReader {
 public:
  TTextReader(std::string_view in, std::string& out, TFormError& error)
      : in_(in), out_(out), error_(error) {
    // An editor may put a UTF-8 byte order mark at the start. Its bytes would otherwise count as
    // letters and become part of the first word.
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  bool Run(std::string& rootClass) {
    out_ += kSignature;
    // Loads the first token, which Object expects to find in tok_.
    if (!Next()) return false;
    if (!Object(0, &rootClass)) return false;
    if (tok_.kind != TToken::End) return Fail("text after the form's last end");
    return true;
  }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string& out_;
  TFormError& error_;
  TToken tok_;

  bool Fail(const std::string& what) { return FailAt(tok_.line, what); }
  // Where is a line number here, not an offset as in the binary reader. Only the first error is
  // kept, so a later one cannot replace the original cause.
  bool FailAt(int line, const std::string& what) {
    if (error_.What.empty()) {
      error_.Where = static_cast<size_t>(line);
      error_.What = what;
    }
    return false;
  }
  // The only place that counts lines. That is enough because no token contains a line end: strings
  // must close on their line, and Binary skips its line ends through here.
  void SkipBlanks() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '\n') ++line_;
      else if (c != ' ' && c != '\t' && c != '\r' && c != '\f') break;
      ++pos_;
    }
  }
  // Gives NUL past the end, so the scanners can look one or two characters ahead without checking
  // the length each time.
  char At(size_t i) const { return i < in_.size() ? in_[i] : '\0'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool HexDigit(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Reads the next token into tok_.
  bool Next() {
    SkipBlanks();
    // The old token is discarded, so callers copy the text or units they still need before calling
    // Next.
    tok_ = TToken();
    tok_.line = line_;
    if (pos_ >= in_.size()) return true;
    const char c = in_[pos_];
    if (IdentStart(static_cast<unsigned char>(c))) {
      const size_t start = pos_;
      while (pos_ < in_.size() && IdentPart(static_cast<unsigned char>(in_[pos_]))) ++pos_;
      tok_.kind = TToken::Ident;
      tok_.text = std::string(in_.substr(start, pos_ - start));
      // The parenthesis must touch the word. In a list, an identifier followed by a nested list on
      // the next line therefore stays two items and is not read as a cast.
      tok_.cast = At(pos_) == '(';
      return true;
    }
    // Tested before punctuation, so "+5" and "-5" are numbers, while a "+" followed by a blank, a
    // line end or a quote stays the sign that joins strings.
    if (Digit(c) || c == '$' || ((c == '-' || c == '+') && (Digit(At(pos_ + 1)) || At(pos_ + 1) == '$')))
      return NumberToken();
    if (c == '\'' || c == '#') return StringToken();
    if (std::strchr("=:[](),<>{}+", c)) {
      tok_.kind = TToken::Punct;
      tok_.text = std::string(1, c);
      ++pos_;
      return true;
    }
    return Fail("unexpected character '" + std::string(1, c) + "'");
  }

  // Scans only the extent of the number; its value and kind are decided later from the text. A dot
  // or an exponent is taken only when a digit follows, and hex numbers take no suffix, since c, d
  // and f are digits there.
  bool NumberToken() {
    const size_t start = pos_;
    if (At(pos_) == '-' || At(pos_) == '+') ++pos_;
    if (At(pos_) == '$') {
      ++pos_;
      while (HexDigit(At(pos_))) ++pos_;
    } else {
      while (Digit(At(pos_))) ++pos_;
      if (At(pos_) == '.' && Digit(At(pos_ + 1))) {
        ++pos_;
        while (Digit(At(pos_))) ++pos_;
      }
      if ((At(pos_) == 'e' || At(pos_) == 'E') &&
          (Digit(At(pos_ + 1)) ||
           ((At(pos_ + 1) == '-' || At(pos_ + 1) == '+') && Digit(At(pos_ + 2))))) {
        // Steps over the "e" and the sign or first digit after it, both already checked.
        pos_ += 2;
        while (Digit(At(pos_))) ++pos_;
      }
      // strchr also finds the terminating NUL, hence the separate test for the end of the text. A
      // letter followed by more name characters is no suffix, so "5store" fails below.
      if (std::strchr("sScCdDfF", At(pos_)) && At(pos_) != '\0' &&
          !IdentPart(static_cast<unsigned char>(At(pos_ + 1))))
        ++pos_;
    }
    // Refuses something like "12abc" as a whole; otherwise it would split silently into a number
    // and an identifier.
    if (IdentPart(static_cast<unsigned char>(At(pos_))))
      return Fail("a number runs into \"" + std::string(1, At(pos_)) + "\"");
    tok_.kind = TToken::Number;
    tok_.text = std::string(in_.substr(start, pos_ - start));
    return true;
  }

  // Quoted runs and #n units side by side make one string token.
  bool StringToken() {
    tok_.kind = TToken::String;
    while (At(pos_) == '\'' || At(pos_) == '#') {
      if (At(pos_) == '#') {
        ++pos_;
        uint64_t v = 0;
        const bool hex = At(pos_) == '$';
        if (hex) ++pos_;
        const size_t start = pos_;
        while (hex ? HexDigit(At(pos_)) : Digit(At(pos_))) {
          const char d = At(pos_++);
          // Setting bit 0x20 turns an upper case hex letter into lower case, so both "B" and "b"
          // give 11.
          v = v * (hex ? 16 : 10) + static_cast<uint64_t>(Digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
          // Checked after each digit, so v stays small and cannot overflow however many digits
          // follow.
          if (v > 0x10FFFF) return Fail("a character code past 1114111");
        }
        if (pos_ == start) return Fail("# without a character code");
        tok_.units.push_back(static_cast<uint32_t>(v));
        continue;
      }
      ++pos_;
      for (;;) {
        if (pos_ >= in_.size() || in_[pos_] == '\n' || in_[pos_] == '\r')
          return Fail("a string that is not closed on its line");
        if (in_[pos_] == '\'') {
          // Two quotes in a row stand for one quote in the string; a single one closes the run.
          if (At(pos_ + 1) != '\'') break;
          pos_ += 2;
          tok_.units.push_back('\'');
          continue;
        }
        // Typed characters are UTF-8; a byte that is not counts as itself.
        const auto b = static_cast<unsigned char>(in_[pos_]);
        // A length guessed from the lead byte alone. DecodeUtf8 makes the real check, so it does
        // not matter that an invalid byte gets 4.
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        std::vector<uint32_t> cp;
        // The bytes C3 A9 become the one unit 233. A lone E9 that starts no valid sequence also
        // becomes 233, and then only that byte is consumed.
        if (b >= 0x80 && pos_ + len <= in_.size() && DecodeUtf8(in_.substr(pos_, len), cp) &&
            cp.size() == 1) {
          tok_.units.push_back(cp[0]);
        } else {
          tok_.units.push_back(b);
          len = 1;
        }
        pos_ += len;
      }
      ++pos_;
    }
    return true;
  }

  bool IsPunct(const char* p) const { return tok_.kind == TToken::Punct && tok_.text == p; }
  bool IsWord(const char* w) const { return tok_.kind == TToken::Ident && SameNoCase(tok_.text, w); }
  // Checks the current token and moves past it. `after` completes the message with the place where
  // the token was expected.
  bool Expect(const char* p, const char* after) {
    if (!IsPunct(p)) return Fail(std::string("expected '") + p + "' " + after);
    return Next();
  }
  bool Deep(int depth) {
    return depth > kMaxFormNesting
               ? Fail("nested deeper than " + std::to_string(kMaxFormNesting) + " levels")
               : true;
  }

  // Lowest byte first. Negative values arrive in two's complement, so -2 written in two bytes
  // gives FE FF.
  void PutUnsigned(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  bool PutShort(std::string_view s, const char* what) {
    if (s.size() > 255) return Fail(std::string(what) + " is longer than 255 bytes");
    out_ += static_cast<char>(s.size());
    out_ += s;
    return true;
  }
  void PutInt(int64_t v, uint8_t kind) {
    out_ += static_cast<char>(kind);
    PutUnsigned(static_cast<uint64_t>(v), kind == vaInt8    ? 1
                                          : kind == vaInt16 ? 2
                                          : kind == vaInt32 ? 4
                                                            : 8);
  }

  // Reads the magnitude without its sign, then checks it against the limit for that sign. This
  // admits -9223372036854775808, whose magnitude is one more than the largest positive value. Hex
  // follows the same limits, so $FFFFFFFFFFFFFFFF is refused and not taken as -1.
  bool ParseInteger(int64_t& v) {
    std::string_view t = tok_.text;
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      neg = t[0] == '-';
      t.remove_prefix(1);
    }
    uint64_t m = 0;
    const bool hex = !t.empty() && t[0] == '$';
    if (hex) t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), m, hex ? 16 : 10);
    const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || m > limit)
      return Fail("\"" + tok_.text + "\" is no 64-bit integer");
    v = neg ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
  }

  // An integer, or one whose kind is named ("Int32(5)"), of at most `widest`.
  bool IntValue(uint8_t widest) {
    uint8_t kind = 0;
    const bool cast = tok_.kind == TToken::Ident && tok_.cast;
    if (cast) {
      for (uint8_t k : {vaInt8, vaInt16, vaInt32, vaInt64})
        if (SameNoCase(tok_.text, IntKindName(k))) kind = k;
      if (!kind) return Fail("no value kind is named " + tok_.text);
      if (!Next() || !Next()) return false;  // the name and "("
    }
    if (tok_.kind != TToken::Number) return Fail("expected an integer");
    int64_t v;
    if (!ParseInteger(v)) return false;
    const uint8_t need = IntKindFor(v);
    // Int8(300) needs int16, a higher kind number, and is refused. Int32(5) needs only int8, so
    // the wider kind that was asked for is kept.
    if (kind && need > kind) return Fail(tok_.text + " does not fit " + IntKindName(kind));
    if (!kind) kind = need;
    if (kind > widest) return Fail(tok_.text + " is too large here");
    PutInt(v, kind);
    if (!Next()) return false;
    return !cast || Expect(")", "after the integer");
  }

  // "[n]" after an object header or an item.
  bool Position() { return Next() && IntValue(vaInt32) && Expect("]", "after the position"); }

  // Reads the whole header line before writing any of it, apart from the position, because the
  // prefix byte depends on whether a "[" follows the names. It recurses for children and ends with
  // tok_ behind this object's "end".
  bool Object(int depth, std::string* rootClass) {
    if (!Deep(depth)) return false;
    if (tok_.kind != TToken::Ident || !IsObjectKeyword(tok_.text))
      return Fail("expected object, inherited or inline");
    uint8_t flags = IsWord("inherited") ? ffInherited : IsWord("inline") ? ffInline : 0;
    if (!Next()) return false;
    if (tok_.kind != TToken::Ident) return Fail("expected the object's name or class");
    std::string name, cls = tok_.text;
    // The tokens move on before the names are checked, so the line is kept for the message.
    int clsLine = tok_.line;
    if (!Next()) return false;
    // Only the colon shows that the first word was the object's name; without it that word is the
    // class and the name stays empty.
    if (IsPunct(":")) {
      name = cls;
      if (!Next()) return false;
      if (tok_.kind != TToken::Ident) return Fail("expected the class name after ':'");
      cls = tok_.text;
      clsLine = tok_.line;
      if (!Next()) return false;
    }
    if (IsStructureKeyword(cls) || IsStructureKeyword(name))
      return FailAt(clsLine, "a keyword cannot name an object or its class");
    // A length byte of F0 or more would be read back as a prefix.
    if (cls.size() >= 0xF0) return Fail("the class name is longer than 239 bytes");
    if (IsPunct("[")) {
      flags |= ffChildPos;
      // The flags must be complete here, since Position writes the integer directly behind this
      // byte.
      out_ += static_cast<char>(0xF0 | flags);
      if (!Position()) return false;
    } else if (flags) {
      out_ += static_cast<char>(0xF0 | flags);
    }
    if (rootClass) *rootClass = cls;
    if (!PutShort(cls, "the class name") || !PutShort(name, "the object name")) return false;
    bool children = false;
    for (;;) {
      if (tok_.kind == TToken::End) return Fail("the text ends before the object's end");
      if (IsWord("end")) break;
      if (tok_.kind == TToken::Ident && IsObjectKeyword(tok_.text)) {
        // Ends the property list just before the first child. Properties and children are separate
        // lists in the stream, which is also why a property after a child is refused below.
        if (!children) out_ += '\0';
        children = true;
        if (!Object(depth + 1, nullptr)) return false;
        continue;
      }
      if (children) return Fail("a property after the object's children");
      if (!Property(depth)) return false;
    }
    // Without children the property list is still open, so an object with neither ends in two zero
    // bytes: one for the properties and one for the children.
    if (!children) out_ += '\0';
    out_ += '\0';
    return Next();
  }

  bool Property(int depth) {
    if (tok_.kind != TToken::Ident || IsStructureKeyword(tok_.text))
      return Fail("expected a property name");
    if (!PutShort(tok_.text, "the property name") || !Next()) return false;
    if (!Expect("=", "after the property name")) return false;
    return Value(depth + 1, false);
  }

  // Writes the kind byte and the value for text without its suffix; Number passes 'x' when there
  // was none, meaning extended. A leading plus is removed because from_chars does not accept it.
  bool Floating(const std::string& text, char suffix) {
    std::string t = text;
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    const char* b = t.data();
    const char* e = b + t.size();
    auto bad = [&] { return Fail("\"" + text + "\" is no number of its kind"); };
    // Built from the decimal digits, not through a float, so every amount stays exact. For "-1.5",
    // m becomes 15 with frac 1, three more steps scale it to 15000, and the negated value is
    // written.
    if (suffix == 'c') {
      bool neg = false;
      if (b < e && *b == '-') neg = true, ++b;
      uint64_t m = 0;
      // -1 means that no dot has been seen yet; after that it counts the decimals taken. A second
      // dot therefore falls through to the digit check and fails.
      int frac = -1;
      for (; b < e; ++b) {
        if (*b == '.' && frac < 0) {
          frac = 0;
          continue;
        }
        if (!Digit(*b)) return bad();
        // Further decimals are dropped only when they are zeros, since anything else would lose
        // part of the value.
        if (frac >= 4) {
          if (*b != '0') return Fail("a currency has at most four decimals");
          continue;
        }
        // Leaves room for m * 10 plus any digit, so the next step cannot wrap around.
        if (m > (std::numeric_limits<uint64_t>::max() - 9) / 10) return bad();
        m = m * 10 + static_cast<uint64_t>(*b - '0');
        if (frac >= 0) ++frac;
      }
      for (int k = frac < 0 ? 0 : frac; k < 4; ++k) {
        if (m > std::numeric_limits<uint64_t>::max() / 10) return bad();
        m *= 10;
      }
      if (m > (neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return bad();
      out_ += static_cast<char>(vaCurrency);
      // The unsigned negation gives the two's complement form, including for the lowest amount,
      // whose magnitude is 2 to the 63rd.
      PutUnsigned(neg ? 0 - m : m, 8);
      return true;
    }
    if (suffix == 's') {
      float f;
      // Parsed directly as a float. Going through double could round twice and give different
      // bits.
      if (!ParseFloat(b, e, f)) return bad();
      out_ += static_cast<char>(vaSingle);
      out_.append(reinterpret_cast<const char*>(&f), 4);
      return true;
    }
    if (suffix == 'f' || suffix == 'd') {
      double d;
      if (!ParseFloat(b, e, d)) return bad();
      out_ += static_cast<char>(suffix == 'f' ? vaDouble : vaDate);
      out_.append(reinterpret_cast<const char*>(&d), 8);
      return true;
    }
    if constexpr (!kHaveExtended) {
      return Fail("extended floats cannot be written on this machine");
    } else {
      long double x;
      if (!ParseFloat(b, e, x)) return bad();
      char bytes[sizeof(long double)];
      std::memcpy(bytes, &x, sizeof x);
      out_ += static_cast<char>(vaExtended);
      // Only the first 10 bytes belong to the value; the rest of a long double is padding.
      out_.append(bytes, 10);
      return true;
    }
  }

  // Chooses the kind from the spelling: "5s" is a single, "1.5" or "1e5" an extended, "15" the
  // narrowest integer. Hex is excluded first, because the last digit of $1F or $2D would pass for
  // a suffix.
  bool Number() {
    const std::string& t = tok_.text;
    const char last = Lower(t.back());
    const bool hex = t.find('$') != std::string::npos;
    if (!hex && std::strchr("scdf", last)) {
      if (!Floating(t.substr(0, t.size() - 1), last)) return false;
    } else if (!hex && t.find_first_of(".eE") != std::string::npos) {
      if (!Floating(t, 'x')) return false;
    } else {
      int64_t v;
      if (!ParseInteger(v)) return false;
      PutInt(v, IntKindFor(v));
    }
    return Next();
  }

  // A string token and any joined to it by "+".
  bool StringUnits(std::vector<uint32_t>& units) {
    if (tok_.kind != TToken::String) return Fail("expected a string");
    units = std::move(tok_.units);
    if (!Next()) return false;
    while (IsPunct("+")) {
      if (!Next()) return false;
      if (tok_.kind != TToken::String) return Fail("expected a string after '+'");
      units.insert(units.end(), tok_.units.begin(), tok_.units.end());
      if (!Next()) return false;
    }
    return true;
  }

  // Bytes: a short string when it fits, else a long one; Long: a long one.
  enum class TStr { Default, Bytes, Long, Wide, Utf8, Ident };

  // With Default, the content decides: 'a'#233 has no unit above 255 and becomes bytes, while
  // #8364 makes the whole string wide. The other choices come from a cast and fail when the units
  // do not fit.
  bool PutString(const std::vector<uint32_t>& units, TStr as) {
    uint32_t widest = 0;
    for (uint32_t u : units) widest = std::max(widest, u);
    if (as == TStr::Default) as = widest > 255 ? TStr::Wide : TStr::Bytes;
    if (as == TStr::Bytes || as == TStr::Long || as == TStr::Ident) {
      if (widest > 255) return Fail("a character past #255 in a string of bytes");
      std::string bytes;
      for (uint32_t u : units) bytes += static_cast<char>(u);
      if (as == TStr::Ident) {
        out_ += static_cast<char>(vaIdent);
        return PutShort(bytes, "an identifier");
      }
      if (bytes.size() <= 255 && as == TStr::Bytes) {
        out_ += static_cast<char>(vaString);
        out_ += static_cast<char>(bytes.size());
      } else {
        if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Fail("a string too long");
        out_ += static_cast<char>(vaLString);
        PutUnsigned(bytes.size(), 4);
      }
      out_ += bytes;
      return true;
    }
    if (as == TStr::Wide) {
      std::string body;
      uint64_t n = 0;
      for (uint32_t u : units) {
        // A code past FFFF takes two UTF-16 units. For 0x1F600, v is 0xF600, giving D83D and DE00.
        // n counts units and not characters, as the length field requires.
        if (u > 0xFFFF) {
          const uint32_t v = u - 0x10000;
          for (uint32_t w : {0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF)}) {
            body += static_cast<char>(w & 0xFF);
            body += static_cast<char>(w >> 8);
            ++n;
          }
        } else {
          body += static_cast<char>(u & 0xFF);
          body += static_cast<char>(u >> 8);
          ++n;
        }
      }
      if (n > std::numeric_limits<uint32_t>::max()) return Fail("a string too long");
      out_ += static_cast<char>(vaWString);
      PutUnsigned(n, 4);
      out_ += body;
      return true;
    }
    std::string body;
    for (uint32_t u : units) {
      // Surrogates are no characters of their own and have no valid UTF-8, so the binary reader
      // would refuse the result.
      if (u >= 0xD800 && u <= 0xDFFF) return Fail("#" + std::to_string(u) + " is no character");
      AppendUtf8(body, u);
    }
    if (body.size() > std::numeric_limits<uint32_t>::max()) return Fail("a string too long");
    out_ += static_cast<char>(vaUTF8String);
    PutUnsigned(body.size(), 4);
    out_ += body;
    return true;
  }

  // Called only when the word touches a "(", so two calls of Next skip exactly the word and the
  // parenthesis. Names that are not string casts go to IntValue, which also reports unknown ones.
  bool Cast() {
    const std::string name = tok_.text;
    TStr as;
    if (SameNoCase(name, "LString")) as = TStr::Long;
    else if (SameNoCase(name, "WString")) as = TStr::Wide;
    else if (SameNoCase(name, "UTF8String")) as = TStr::Utf8;
    else if (SameNoCase(name, "Ident")) as = TStr::Ident;
    else return IntValue(vaInt64);
    if (!Next() || !Next()) return false;  // the name and "("
    std::vector<uint32_t> units;
    if (!StringUnits(units)) return false;
    return PutString(units, as) && Expect(")", "after the string");
  }

  // Writes one value and moves past it. `inList` matters only for Null, whose kind byte would end
  // the surrounding list early and turn the remaining items into something else.
  bool Value(int depth, bool inList) {
    if (!Deep(depth)) return false;
    switch (tok_.kind) {
      case TToken::End: return Fail("the text ends where a value belongs");
      case TToken::Number: return Number();
      case TToken::String: {
        std::vector<uint32_t> units;
        return StringUnits(units) && PutString(units, TStr::Default);
      }
      case TToken::Ident: {
        // Tested before the keywords, so a word with a touching parenthesis is always treated as a
        // cast.
        if (tok_.cast) return Cast();
        if (IsWord("true") || IsWord("false") || IsWord("nil")) {
          out_ += static_cast<char>(IsWord("true") ? vaTrue : IsWord("false") ? vaFalse : vaNil);
          return Next();
        }
        if (IsWord("null")) {
          if (inList) return Fail("Null cannot stand in a list (it ends one)");
          out_ += static_cast<char>(vaNull);
          return Next();
        }
        out_ += static_cast<char>(vaIdent);
        // The text is written before Next replaces the token.
        return PutShort(tok_.text, "an identifier") && Next();
      }
      case TToken::Punct: break;
    }
    if (IsPunct("(")) {
      out_ += static_cast<char>(vaList);
      if (!Next()) return false;
      // Items have no separator; each value ends where its own syntax does. This is why wrapped
      // strings need "+": without it, two strings in a row are two items.
      while (!IsPunct(")")) {
        if (tok_.kind == TToken::End) return Fail("the text ends inside a list");
        if (!Value(depth + 1, true)) return false;
      }
      out_ += '\0';
      return Next();
    }
    if (IsPunct("[")) {
      out_ += static_cast<char>(vaSet);
      if (!Next()) return false;
      while (!IsPunct("]")) {
        if (tok_.kind != TToken::Ident) return Fail("expected a set element");
        if (!PutShort(tok_.text, "a set element") || !Next()) return false;
        if (IsPunct(",")) {
          if (!Next()) return false;
          // A trailing comma is refused here, since the loop condition alone would let "[a, ]"
          // pass.
          if (IsPunct("]")) return Fail("expected a set element after ','");
        } else if (!IsPunct("]")) {
          return Fail("expected ',' or ']' in a set");
        }
      }
      out_ += '\0';
      return Next();
    }
    // No Next before this call: the content is raw digits that the tokenizer would misread, so
    // Binary continues at pos_, which is right behind the brace.
    if (IsPunct("{")) return Binary();
    if (IsPunct("<")) {
      out_ += static_cast<char>(vaCollection);
      if (!Next()) return false;
      while (!IsPunct(">")) {
        if (!Deep(depth + 1)) return false;
        if (!IsWord("item")) return Fail("expected item or '>' in a collection");
        if (!Next()) return false;
        // The index goes before the list marker in the stream, so it is written first; an item
        // without one starts with the marker.
        if (IsPunct("[") && !Position()) return false;
        out_ += static_cast<char>(vaList);
        while (!IsWord("end")) {
          if (tok_.kind == TToken::End) return Fail("the text ends inside a collection item");
          if (!Property(depth + 1)) return false;
        }
        out_ += '\0';
        if (!Next()) return false;
      }
      out_ += '\0';
      return Next();
    }
    return Fail("expected a value, not '" + tok_.text + "'");
  }

  // "{" hex digits "}", blanks and line ends anywhere between.
  bool Binary() {
    std::string bytes;
    // Holds the first digit of a pair until the second arrives, or -1 between pairs. "4F" sets it
    // to 4, then adds the byte 4 * 16 + 15 = 79. A pair may be split by blanks or a line end.
    int half = -1;
    for (;;) {
      SkipBlanks();
      // Uses line_ because tok_ still holds the opening brace, whose line may be far above the
      // trouble.
      if (pos_ >= in_.size()) return FailAt(line_, "the binary data has no '}'");
      const char c = in_[pos_];
      if (c == '}') break;
      if (!HexDigit(c)) return FailAt(line_, "'" + std::string(1, c) + "' in binary data");
      const int d = Digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (half < 0) {
        half = d;
      } else {
        bytes += static_cast<char>(half * 16 + d);
        half = -1;
      }
      ++pos_;
    }
    if (half >= 0) return FailAt(line_, "an odd number of hex digits");
    ++pos_;
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Fail("binary data too long");
    out_ += static_cast<char>(vaBinary);
    PutUnsigned(bytes.size(), 4);
    out_ += bytes;
    return Next();
  }
};

}  // namespace

// Looks only at the last four characters, ignoring ASCII case; the content is not examined.
bool IsFormFileName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  return SameNoCase(tail, ".dfm") || SameNoCase(tail, ".~df");
}

// Tests only the first bytes, so a match does not mean that the form can be read. The length 3 is
// given because the literal contains a NUL, which would otherwise cut it short.
bool LooksLikeBinaryForm(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view(kSignature, 4) ||
         bytes.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3);
}

// When this fails, `text` may hold the part converted so far, and error.Where is a byte offset
// into `binary`.
bool FormToText(std::string_view binary, std::string& text, TFormFraming& framing, TFormError& error) {
  text.clear();
  error = TFormError();
  return TBinaryReader(binary, text, error).Run(framing);
}

// Takes the framing that FormToText returned, since the text does not show the resource header.
// The object stream is built separately because the header holds its size. On failure `binary`
// stays empty, and error.Where is a line of the text.
bool FormFromText(std::string_view text, const TFormFraming& framing, std::string& binary,
                  TFormError& error) {
  binary.clear();
  error = TFormError();
  std::string stream, rootClass;
  if (!TTextReader(text, stream, error).Run(rootClass)) return false;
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

// Replaces `data` with its text only on success and leaves it untouched otherwise. An empty result
// with an empty warning means that the data was not taken for a binary form; with a warning, it
// looked like one but could not be converted. The caller needs the returned framing to convert
// back.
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
