// The command line: arguments of any bytes (NUL bytes part them) are parsed,
// checked and taken through start-up without harm, and without a command
// that reads files or writes one also through the headless front end.
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/core/Headless.h"
#include "cli/core/Startup.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Paths.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "sides/core/Sides.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  using qv::fuzz::Broken;
  static const bool ready = (qv::fuzz::QuietPrompts(), qv::fuzz::ScratchDir(), true);
  (void)ready;
  std::vector<std::string> args;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i <= all.size() && args.size() < 16;) {
    size_t j = all.find('\0', i);
    if (j == std::string_view::npos) j = all.size();
    args.emplace_back(all.substr(i, j - i));
    i = j + 1;
  }

  const TCommandLine cl = ParseCommandLine(args);
  for (const auto& o : cl.Options)
    if (o.empty()) Broken("an empty option");
  if (cl.FirstParam.rfind("--", 0) == 0 || cl.SecondParam.rfind("--", 0) == 0)
    Broken("an option taken for a path", cl.FirstParam + " " + cl.SecondParam);
  std::ostringstream err;
  const bool known = CheckOptions(cl.Options, err);
  if (known != err.str().empty()) Broken("an unknown option without a word, or a word without one");
  const bool headless = IsHeadlessCommand(cl.Options);
  for (const char* name : {"rules", "maxrows", "filter", "report", "snapshot", "mergeoutput"}) {
    std::string value;
    long n;
    if (OptionValue(cl.Options, name, value)) {
      if (!HasOption(cl.Options, name)) Broken("a value without its option", name);
      (void)ParseIniInteger(value, n);
    }
  }

  InitializeApplication(args);
  if (StartMode.Kind == TStartKind::Session &&
      (StartMode.Session < 0 || StartMode.Session >= SessionList.Count()))
    Broken("a start mode out of range");
  // A window takes the paths of two folders or two or three files against the
  // starting folder (a remote's place as it is); the commands without one
  // keep them as given.
  const bool absolute =
      (StartMode == kStartFolders || StartMode == kStartFiles || StartMode == kStartMerge) && !headless;
  auto asStarted = [absolute](const std::string& p) {
    if (!absolute || p.empty()) return p;
    return StartMode == kStartFolders ? AbsolutePlace(p) : platform::AbsolutePath(p);
  };
  if (FirstParam != asStarted(cl.FirstParam) || SecondParam != asStarted(cl.SecondParam) ||
      ThirdParam != asStarted(cl.ThirdParam) || CommandOptions != cl.Options)
    Broken("start-up parsed the line differently");

  // The commands that read or write files are fuzzed where they read.
  if (known && (!headless || HasOption(cl.Options, "help") || HasOption(cl.Options, "version")) &&
      !HasOption(cl.Options, "quick") && !HasOption(cl.Options, "report") &&
      !HasOption(cl.Options, "snapshot")) {
    std::ostringstream out, errors;
    const int code = RunHeadless(args, out, errors);
    if (code < 0 || code > 2) Broken("an exit code of none of 0, 1, 2");
  }
  return 0;
}
