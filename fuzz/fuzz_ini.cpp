// The configuration file: any bytes at its name are read without harm, and a
// write to one section never changes what another section reads.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"

namespace {

using namespace qv;
using qv::fuzz::Broken;

// ReadAll skips this section even when the input names it, since the test itself writes to it and
// erases it.
const std::string kProbe = "Fuzz Probe";

// Strips blanks and tabs only; a '\r' stays, which SectionsIn handles itself. All blanks give an
// empty string.
std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// The section names the file's lines show, each once.
std::vector<std::string> SectionsIn(std::string_view data) {
  // These are read even when no line of the input shows them.
  std::vector<std::string> names = {"Sessions", "Rules", "Directory Window", "Viewer Window"};
  size_t i = 0;
  while (i < data.size()) {
    size_t j = data.find('\n', i);
    if (j == std::string_view::npos) j = data.size();
    std::string t = TrimBlanks(data.substr(i, j - i));
    // The second trim is for blanks before the '\r': "[A] \r" becomes "[A] " and then "[A]".
    if (!t.empty() && t.back() == '\r') t = TrimBlanks(t.substr(0, t.size() - 1));
    // Two characters at least, so a lone "[" is not taken for both brackets; "[]" gives an empty
    // name. A line with "=" is not counted as a header.
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']' && t.find('=') == std::string::npos) {
      std::string name = TrimBlanks(std::string_view(t).substr(1, t.size() - 2));
      bool known = false;
      for (const auto& n : names) known = known || SameText(n, name);
      if (!known) names.push_back(name);
    }
    i = j + 1;
  }
  return names;
}

using TValues = std::map<std::pair<std::string, std::string>, std::string>;

// Every value the sections hold, but the probe's.
TValues ReadAll(const TIniFile& ini, const std::vector<std::string>& sections) {
  TValues all;
  for (const auto& s : sections) {
    if (SameText(s, kProbe)) continue;
    for (const auto& k : ini.ReadSection(s)) {
      // The default stands out, so a listed key that cannot be found is recorded as such and
      // compared like any value.
      std::string v = ini.ReadString(s, k, "\x01none");
      if (v.size() > TIniFile::kMaxValue) Broken("a value longer than the limit", s + "/" + k);
      if (v.find('\n') != std::string::npos || v.find('\0') != std::string::npos)
        Broken("a value holding a line break or a NUL", s + "/" + k);
      long n;
      (void)ini.ReadInteger(s, k, 0);
      (void)ParseIniInteger(v, n);
      // A key listed twice lands in one entry.
      all[{s, k}] = v;
    }
    TNameValueList list;
    ini.ReadSectionValues(s, list);
  }
  return all;
}

// Looks up only what was there before: a changed or lost value is reported, a key that is new in
// after is not.
void ExpectUnchanged(const TValues& before, const TValues& after, const char* step) {
  for (const auto& [where, value] : before) {
    auto it = after.find(where);
    const std::string now = it == after.end() ? "<gone>" : it->second;
    if (now != value)
      Broken(step, where.first + "/" + where.second + ": \"" + value + "\" became \"" + now + "\"");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, on the first input: ScratchDir sets the configuration folder before any TIniFile is
  // made. Later inputs overwrite the same file.
  static const std::string path = [] {
    qv::fuzz::QuietPrompts();
    return qv::fuzz::ScratchDir() + "/fuzz.ini";
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    // The inner block closes the stream, so the bytes are on file before TIniFile opens it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  TIniFile ini(path);
  // Taken once from the input and used for all three reads, so the maps cover the same sections.
  const std::vector<std::string> sections = SectionsIn(bytes);
  const TValues before = ReadAll(ini, sections);

  // The probe's value: the file's first bytes, line breaks and all.
  const std::string value = bytes.substr(0, 40);
  ini.WriteString(kProbe, "Probe", value);
  std::string expected;
  // The rule for a stored value: each line break character becomes a blank, the text ends at the
  // first NUL, and the ends are trimmed last. So " a\r\nb", a NUL and "c" are expected back as "a
  // b", with two blanks inside.
  for (char c : value) expected += (c == '\r' || c == '\n') ? ' ' : c;
  expected = TrimBlanks(expected.substr(0, expected.find('\0')));
  // An empty expected value must read back as empty, not as the default: the key has to exist.
  const std::string got = ini.ReadString(kProbe, "Probe", "\x01none");
  if (got != expected)
    Broken("a value written does not read back", "\"" + expected + "\" read as \"" + got + "\"");
  ExpectUnchanged(before, ReadAll(ini, sections), "a write to another section changed a value");

  ini.DeleteKey(kProbe, "Probe");
  ini.EraseSection(kProbe);
  if (ini.SectionExists(kProbe)) Broken("an erased section is still there");
  ExpectUnchanged(before, ReadAll(ini, sections), "erasing another section changed a value");
  return 0;
}
