// The command-line commands that run without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qv {

// True when the options ask for a command that runs without a window.
bool IsHeadlessCommand(const std::vector<std::string>& options);

// Runs start-up and the command; answers the process exit code.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv
