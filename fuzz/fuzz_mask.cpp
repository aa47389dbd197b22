// File masks of a session: any mask against any name. Every name matches
// itself; on ASCII the answer is that of a plain recursive wildcard match.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"

namespace {

bool Ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Whole-name wildcard match, by the table of which prefixes match.
bool Glob(std::string_view m, std::string_view n) {
  std::vector<std::vector<bool>> at(m.size() + 1, std::vector<bool>(n.size() + 1, false));
  at[0][0] = true;
  for (size_t i = 1; i <= m.size(); ++i) {
    for (size_t j = 0; j <= n.size(); ++j) {
      if (m[i - 1] == '*') {
        at[i][j] = at[i - 1][j] || (j > 0 && at[i][j - 1]);
      } else if (j > 0) {
        const bool same = m[i - 1] == '?' || std::tolower(static_cast<unsigned char>(m[i - 1])) ==
                                                 std::tolower(static_cast<unsigned char>(n[j - 1]));
        at[i][j] = same && at[i - 1][j - 1];
      }
    }
  }
  return at[m.size()][n.size()];
}

// "*.*" matches every name, and "name.*" also a name without a dot.
bool Reference(std::string_view m, std::string_view n) {
  if (m == "*.*" || m == "*") return true;
  if (Glob(m, n)) return true;
  return m.size() >= 2 && m.substr(m.size() - 2) == ".*" && Glob(m.substr(0, m.size() - 2), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::fuzz::Broken;
  using qv::platform::MatchMask;
  FuzzedDataProvider in(data, size);
  const std::string mask = in.ConsumeRandomLengthString(24);
  const std::string name = in.ConsumeRandomLengthString(48);
  const bool got = MatchMask(mask, name);
  if (!MatchMask("*", name) || !MatchMask("*.*", name)) Broken("\"*\" or \"*.*\" missed a name", name);
  if (name.find_first_of("*?") == std::string::npos && !MatchMask(name, name))
    Broken("a name does not match itself", name);
  if (Ascii(mask) && Ascii(name) && got != Reference(mask, name))
    Broken(got ? "a mask matched a name it should not" : "a mask missed a name", mask + "\n" + name);
  return 0;
}
