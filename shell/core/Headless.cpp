/*
 * Runs --quick, --help and --version in the terminal and turns the outcome into an exit code. Help
 * and version are answered from the parsed arguments alone. A compare first installs a windowless
 * prompt and runs start-up, then applies --rules to CurrentSession and compares the two files. The
 * order matters: the later steps read globals such as CommandOptions and NamedRules, which must be
 * filled by then.
 */
#include "shell/core/Headless.h"

#include <ostream>

#include "folders/core/QuickCompare.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/Startup.h"

namespace qv {

namespace {

const char* const kUsage =
    "Usage: quorva [SESSION | FOLDER [FOLDER] | FILE [FILE]] [options]\n"
    "\n"
    "Without a command option the windows open: a stored session, two folders\n"
    "side by side, or two files in the viewer.\n"
    "\n"
    "Commands without a window:\n"
    "  --quick FILE1 FILE2     compare two files' contents; prints the result;\n"
    "                          exit 0 identical, 1 different, 2 trouble\n"
    "  --help                  show this text\n"
    "  --version               show the program's version\n"
    "\n"
    "Options:\n"
    "  --rules=NAME            use the named rules set of the configuration\n"
    "  --noedit, /noedit       open the viewer's sides not editable\n"
    "  --mergeoutput=PATH, /mergeoutput=PATH\n"
    "                          the viewer saves a modified side to PATH\n"
    "\n"
    "The configuration file QUORVA32.INI is kept in $QUORVA_CONFIG_DIR, else in\n"
    "$XDG_CONFIG_HOME/quorva (~/.config/quorva).\n";

// A name added here also needs a branch in RunHeadless, or the command ends with exit code 2 and
// no message.
const char* const kCommands[] = {"quick", "help", "version"};

// Applies --rules=NAME to CurrentSession; false when no such rules set exists.
bool ApplyRulesOption(std::ostream& err) {
  std::string name;
  if (!OptionValue(CommandOptions, "rules", name)) return true;
  // Tested before loading, so an unknown name leaves CurrentSession as it was.
  if (NamedRules.IndexOfName(name) < 0) {
    err << "quorva: no rules set named \"" << name << "\"\n";
    return false;
  }
  std::string value = NamedRules.Value(name);
  CurrentSession.FolderRules.LoadFromString(value);
  CurrentSession.TextRules.LoadFromString(value);
  // The stored value does not include the name, so it is set separately.
  CurrentSession.TextRules.Name = name;
  return true;
}

int RunQuick(std::ostream& out, std::ostream& err) {
  if (FirstParam.empty() || SecondParam.empty()) {
    err << "quorva: --quick needs two files\n";
    return 2;
  }
  int r = QuickCompareFiles(FirstParam, SecondParam, CurrentSession.FolderRules,
                            CurrentSession.TextRules);
  out << (r == 1 ? "Files are identical" : r == 0 ? "Files DO NOT match" : "Quick compare failed")
      << "\n";
  // The compare's 1, 0 and other results become exit codes 0, 1 and 2.
  return r == 1 ? 0 : r == 0 ? 1 : 2;
}

}  // namespace

bool IsHeadlessCommand(const std::vector<std::string>& options) {
  for (const char* c : kCommands)
    if (HasOption(options, c)) return true;
  return false;
}

int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCommandLine cl = ParseCommandLine(args);
  if (HasOption(cl.Options, "help")) {
    out << kUsage;
    return 0;
  }
  if (HasOption(cl.Options, "version")) {
    out << "Quorva Compare " << QUORVA_VERSION << "\n";
    return 0;
  }
  THeadlessPrompt prompt;
  IPrompt* previous = SetPrompt(&prompt);
  // Stays 2 when the rules name is unknown or an exception ends the run early.
  int code = 2;
  try {
    InitializeApplication(args);
    if (ApplyRulesOption(err)) {
      if (HasOption(CommandOptions, "quick")) code = RunQuick(out, err);
    }
  } catch (const EIniFileError& e) {
    err << "quorva: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "quorva: " << e.what() << "\n";
  }
  // `prompt` is a local, so the earlier prompt must be back in place before it goes out of scope.
  SetPrompt(previous);
  out.flush();
  return code;
}

}  // namespace qv
