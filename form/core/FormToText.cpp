// Binary form to text: reads the stream and writes one property a line.
#include <cstring>

#include "form/core/FormStreamParts.h"

namespace qv::form {
namespace {

// Lines end in CR LF on every platform, so one stream gives the same text everywhere.
constexpr const char* kEol = "\r\n";

// Text of a finite float that reads back to the same bits, else empty.
template <class F>
std::string FloatText(F v) {
  char buf[80];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  // A whole value prints without point or exponent, and 3.0 would come out as "3", which reads
  // back as an integer. An infinity or NaN becomes "inf.0" or "nan.0", which ParseFloat does not
  // take whole, so it ends as the empty result.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  F back{};
  if (!ParseFloat(s.data(), s.data() + s.size(), back)) return {};
  // An extended float's bits are its first 10 bytes, the rest padding.
  constexpr size_t bits = std::is_same_v<F, long double> ? 10 : sizeof(F);
  // Comparing bits and not values keeps -0.0 apart from 0.0, which == would call equal.
  if (std::memcmp(&back, &v, bits) != 0) return {};
  return s;
}

// The 10 bytes of an x87 extended float, as this machine's long double.
std::string ExtendedText(const unsigned char* b) {
  // Without a 64-bit mantissa in long double the value cannot be held exactly, so the answer is
  // empty and the caller refuses the whole form.
  if constexpr (!kHaveExtended) {
    return {};
  } else {
    if (((b[8] | (b[9] << 8)) & 0x7FFF) == 0x7FFF) return {};  // infinities, NaNs
    long double v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&v, b, 10);
    // Unnormals and pseudo-denormals print as a value whose bits differ.
    return FloatText(v);
  }
}

// The value counts ten-thousandths: -125000 has the magnitude 125000, splits into 12 and "5000",
// and gives "-12.5c". One decimal always stays, so zero is "0.0c".
std::string CurrencyText(int64_t v) {
  const bool neg = v < 0;
  // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit an
  // int64_t.
  const uint64_t m = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string frac = std::to_string(m % 10000);
  // The remainder needs its leading zeros back: 1 must become "0001" and so "0.0001c", not "0.1c".
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  return (neg ? "-" : "") + std::to_string(m / 10000) + "." + frac + "c";
}

// The text of a string's units: printable ASCII quoted, the rest as #n,
// broken into lines of about 64 characters.
std::vector<std::string> StringPieces(const std::vector<uint32_t>& units) {
  // Each entry is complete by itself, with its quotes closed, so the caller can join entries with
  // " +". There is at least one entry, even for an empty string.
  std::vector<std::string> lines;
  std::string cur;
  bool quoted = false;
  for (uint32_t u : units) {
    const bool printable = u >= 32 && u <= 126;
    const std::string piece =
        printable ? (u == '\'' ? std::string("''") : std::string(1, static_cast<char>(u)))
                  : "#" + std::to_string(u);
    // The 2 leaves room for an opening and a closing quote, so an entry has at most 64 characters.
    // A run of 300 plain letters puts 61 in each full entry and takes five entries.
    if (!cur.empty() && cur.size() + piece.size() + 2 > 64) {
      if (quoted) cur += '\'';
      lines.push_back(std::move(cur));
      // A moved-from string has no specified content, so it must be emptied before it is used
      // again.
      cur.clear();
      quoted = false;
    }
    // One quote both opens and closes a quoted run, so it is written just where printable and
    // coded units meet: 'a'#13'b'.
    if (printable != quoted) {
      cur += '\'';
      quoted = printable;
    }
    cur += piece;
  }
  if (quoted) cur += '\'';
  // An empty string still needs a token for the text to read back.
  if (cur.empty()) cur = "''";
  lines.push_back(std::move(cur));
  return lines;
}

// A recursive descent over the bytes: Object, Properties and Value call each other, move pos_
// forward and append to out_ as they go. Each answers false once Fail has recorded the fault, and
// callers must return at once. Text written before a fault stays in out_. The views it hands
// around point into in_, whose bytes must outlive the reader.
class TBinaryReader {
 public:
  TBinaryReader(std::string_view in, std::string& out, TFormError& error)
      : in_(in), out_(out), error_(error) {}

