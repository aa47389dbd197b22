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

// True when the command needs the window library: a window, or a report
// printed with --pdf.
bool NeedsWindowLibrary(const std::vector<std::string>& options);

// Why no window can open: "quorva: cannot open a window: no display" and the
// commands that need none, when neither X11 nor Wayland is reachable and no
// other Qt platform was chosen (`-platform NAME` among `args`, the arguments
// after the program name, or QT_QPA_PLATFORM); empty when one may open.
std::string NoWindowReason(const std::vector<std::string>& args);

// A file of the program's own by name: beside the executable in the build
// tree, else in the installed private library folder. Never looked for on
// the library path or in the working folder.
std::string ProgramFilePath(const std::string& name);
// The window library, and the program that links the engine library and
// loads it (the one `quorva` hands windows to).
std::string GuiLibraryPath();
std::string WindowProgramPath();

}  // namespace qv
