// The command-line commands that run without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qv {

// True when the options ask for a command that runs without a window.
bool IsHeadlessCommand(const std::vector<std::string>& options);

// False, after telling `err` the first option the program does not know and
// the usage line, when there is such an option.
bool CheckOptions(const std::vector<std::string>& options, std::ostream& err);

// Runs start-up and the command; answers the process exit code: 2 too when
// `out` could not be written or a warning or error had to be shown.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The window library: beside the executable in the build tree, else in the
// installed private library folder. Never looked for on the library path.
std::string GuiLibraryPath();

}  // namespace qv
