// Send To command lines: words quoted for the shell split back into the same
// words, and the file names and line number go in as whole words, left to
// right, never into a name already put in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "openwith/core/OpenWith.h"

namespace {

std::string Quoted(const std::string& w) {
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Join(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::fuzz::Broken;
  FuzzedDataProvider in(data, size);
  std::vector<std::string> words;
  std::vector<std::string> quoted;
  for (int n = in.ConsumeIntegralInRange(1, 6); n > 0; --n) {
    std::string w = in.ConsumeRandomLengthString(16);
    words.push_back(w);
    quoted.push_back(Quoted(w));
  }
  std::vector<std::string> split;
  if (!qv::SplitCommandLine(Join(quoted), split) || split != words)
    Broken("quoted words do not split back", Join(quoted));

  // The words without a "%", and placeholders as words of their own.
  const std::string first = in.ConsumeRandomLengthString(24);
  const std::string second = in.ConsumeRandomLengthString(24);
  const int line = in.ConsumeIntegral<int>();
  std::vector<std::string> command, expected;
  int files = 0;
  bool lineDone = false;
  for (const auto& w : words) {
    std::string plain;
    for (char c : w)
      if (c != '%') plain += c;
    command.push_back(Quoted(plain));
    expected.push_back(plain);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 1:
        command.push_back("%f");
        expected.push_back(files < 2 ? (files++ == 0 ? first : second) : "%f");
        break;
      case 2:
        command.push_back("%L");
        expected.push_back(lineDone ? "%L" : std::to_string(line));
        lineDone = true;
        break;
      default: break;
    }
  }
  if (files == 0) expected.push_back(first);  // " %f" is added
  std::vector<std::string> argv;
  if (!qv::ExpandCommandLine(Join(command), first, second, line, argv) || argv != expected)
    Broken("the command line was not expanded word for word", Join(command));
  return 0;
}
