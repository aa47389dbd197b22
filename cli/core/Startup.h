// Start-up: reads and seeds the configuration, parses the command line and
// decides in which mode the program starts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// What the program opens first: a session of SessionList, the folder (or two)
// or the file (or two) named, three files (LOCAL BASE REMOTE) to merge in the
// merge window, or nothing named.
enum class TStartKind : uint8_t { Nothing, Session, Folders, Files, Merge };
struct TStartMode {
  TStartKind Kind = TStartKind::Nothing;
  int Session = -1;  // its index in SessionList, with TStartKind::Session
  bool operator==(const TStartMode&) const = default;
};
inline constexpr TStartMode kStartNothing{TStartKind::Nothing};
inline constexpr TStartMode kStartFolders{TStartKind::Folders};
inline constexpr TStartMode kStartFiles{TStartKind::Files};
inline constexpr TStartMode kStartMerge{TStartKind::Merge};
constexpr TStartMode StartSession(int index) { return {TStartKind::Session, index}; }
std::ostream& operator<<(std::ostream& out, const TStartMode& mode);

extern std::string FirstParam;
extern std::string SecondParam;
// The third file of a merge (REMOTE); FirstParam is LOCAL, SecondParam BASE.
extern std::string ThirdParam;
extern TStartMode StartMode;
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

TStartMode DecideStartMode(const std::string& firstParam);

}  // namespace qv