  // Order matters here: the optional resource header, the signature, the root object, then exactly
  // the end of the data. Names and flags of the header go into framing, because the text has no
  // place for them.
  bool Run(TFormFraming& framing) {
    framing = TFormFraming();
    if (in_.size() >= 3 && static_cast<unsigned char>(in_[0]) == 0xFF && in_[1] == 0x0A && in_[2] == 0) {
      pos_ = 3;
      if (!Need(1)) return false;
      // In a resource header a first name byte of 0xFF marks a number in place of a name, so it
      // cannot be read as zero-terminated text.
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
      const size_t sizeAt = pos_;
      if (!Unsigned(4, size)) return false;
      // The size must cover the rest exactly. A header that says 5 before 10 remaining bytes is
      // refused at the size field, hence the position saved before reading it.
      if (size != in_.size() - pos_)
        return Fail(sizeAt, "the resource size " + std::to_string(size) + " is not the " +
                                std::to_string(in_.size() - pos_) + " bytes that follow");
    }
    // pos_ is never past the end, so substr cannot throw; data shorter than four bytes simply
    // compares unequal.
    if (in_.substr(pos_, 4) != std::string_view(kSignature, 4))
      return Fail(pos_, "no form signature (TPF0)");
    pos_ += 4;
    std::string rootClass;
    if (!Object(0, 0, &rootClass)) return false;
    if (pos_ != in_.size()) return Fail(pos_, "data after the form's last end");
    // This needs the class name, so it can be settled only after the root was read. It lets a
    // class renamed in the text rename the resource too.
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
  bool Need(uint64_t n) {
    // Subtracting keeps a huge length from overflowing, as pos_ + n could. It relies on pos_ never
    // passing the end.
    if (in_.size() - pos_ >= n) return true;
    return Fail(pos_, "the data ends early");
  }
  bool Byte(uint8_t& b) {
    if (!Need(1)) return false;
    b = static_cast<uint8_t>(in_[pos_++]);
    return true;
  }
  // Past the end this answers 0, the same as a terminator, so callers must check Need(1) first or
  // cut data would look properly closed.
  uint8_t Peek() const { return pos_ < in_.size() ? static_cast<uint8_t>(in_[pos_]) : 0; }
  bool AtEnd() const { return pos_ >= in_.size(); }
  bool Unsigned(int bytes, uint64_t& v) {
    if (!Need(static_cast<uint64_t>(bytes))) return false;
    v = 0;
    // Lowest byte comes first in the stream, so the loop starts at the highest: 2C 01 gives
    // 0x012C, which is 300.
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(in_[pos_ + static_cast<size_t>(i)]);
    pos_ += static_cast<size_t>(bytes);
    return true;
  }
  bool Signed(int bytes, int64_t& v) {
    uint64_t u;
    if (!Unsigned(bytes, u)) return false;
    // Copies the sign bit into the unused upper bits: the single byte F8 becomes -8. Eight-byte
    // values skip this, since a shift by 64 is undefined.
    if (bytes < 8 && (u >> (bytes * 8 - 1)) != 0) u |= ~uint64_t{0} << (bytes * 8);
    v = static_cast<int64_t>(u);
    return true;
  }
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
    // A structure keyword passes as an identifier but would change the meaning of the text: a
    // property called "end" would close its object.
    if (!IsIdentifier(s) || IsStructureKeyword(s))
      return Fail(at, std::string(what) + " \"" + std::string(s) + "\" is no identifier");
    return true;
  }
  void Indent(int n) { out_.append(static_cast<size_t>(n), ' '); }
  bool Deep(int depth) {
    // The root has depth 0 and the bound itself is allowed, so 101 objects can stand inside each
    // other.
    return depth > kMaxFormNesting
               ? Fail(pos_, "nested deeper than " + std::to_string(kMaxFormNesting) + " levels")
               : true;
  }

  // An integer value that must be one of the three narrower kinds.
  bool IndexValue(std::string& text) {
    const size_t at = pos_;
    uint8_t kind;
    if (!Byte(kind)) return false;
    if (kind < vaInt8 || kind > vaInt32) return Fail(at, "the index is no integer");
    int64_t v;
    if (!Signed(kind == vaInt8 ? 1 : kind == vaInt16 ? 2 : 4, v)) return false;
    text = std::to_string(v);
    // A number stored wider than it needs gets its kind spelled out: 1 stored in two bytes becomes
    // Int16(1). Otherwise the way back would choose the narrower kind.
    if (IntKindFor(v) != kind) text = std::string(IntKindName(kind)) + "(" + text + ")";
    return true;
  }

