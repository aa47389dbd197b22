#include "cli/core/Startup.h"

#include <ostream>

#include "cli/core/Headless.h"
#include "folders/core/SnapshotSide.h"
#include "platform/Paths.h"
#include "rules/core/BuiltinRules.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "sides/core/Sides.h"

namespace qv {

std::string FirstParam;
std::string SecondParam;
std::string ThirdParam;
TStartMode StartMode = kStartNothing;
std::string StartError;

namespace {

std::string_view OptionName(std::string_view option) {
  size_t eq = option.find('=');
  return eq == std::string_view::npos ? option : option.substr(0, eq);
}

// A "/" argument is an option only for the names the program acts on; any
// other one is a path.
bool IsSlashOption(std::string_view rest) {
  std::string_view name = OptionName(rest);
  return SameText(name, "mergeoutput") || SameText(name, "noedit");
}

}  // namespace

bool IsKnownOption(std::string_view option) {
  static const char* const kKnown[] = {// the windows
                                       "mergeoutput", "noedit",
                                       // the commands without a window and what they take
                                       "quick", "report", "snapshot", "merge", "help", "version",
                                       "rules", "side-by-side", "no-line-numbers", "show-all",
                                       "major-only", "maxrows", "filter", "pdf", "hidden", "gitignore"};
  std::string_view name = OptionName(option);
  for (const char* k : kKnown)
    if (SameText(name, k)) return true;
  return false;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine cl;
  int positional = 0;
  for (const std::string& a : args) {
    if (a.empty()) break;
    std::string option;
    bool isOption = false;
    if (a.rfind("--", 0) == 0) {
      isOption = true;
      option = a.substr(2);
    } else if (a[0] == '/' && (a.size() == 1 || IsSlashOption(std::string_view(a).substr(1)))) {
      isOption = true;
      option = a.substr(1);
    }
    if (isOption) {
      if (!option.empty()) cl.Options.push_back(option);
      continue;
    }
    if (positional == 0) cl.FirstParam = a;
    else if (positional == 1) cl.SecondParam = a;
    else if (positional == 2) cl.ThirdParam = a;
    ++positional;
  }
  return cl;
}

bool HasOption(const std::vector<std::string>& options, std::string_view name) {
  for (const auto& o : options)
    if (SameText(OptionName(o), name)) return true;
  return false;
}

bool OptionValue(const std::vector<std::string>& options, std::string_view name, std::string& value) {
  for (const auto& o : options) {
    size_t eq = o.find('=');
    if (eq != std::string::npos && SameText(std::string_view(o).substr(0, eq), name)) {
      value = o.substr(eq + 1);
      return true;
    }
  }
  return false;
}

std::ostream& operator<<(std::ostream& out, const TStartMode& mode) {
  switch (mode.Kind) {
    case TStartKind::Session: return out << "session " << mode.Session;
    case TStartKind::Folders: return out << "folders";
    case TStartKind::Files: return out << "files";
    case TStartKind::Merge: return out << "merge";
    case TStartKind::Nothing: break;
  }
  return out << "nothing";
}

TStartMode DecideStartMode(const std::string& firstParam) {
  TStartMode mode = kStartNothing;
  if (!firstParam.empty()) {
    // The last equal line wins, as the scan does not stop.
    for (int i = 0; i < SessionList.Count(); ++i)
      if (SameText(SessionList.Name(i), firstParam)) mode = StartSession(i);
  }
  if (mode == kStartNothing && !firstParam.empty()) {
    if (platform::IsDirectory(firstParam)) mode = kStartFolders;
    else if (!platform::FileNamePart(firstParam).empty()) mode = kStartFiles;
  }
  return mode;
}

void InitializeApplication(const std::vector<std::string>& args) {
  CheckWindowsVersion();
  TIniFile ini = ConfigIni();
  ini.CheckReadable();

  SessionList.Clear();
  ini.ReadSectionValues("Sessions", SessionList);
  if (SessionList.Empty()) SessionList.Add(std::string(kUntitledSession) + "=././*.*");

  PluginList.Clear();
  ini.ReadSectionValues("Plugins", PluginList);
  if (PluginList.Empty()) PluginList.Add("<default>=*");

  SendToList.Clear();
  ini.ReadSectionValues("Send To", SendToList);

  NamedRules.Clear();
  ini.ReadSectionValues("Rules", NamedRules);
  if (NamedRules.Empty()) {
    for (const auto& r : kBuiltinRules)
      ini.WriteString("Rules", std::string(r.Name), std::string(r.Value));
    ini.ReadSectionValues("Rules", NamedRules);
  }

  ConfirmFileView = ini.ReadBool("Directory Window", "ConfirmFileView", true);
  FlatButtons = ini.ReadBool("Directory Window", "FlatButtons", true);

  // Nothing is chosen yet: the folder window compares nothing until it is.
  CurrentSession.Clear();
  CurrentSession.Name.clear();
  std::string defaults = ini.ReadString("Rules", std::string(kDefaultRulesName), "");
  CurrentSession.FolderRules.LoadFromString(defaults);
  CurrentSession.TextRules.LoadFromString(defaults);
  CurrentSession.TextRules.Name = std::string(kDefaultRulesName);

  TCommandLine cl = ParseCommandLine(args);
  FirstParam = cl.FirstParam;
  SecondParam = cl.SecondParam;
  ThirdParam = cl.ThirdParam;
  CommandOptions = cl.Options;
  StartMode = DecideStartMode(FirstParam);
  StartError.clear();
  // Three files are LOCAL, BASE and REMOTE of a merge (git mergetool's
  // order); --merge merges them without a window.
  if (StartMode == kStartFiles && !ThirdParam.empty()) StartMode = kStartMerge;
  // A snapshot file or an archive beside a folder or another such side, or
  // alone, is a side of a folder comparison, told by its content; so are a
  // revision (REPO@REV) and a remote (REMOTE:PATH), which name no file.
  if (StartMode == kStartFiles || StartMode == kStartNothing) {
    const TSideKind first = FirstParam.empty() ? TSideKind::Folder : KindOfPlace(FirstParam);
    const TSideKind second = SecondParam.empty() ? TSideKind::Folder : KindOfPlace(SecondParam);
    auto tree = [](TSideKind k, const std::string& p) {
      return p.empty() || k != TSideKind::Folder || platform::IsDirectory(p);
    };
    if ((first != TSideKind::Folder || second != TSideKind::Folder) && tree(first, FirstParam) &&
        tree(second, SecondParam) && ThirdParam.empty())
      StartMode = kStartFolders;
  }
  // Beside a file it has no contents to show as text.
  if (StartMode == kStartFiles)
    for (const std::string* p : {&FirstParam, &SecondParam})
      if (!p->empty() && LooksLikeSnapshot(*p))
        StartError = *p +
                     " is a snapshot file: it holds no contents to compare with a file. Compare "
                     "it with a folder or with another snapshot file.";
  // A window takes paths against the folder the program was started in, so
  // every later dialog and save sees the place meant, not a bare name. The
  // commands without a window keep them as given, as diff and cmp do, so a
  // report names its files as the caller wrote them.
  if ((StartMode == kStartFolders || StartMode == kStartFiles || StartMode == kStartMerge) &&
      !IsHeadlessCommand(CommandOptions)) {
    for (std::string* p : {&FirstParam, &SecondParam, &ThirdParam})
      if (!p->empty()) *p = StartMode == kStartFolders ? AbsolutePlace(*p) : platform::AbsolutePath(*p);
  }
}

}  // namespace qv
