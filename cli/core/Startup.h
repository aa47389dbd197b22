// Start-up: reads and seeds the configuration, parses the command line and
// decides in which mode the program starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Start modes: n >= 0 session n of SessionList; -1 nothing named; -2 a folder
// (or two); -3 a file (or two); -4 three files, LOCAL BASE REMOTE, merged in
// the merge window.
constexpr int kStartNothing = -1;
constexpr int kStartFolders = -2;
constexpr int kStartFiles = -3;
constexpr int kStartMerge = -4;

extern std::string FirstParam;
extern std::string SecondParam;
// The third file of a merge (REMOTE); FirstParam is LOCAL, SecondParam BASE.
extern std::string ThirdParam;
extern int StartMode;
// Why the start mode cannot run (a snapshot given as one of two files);
// empty when it can.
extern std::string StartError;

struct TCommandLine {
  std::string FirstParam;
  std::string SecondParam;
  std::string ThirdParam;
  std::vector<std::string> Options;  // without their leading "--" or "/"
};

// `args` are the arguments after the program name.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// True when the program acts on an option of that name (the part before any
// "="; any letter case), in a window or without one.
bool IsKnownOption(std::string_view option);

// The option `name` (any letter case) given alone or as name=value.
bool HasOption(const std::vector<std::string>& options, std::string_view name);
// The value of name=value; false when the option is absent or has no "=".
bool OptionValue(const std::vector<std::string>& options, std::string_view name, std::string& value);

// Reads the configuration lists, seeds the empty ones, prepares
// CurrentSession, parses `args` and sets StartMode. A configuration file that
// refuses the seed of [Rules] raises EIniFileError.
void InitializeApplication(const std::vector<std::string>& args);

int DecideStartMode(const std::string& firstParam);

}  // namespace qv