  bool Object(int depth, int indent, std::string* rootClass) {
    if (!Deep(depth)) return false;
    const size_t at = pos_;
    uint8_t flags = 0;
    std::string position;
    if (!Need(1)) return false;
    // A first byte with a high half of F is the flags prefix; any other is the length of the class
    // name. F6 means a child position and inline, and the position follows before the names.
    if ((Peek() & 0xF0) == 0xF0) {
      flags = static_cast<uint8_t>(Peek() & 0x0F);
      ++pos_;
      // The text has one keyword for the object, so inherited and inline together cannot be
      // written. A prefix with no flags would also be lost, since plain "object" has nothing to
      // show for it.
      if (flags == 0 || (flags & ~(ffInherited | ffChildPos | ffInline)) != 0 ||
          ((flags & ffInherited) && (flags & ffInline)))
        return Fail(at, "object flags " + std::to_string(flags) + " have no text");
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
      // The zero that ends the children stands where the next class name's length would be.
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
      out_ += kEol;
    }
  }

  void StringValue(const std::vector<uint32_t>& units, const char* cast, int indent, bool ownLine) {
    const std::vector<std::string> lines = StringPieces(units);
    if (cast) {
      out_ += cast;
      out_ += '(';
    }
    if (lines.size() == 1) {
      out_ += lines[0];
    } else {
      // A plain string of several lines starts below its property at a deeper indent. A list
      // element already has its own line, so its further lines keep the element's indent; with a
      // cast the first line stays behind the parenthesis.
      const int at = ownLine ? indent : indent + 2;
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
          // The list's terminator is the same byte as vaNull, so a Null cannot be a list element.
          if (Peek() == vaNull) break;
          out_ += kEol;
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
        if (IntKindFor(v) == kind) out_ += std::to_string(v);
        else out_ += std::string(IntKindName(kind)) + "(" + std::to_string(v) + ")";
        return true;
      }
      case vaExtended: {
        std::string_view b;
        if (!Bytes(10, b)) return false;
        const std::string s = ExtendedText(reinterpret_cast<const unsigned char*>(b.data()));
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
        // char may be signed, so the byte E9 can arrive as FFFFFFE9; the mask brings it back to
        // 233.
        for (uint32_t& u : units) u &= 0xFF;
        // Only a long string short enough for vaString needs the cast; past 255 bytes the length
        // alone tells the kind.
        StringValue(units, kind == vaLString && s.size() <= 255 ? "LString" : nullptr, indent, ownLine);
        return true;
      }
      case vaWString: {
        uint64_t n;
        std::string_view s;
        // n comes from four bytes, so doubling it cannot overflow 64 bits. The check comes before
        // the vector is sized, so a false count cannot ask for a huge allocation.
        if (!Unsigned(4, n) || !Bytes(n * 2, s)) return false;
        std::vector<uint32_t> units(static_cast<size_t>(n));
        bool narrow = true;
        for (size_t i = 0; i < units.size(); ++i) {
          units[i] = static_cast<unsigned char>(s[2 * i]) |
                     static_cast<uint32_t>(static_cast<unsigned char>(s[2 * i + 1])) << 8;
          // One unit above 255 already marks the string as wide. When all are lower, or there are
          // none, the cast must say so.
          narrow = narrow && units[i] <= 255;
        }
        StringValue(units, narrow ? "WString" : nullptr, indent, ownLine);
        return true;
      }
      case vaUTF8String: {
        uint64_t n;
        std::string_view s;
        if (!Unsigned(4, n)) return false;
        const size_t textAt = pos_;
        if (!Bytes(n, s)) return false;
        std::vector<uint32_t> units;
        if (!DecodeUtf8(s, units)) return Fail(textAt, "a UTF-8 string that is not valid UTF-8");
        StringValue(units, "UTF8String", indent, ownLine);
        return true;
      }
      case vaIdent: {
        std::string_view s;
        if (!Short(s)) return false;
        // An identifier spelled like a value, such as True, would read back as that value, so it
        // is written as Ident('True').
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
          // An empty name ends the set, so an empty set is just that one zero byte and gives "[]".
          if (s.empty()) break;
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
          // Each line holds 32 bytes as 64 digits. Empty data starts no line and gives "{}".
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
          if (!Deep(depth + 1)) return false;
          std::string index;
          // The index is optional and comes before the item's list byte: 02 03 01 00 is an empty
          // "item [3]", and 01 00 an empty "item".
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

}  // namespace

bool StreamToText(std::string_view in, std::string& out, TFormFraming& framing, TFormError& error) {
  return TBinaryReader(in, out, error).Run(framing);
}

}  // namespace qv::form
