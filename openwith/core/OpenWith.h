// Opening a file pair in a viewer chosen by extension (a plug-in library or
// the internal viewer), and starting external applications from their
// command lines.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

// "Plugin <name> not found".
class EPluginNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The internal viewer, installed by the GUI: shows the pair modally and
// answers 1 when it saved a file, else 0. Unset, the pair is not shown (0).
extern std::function<int(const std::string& left, const std::string& right)> InternalViewer;

// Folders searched, in order, for the library "<name>.so" of a plug-in named
// name: the "plugins" folder beside the executable, then the "plugins" folder
// of the installed private library folder (lib/quorva/plugins beside bin/).
extern std::vector<std::string> PluginFolders;

// The full path of the plug-in's library, or empty when there is none. A
// name with a "/" or that is empty or "." or ".." never names a library.
std::string PluginPath(const std::string& name);

// A short string: one length byte, then at most 255 characters.
struct TShortString {
  unsigned char Bytes[256] = {};
  explicit TShortString(const std::string& s);
};
std::string FromShortString(const unsigned char* s);

// The plug-in's "Info" text; EPluginNotFound when it cannot be loaded, empty
// when it has no "Info".
std::string PluginInfo(const std::string& name);

// Runs the viewer `name`: "<default>" or "Internal Text Viewer" is the
// internal one (1 when it saved a file, else 0); otherwise the plug-in,
// loaded for this call only: 0 when it has "InvokeViewer", -1 when not.
// Throws EPluginNotFound for a plug-in that cannot be loaded.
int RunViewer(const std::string& name, const std::string& left, const std::string& right);

// Tries the viewers of PluginList whose extensions match, in order, and the
// internal viewer when none took the pair. A missing plug-in is shown as an
// error and ends the attempt (0).
int ViewFilePair(const std::string& left, const std::string& right);

// The words of a command line split by the shell's quoting rules (blanks
// separate; '...' keeps everything; "..." keeps all but \" \\ \$ \`; a
// backslash outside quotes keeps the next character). False when a quote is
// left open.
bool SplitCommandLine(const std::string& command, std::vector<std::string>& words);

// The program and its arguments for a command line of SendToList: " %f"
// appended when it holds no "%f"; the first "%f" becomes `first`, the next
// `second`, the first "%l" the line number, each inside the word it stands
// in (any letter case). False when the command line cannot be split.
bool ExpandCommandLine(const std::string& command, const std::string& first, const std::string& second,
                       int line, std::vector<std::string>& argv);

// Starts the application `name` of SendToList without a shell and without
// waiting for it; a failure is shown as one of the four messages. True when
// it started.
bool RunExternalApp(const std::string& name, const std::string& first, const std::string& second,
                    int line);

}  // namespace qv
