#include "text/core/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/CharWidth.h"

namespace qv {

namespace {

struct TMarked {
  TTextEncoding Encoding;
  const char* Mark;
  size_t MarkSize;
  const char* IconvName;
};

// UTF-32 LE first: its mark begins with UTF-16 LE's.
const TMarked kMarked[] = {
    {TTextEncoding::Utf32LE, "\xFF\xFE\0\0", 4, "UTF-32LE"},
    {TTextEncoding::Utf32BE, "\0\0\xFE\xFF", 4, "UTF-32BE"},
    {TTextEncoding::Utf8Bom, "\xEF\xBB\xBF", 3, nullptr},
    {TTextEncoding::Utf16LE, "\xFF\xFE", 2, "UTF-16LE"},
    {TTextEncoding::Utf16BE, "\xFE\xFF", 2, "UTF-16BE"},
    // Chosen, never marked.
    {TTextEncoding::Windows1252, "", 0, "WINDOWS-1252"},
    {TTextEncoding::Latin1, "", 0, "ISO-8859-1"},
    {TTextEncoding::Latin9, "", 0, "ISO-8859-15"},
    // Windows' form of Shift-JIS, the one files are written in: its 0x5C is
    // a backslash, not a yen sign.
    {TTextEncoding::ShiftJis, "", 0, "CP932"},
    {TTextEncoding::Gb18030, "", 0, "GB18030"},
};

const TMarked* Find(TTextEncoding e) {
  for (const TMarked& m : kMarked)
    if (m.Encoding == e) return &m;
  return nullptr;
}

bool HasMark(const std::string& data, const TMarked& m) {
  return m.MarkSize > 0 && data.size() >= m.MarkSize &&
         std::memcmp(data.data(), m.Mark, m.MarkSize) == 0;
}

// The whole of `in` converted; false when any of it does not convert.
bool Convert(const char* to, const char* from, const char* in, size_t size, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for UTF-16 as UTF-8 at once; what needs more grows.
  out.assign(size + size / 2 + 16, '\0');
  char* src = const_cast<char*>(in);  // iconv's signature, never written
  size_t left = size;
  size_t done = 0;
  bool ok = true;
  while (left > 0) {
    char* dst = out.data() + done;
    size_t room = out.size() - done;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    done = out.size() - room;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // an invalid or cut sequence
    break;
  }
  iconv_close(cd);
  out.resize(done);
  return ok;
}

}  // namespace

const char* EncodingName(TTextEncoding e) {
  switch (e) {
    case TTextEncoding::Utf8Bom: return "UTF-8 BOM";
    case TTextEncoding::Utf16LE: return "UTF-16 LE";
    case TTextEncoding::Utf16BE: return "UTF-16 BE";
    case TTextEncoding::Utf32LE: return "UTF-32 LE";
    case TTextEncoding::Utf32BE: return "UTF-32 BE";
    case TTextEncoding::Windows1252: return "Windows-1252";
    case TTextEncoding::Latin1: return "ISO-8859-1";
    case TTextEncoding::Latin9: return "ISO-8859-15";
    case TTextEncoding::ShiftJis: return "Shift-JIS";
    case TTextEncoding::Gb18030: return "GB18030";
    case TTextEncoding::Bytes: break;
  }
  return "";
}

bool StartsWithMark(const std::string& head) {
  for (const TMarked& m : kMarked)
    if (HasMark(head, m)) return true;
  return false;
}

namespace {

// Whether `utf8` converted to `to` gives `original`, compared a piece at a
// time so that a large text is not held a third time.
bool ConvertsBackTo(const std::string& utf8, const char* to, const char* original, size_t size) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char piece[65536];
  char* src = const_cast<char*>(utf8.data());  // iconv's signature, never written
  size_t left = utf8.size();
  size_t done = 0;
  bool same = true;
  while (same) {
    char* dst = piece;
    size_t room = sizeof piece;
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    const size_t n = sizeof piece - room;
    same = done + n <= size && std::memcmp(piece, original + done, n) == 0;
    done += n;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) same = false;
  }
  iconv_close(cd);
  return same && done == size;
}

// Replaces `data` with the UTF-8 of what follows the mark when it converts
// both ways to the same bytes.
bool DecodeExactly(std::string& data, const TMarked& m) {
  const char* body = data.data() + m.MarkSize;
  const size_t size = data.size() - m.MarkSize;
  std::string utf8;
  if (!Convert("UTF-8", m.IconvName, body, size, utf8) || !ConvertsBackTo(utf8, m.IconvName, body, size))
    return false;
  utf8.shrink_to_fit();
  data = std::move(utf8);
  return true;
}

bool ValidUtf8(const std::string& data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.c_str());
  for (size_t i = 0; i < data.size();) {
    char32_t code;
    const int n = platform::DecodeUtf8(p + i, code);
    if (n == 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TTextEncoding DecodeChosenText(std::string& data, TTextEncoding chosen) {
  const TMarked* m = Find(chosen);
  if (!m || m->MarkSize != 0 || !m->IconvName || ValidUtf8(data)) return TTextEncoding::Bytes;
  return DecodeExactly(data, *m) ? chosen : TTextEncoding::Bytes;
}

TTextEncoding DecodeMarkedText(std::string& data) {
  for (const TMarked& m : kMarked) {
    if (!HasMark(data, m)) continue;
    if (!m.IconvName) {
      data.erase(0, m.MarkSize);
      return m.Encoding;
    }
    if (DecodeExactly(data, m)) return m.Encoding;
    // Not that encoding after all (a UTF-16 LE text may start with U+0000
    // and so look like UTF-32 LE): the next mark may fit.
  }
  return TTextEncoding::Bytes;
}

bool EncodeText(TTextEncoding e, const std::string& text, std::string& out) {
  const TMarked* m = Find(e);
  if (!m) {
    out = text;
    return true;
  }
  std::string body;
  if (m->IconvName) {
    if (!Convert(m->IconvName, "UTF-8", text.data(), text.size(), body)) return false;
  } else {
    body = text;
  }
  out.assign(m->Mark, m->MarkSize);
  out += body;
  return true;
}

}  // namespace qv
