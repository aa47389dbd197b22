// Session lines: any value decodes, and a decoded session encodes to a line
// that decodes to the same session.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "rules/core/BuiltinRules.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"

namespace {

using namespace qv;
using qv::fuzz::Broken;

// Flattens a session into one string, so two of them compare with a plain string test and a
// mismatch can be printed as it stands.
std::string Describe(const TSession& s) {
  std::string d = "left=" + s.LeftFolder + " right=" + s.RightFolder + " filters=";
  // Brackets keep the filter boundaries: "a" and "b" give [a][b], while a single "ab" gives [ab].
  for (const auto& f : s.Filters) d += "[" + f + "]";
  d += " rules=" + s.TextRules.Name + " tz=" + std::to_string(s.LeftTimeZone) + "," +
       std::to_string(s.RightTimeZone) + " flags=" + std::to_string(s.Flags) +
       " criteria=" + s.FolderRules.SaveToString() + " text=" + s.TextRules.SaveToString() +
       " kinds=" + std::to_string(static_cast<int>(s.Kind.Left)) +
       std::to_string(static_cast<int>(s.Kind.Right));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs on the first input only, so the named rules are in place before any
  // Decode and are not added again for each input.
  static const bool ready = [] {
    qv::fuzz::QuietPrompts();
    for (const auto& r : kBuiltinRules) NamedRules.Add(std::string(r.Name) + "=" + std::string(r.Value));
    return true;
  }();
  (void)ready;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  TSession first;
  first.Decode(value);
  if (first.LeftTimeZone < -12 || first.LeftTimeZone > 12 || first.RightTimeZone < -12 ||
      first.RightTimeZone > 12)
    Broken("a time zone out of range", Describe(first));
  if (first.Filters.empty()) Broken("a session without filters");

  // The input itself is not compared with this line, since many texts may decode to one session;
  // only the decoded form has to survive the round trip.
  const std::string line = first.Encode();
  TSession second;
  second.Decode(line);
  const std::string a = Describe(first), b = Describe(second);
  if (a != b) Broken("a session changes when stored and read again", a + "\n" + b + "\nline: " + line);
  // Comparing the encoded lines also covers stored fields that Describe leaves out.
  if (second.Encode() != line) Broken("a stored session is stored differently the second time", line);
  return 0;
}
