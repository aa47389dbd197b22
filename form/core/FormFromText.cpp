// Text to binary form: tokens, objects, properties and values back to the
// stream bytes they were read from.
#include <cstring>
#include <limits>

#include "form/core/FormStreamParts.h"

namespace qv::form {
namespace {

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

struct TToken {
  enum Kind { End, Ident, Number, String, Punct } kind = End;
  std::string text;             // identifier, number or punctuation
  std::vector<uint32_t> units;  // a string's units
  bool cast = false;            // an identifier with "(" right after it
  int line = 1;
};

class TTextReader {
 public:
  TTextReader(std::string_view in, std::string& out, TFormError& error)
      : in_(in), out_(out), error_(error) {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  bool Run(std::string& rootClass) {
    out_ += kSignature;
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
  bool FailAt(int line, const std::string& what) {
    if (error_.What.empty()) {
      error_.Where = static_cast<size_t>(line);
      error_.What = what;
    }
    return false;
  }
  void SkipBlanks() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '\n') ++line_;
      else if (c != ' ' && c != '\t' && c != '\r' && c != '\f') break;
      ++pos_;
    }
  }
  char At(size_t i) const { return i < in_.size() ? in_[i] : '\0'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool HexDigit(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Reads the next token into tok_.
  bool Next() {
    SkipBlanks();
    tok_ = TToken();
    tok_.line = line_;
    if (pos_ >= in_.size()) return true;
    const char c = in_[pos_];
    if (IdentStart(static_cast<unsigned char>(c))) {
      const size_t start = pos_;
      while (pos_ < in_.size() && IdentPart(static_cast<unsigned char>(in_[pos_]))) ++pos_;
      tok_.kind = TToken::Ident;
      tok_.text = std::string(in_.substr(start, pos_ - start));
      tok_.cast = At(pos_) == '(';
      return true;
    }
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
        pos_ += 2;
        while (Digit(At(pos_))) ++pos_;
      }
      if (std::strchr("sScCdDfF", At(pos_)) && At(pos_) != '\0' &&
          !IdentPart(static_cast<unsigned char>(At(pos_ + 1))))
        ++pos_;
    }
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
          v = v * (hex ? 16 : 10) + static_cast<uint64_t>(Digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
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
          if (At(pos_ + 1) != '\'') break;
          pos_ += 2;
          tok_.units.push_back('\'');
          continue;
        }
        // Typed characters are UTF-8; a byte that is not counts as itself.
        const auto b = static_cast<unsigned char>(in_[pos_]);
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        std::vector<uint32_t> cp;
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
  bool Expect(const char* p, const char* after) {
    if (!IsPunct(p)) return Fail(std::string("expected '") + p + "' " + after);
    return Next();
  }
  bool Deep(int depth) {
    return depth > kMaxFormNesting
               ? Fail("nested deeper than " + std::to_string(kMaxFormNesting) + " levels")
               : true;
  }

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
    if (kind && need > kind) return Fail(tok_.text + " does not fit " + IntKindName(kind));
    if (!kind) kind = need;
    if (kind > widest) return Fail(tok_.text + " is too large here");
    PutInt(v, kind);
    if (!Next()) return false;
    return !cast || Expect(")", "after the integer");
  }

  // "[n]" after an object header or an item.
  bool Position() { return Next() && IntValue(vaInt32) && Expect("]", "after the position"); }

  bool Object(int depth, std::string* rootClass) {
    if (!Deep(depth)) return false;
    if (tok_.kind != TToken::Ident || !IsObjectKeyword(tok_.text))
      return Fail("expected object, inherited or inline");
    uint8_t flags = IsWord("inherited") ? ffInherited : IsWord("inline") ? ffInline : 0;
    if (!Next()) return false;
    if (tok_.kind != TToken::Ident) return Fail("expected the object's name or class");
    std::string name, cls = tok_.text;
    int clsLine = tok_.line;
    if (!Next()) return false;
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
    if (cls.size() >= 0xF0) return Fail("the class name is longer than 239 bytes");
    if (IsPunct("[")) {
      flags |= ffChildPos;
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
        if (!children) out_ += '\0';
        children = true;
        if (!Object(depth + 1, nullptr)) return false;
        continue;
      }
      if (children) return Fail("a property after the object's children");
      if (!Property(depth)) return false;
    }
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

  bool Floating(const std::string& text, char suffix) {
    std::string t = text;
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    const char* b = t.data();
    const char* e = b + t.size();
    auto bad = [&] { return Fail("\"" + text + "\" is no number of its kind"); };
    if (suffix == 'c') {
      bool neg = false;
      if (b < e && *b == '-') neg = true, ++b;
      uint64_t m = 0;
      int frac = -1;
      for (; b < e; ++b) {
        if (*b == '.' && frac < 0) {
          frac = 0;
          continue;
        }
        if (!Digit(*b)) return bad();
        if (frac >= 4) {
          if (*b != '0') return Fail("a currency has at most four decimals");
          continue;
        }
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
      PutUnsigned(neg ? 0 - m : m, 8);
      return true;
    }
    if (suffix == 's') {
      float f;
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
      out_.append(bytes, 10);
      return true;
    }
  }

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
      if (u >= 0xD800 && u <= 0xDFFF) return Fail("#" + std::to_string(u) + " is no character");
      AppendUtf8(body, u);
    }
    if (body.size() > std::numeric_limits<uint32_t>::max()) return Fail("a string too long");
    out_ += static_cast<char>(vaUTF8String);
    PutUnsigned(body.size(), 4);
    out_ += body;
    return true;
  }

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
        return PutShort(tok_.text, "an identifier") && Next();
      }
      case TToken::Punct: break;
    }
    if (IsPunct("(")) {
      out_ += static_cast<char>(vaList);
      if (!Next()) return false;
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
          if (IsPunct("]")) return Fail("expected a set element after ','");
        } else if (!IsPunct("]")) {
          return Fail("expected ',' or ']' in a set");
        }
      }
      out_ += '\0';
      return Next();
    }
    if (IsPunct("{")) return Binary();
    if (IsPunct("<")) {
      out_ += static_cast<char>(vaCollection);
      if (!Next()) return false;
      while (!IsPunct(">")) {
        if (!Deep(depth + 1)) return false;
        if (!IsWord("item")) return Fail("expected item or '>' in a collection");
        if (!Next()) return false;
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
    int half = -1;
    for (;;) {
      SkipBlanks();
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

bool TextToStream(std::string_view in, std::string& out, std::string& rootClass, TFormError& error) {
  return TTextReader(in, out, error).Run(rootClass);
}

}  // namespace qv::form
