#include "rules/core/RulesObject.h"

#include <algorithm>

#include "shell/core/QVProcs.h"

namespace qv {

namespace {

// A stored number: the payload is hexadecimal digits without the "$".
bool ReadHex(std::string_view payload, int32_t& out) {
  return TryStrToInt("$" + std::string(payload), out);
}

std::string Hex(int32_t v) { return HexText(static_cast<uint32_t>(v)); }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `chars` characters of UTF-8 text: a lead byte and at most three
// continuation bytes each, so no character is cut.
std::string_view FirstCharacters(std::string_view text, size_t chars) {
  size_t at = 0;
  for (size_t n = 0; n < chars && at < text.size(); ++n) {
    ++at;
    for (int more = 0; more < 3 && at < text.size() && IsContinuation(text[at]); ++more) ++at;
  }
  return text.substr(0, at);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A token of more than four bytes: two hexadecimal digits a byte, leading
// zero bytes dropped as the 32-bit form drops them. False when it holds
// anything but digits.
bool ReadLongToken(std::string_view digits, std::string& token) {
  const std::string padded = (digits.size() % 2 ? "0" : "") + std::string(digits);
  std::string bytes;
  for (size_t i = 0; i < padded.size(); i += 2) {
    const int hi = HexDigit(padded[i]), lo = HexDigit(padded[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  const size_t first = bytes.find_first_not_of('\0');
  token = first == std::string::npos ? std::string() : bytes.substr(first);
  return true;
}

}  // namespace

std::string TRulesObject::SaveToString() const {
  const int32_t tab =
      readTabWidth_ > kMaxTabWidth && TabWidth == kMaxTabWidth ? readTabWidth_ : TabWidth;
  std::string s = "t" + Hex(tab);
  s += ";s" + HexText(SyncWord);
  s += ";m" + HexText(MinorMask);
  if (!CommentToken.empty()) {
    s += '/';
    for (char c : FirstCharacters(CommentToken, kMaxTokenLength))
      s += HexText(static_cast<unsigned char>(c), 2);
  }
  if (ColumnWord != 1) s += ";c" + Hex(ColumnWord);
  if (OptionWord != 0) s += ";o" + HexText(OptionWord);
  for (const TLineWeight& w : Weights) s += ";w" + Hex(w.Weight) + "/" + w.Match;
  return s;
}

void TRulesObject::LoadFromString(std::string_view text) {
  TabWidth = readTabWidth_ = kDefaultTabWidth;
  SyncWord = kDefaultSyncWord;
  MinorMask = kDefaultMinorMask;
  ColumnWord = kDefaultColumnWord;
  OptionWord = 0;
  CommentToken.clear();
  Weights.clear();

  size_t pos = 0;
  while (pos <= text.size()) {
    size_t semi = text.find(';', pos);
    if (semi == std::string_view::npos) semi = text.size();
    std::string_view entry = TrimControl(text.substr(pos, semi - pos));
    pos = semi + 1;
    if (entry.empty()) continue;
    const char key = entry[0];
    const std::string_view payload = entry.substr(1);
    int32_t v;
    switch (key) {
      case 't':
        if (ReadHex(payload, v)) TabWidth = readTabWidth_ = v;
        break;
      case 's':
        if (ReadHex(payload, v)) SyncWord = static_cast<uint32_t>(v);
        break;
      case 'm': {
        CommentToken.clear();
        std::string_view mask = payload;
        size_t slash = payload.find('/');
        if (slash != std::string_view::npos) {
          mask = payload.substr(0, slash);
          std::string_view token = payload.substr(slash + 1);
          if (token.size() > 8) {
            ReadLongToken(token, CommentToken);
          } else if (!token.empty() && ReadHex(token, v)) {
            // First character in the most significant non-zero byte.
            for (uint32_t bits = static_cast<uint32_t>(v); bits != 0; bits >>= 8)
              CommentToken.insert(CommentToken.begin(), static_cast<char>(bits & 0xFF));
          }
        }
        if (ReadHex(mask, v)) MinorMask = static_cast<uint32_t>(v);
        break;
      }
      case 'c':
        if (ReadHex(payload, v)) ColumnWord = v;
        break;
      case 'o':
        if (ReadHex(payload, v)) OptionWord = static_cast<uint32_t>(v);
        break;
      case 'w': {
        size_t slash = payload.find('/');
        std::string_view weight = payload, match = payload;
        if (slash != std::string_view::npos) {
          weight = payload.substr(0, slash);
          match = payload.substr(slash + 1);
        }
        if (ReadHex(weight, v)) Weights.push_back({std::string(match), v});
        break;
      }
      default:  // "f" belongs to the folder criteria; other keys are unknown
        break;
    }
  }
  ClampToEditor();
}

void TRulesObject::ClampToEditor() {
  // A hand-edited file may hold any 32-bit number; the comparison and the
  // viewer rely on the ranges the rules editor stores (a tab width of a
  // million makes every line millions of columns wide).
  TabWidth = std::clamp(TabWidth, 0, kMaxTabWidth);
  SetInitialMatch(std::clamp(InitialMatch(), kMinInitialMatch, kMaxInitialMatch));
  SetSkewTolerance(std::max(SkewTolerance(), 1u));
  SetStartCol(std::max(StartCol(), 1u));
}

}  // namespace qv
