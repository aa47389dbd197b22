/*
 * Chooses a viewer for a pair of files by extension, and starts external programs from configured
 * command lines. ViewFilePair walks PluginList and hands the pair to RunViewer, which calls either
 * the installed InternalViewer or a library found by PluginPath and loaded for that one call. An
 * answer of -1 means that the pair was not taken, and the walk goes on. RunExternalApp takes a
 * separate path: ExpandCommandLine splits the command into words before it inserts file names, so
 * a name with blanks or quotes stays one argument, and the finished list goes to StartDetached.
 */
#include "openwith/core/OpenWith.h"

#include <cerrno>
#include <cstring>

#include "platform/DynLib.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/NameValueList.h"
#include "shell/core/Prompt.h"

namespace qv {

std::function<int(const std::string&, const std::string&)> InternalViewer;

std::vector<std::string> PluginFolders = [] {
  const std::string exe = platform::ExecutableDir();
  return std::vector<std::string>{exe + "/plugins", exe + "/" + QUORVA_PRIVATE_LIBDIR + "/plugins"};
}();

namespace {

// The plug-in exports: C linkage, pointers to short strings.
using TInfoProc = void (*)(unsigned char*);
using TSetIniFilenameProc = void (*)(const unsigned char*);
using TInvokeViewerProc = void (*)(const unsigned char*, const unsigned char*);

std::unique_ptr<platform::TDynLib> LoadPlugin(const std::string& name) {
  const std::string path = PluginPath(name);
  std::string error;
  std::unique_ptr<platform::TDynLib> lib;
  // A refused name, an absent file and a library that does not open end in the same exception, so
  // callers may use the result without a null check.
  if (!path.empty()) lib = platform::TDynLib::Open(path, error);
  if (!lib) throw EPluginNotFound("Plugin " + name + " not found");
  return lib;
}

bool IsInternal(const std::string& name) {
  return SameText(name, "<default>") || SameText(name, "Internal Text Viewer");
}

std::string Extension(const std::string& path) {
  // A dot counts only when it follows the last slash: "/a.d/Makefile" gives an empty extension,
  // "/l/A.TXT" gives "TXT" with its case kept.
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Finds "%<letter>" from `from` on, either letter case; npos when absent.
size_t FindPlaceholder(const std::string& s, char letter, size_t from) {
  for (size_t i = from; i + 1 < s.size(); ++i)
    if (s[i] == '%' && (s[i + 1] | 0x20) == letter) return i;
  return std::string::npos;
}

}  // namespace

std::string PluginPath(const std::string& name) {
  // The name has to stay a single path component. A slash would lead out of the plug-in folders,
  // and an embedded NUL would end the path early in a C call, before the ".so".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  for (const std::string& folder : PluginFolders) {
    std::string path = folder + "/" + name + ".so";
    if (platform::FileExists(path)) return path;
  }
  return {};
}

TShortString::TShortString(const std::string& s) {
  // The length has to fit in one byte, so longer text is cut: a path of 301 bytes arrives as its
  // first 255.
  size_t n = std::min<size_t>(s.size(), 255);
  Bytes[0] = static_cast<unsigned char>(n);
  std::memcpy(Bytes + 1, s.data(), n);
}

std::string FromShortString(const unsigned char* s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string PluginInfo(const std::string& name) {
  auto lib = LoadPlugin(name);
  auto info = reinterpret_cast<TInfoProc>(lib->Symbol("Info"));
  if (!info) return {};
  // The buffer has room for the length byte and 255 characters. Zeroed beforehand, it reads as an
  // empty text if the plug-in writes nothing.
  unsigned char result[256] = {};
  info(result);
  return FromShortString(result);
}

int RunViewer(const std::string& name, const std::string& left, const std::string& right) {
  if (IsInternal(name)) return InternalViewer ? InternalViewer(left, right) : 0;
  auto lib = LoadPlugin(name);
  auto setIni = reinterpret_cast<TSetIniFilenameProc>(lib->Symbol("SetIniFilename"));
  auto invoke = reinterpret_cast<TInvokeViewerProc>(lib->Symbol("InvokeViewer"));
  // The full path, since a bare file name tells a plug-in nothing here.
  if (setIni) setIni(TShortString(IniFileName()).Bytes);
  if (!invoke) return -1;
  // The temporaries live until this statement ends, so a plug-in that wants a string after the
  // call has to copy it.
  invoke(TShortString(left).Bytes, TShortString(right).Bytes);
  return 0;
}

int ViewFilePair(const std::string& left, const std::string& right) {
  const std::string ext = Extension(left.empty() ? right : left);
  try {
    int result = -1;
    // Both loops stop once result is no longer -1. With "Example=txt c" and "/r/b.c", the word
    // "txt" fails, "c" matches, and RunViewer is called once.
    for (int i = 0; i < PluginList.Count() && result == -1; ++i) {
      std::string name = PluginList.Name(i);
      std::string words = PluginList.Value(name);
      if (SameText(name, "<default>")) name = "<default>";
      while (result == -1) {
        size_t b = words.find_first_not_of(' ');
        if (b == std::string::npos) break;
        words.erase(0, b);
        size_t e = words.find(' ');
        std::string word = words.substr(0, e);
        words.erase(0, e == std::string::npos ? words.size() : e);
        if (word == "*" || SameText(word, ext) || (word == "/" && ext.empty()))
          result = RunViewer(name, left, right);
      }
    }
    if (result == -1) result = RunViewer("<default>", left, right);
    return result;
  } catch (const EPluginNotFound& e) {
    ShowError(e.what());
    return 0;
  }
}

bool SplitCommandLine(const std::string& command, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  // Tells an empty quoted word from no word: '' sets the flag without adding a character, so an
  // empty argument is still pushed.
  bool inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word)), word.clear(), inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word.append(command, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) return false;
        char d = command[i];
        if (d == '"') break;
        if (d == '\\' && i + 1 < command.size() && std::strchr("\"\\$`", command[i + 1]))
          d = command[++i];
        word += d;
      }
    } else if (c == '\\') {
      if (i + 1 < command.size()) word += command[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

bool ExpandCommandLine(const std::string& command, const std::string& first, const std::string& second,
                       int line, std::vector<std::string>& argv) {
  std::string cmd = command;
  if (FindPlaceholder(cmd, 'f', 0) == std::string::npos) cmd += " %f";
  if (!SplitCommandLine(cmd, argv)) return false;
  // One pass over the words: the placeholders are taken in order, and the
  // scan goes on after each inserted text, so a file name holding "%f" or
  // "%l" stays as it is.
  int files = 0;
  bool lineDone = false;
  for (std::string& w : argv) {
    size_t i = 0;
    while (i + 1 < w.size()) {
      const char letter = w[i] == '%' ? static_cast<char>(w[i + 1] | 0x20) : 0;
      std::string text;
      if (letter == 'f' && files < 2) {
        // The count runs on across the words, so in "diff %f %F" the second word gets the second
        // name; a third placeholder stays as text.
        text = files++ == 0 ? first : second;
      } else if (letter == 'l' && !lineDone) {
        text = std::to_string(line);
        lineDone = true;
      } else {
        ++i;
        continue;
      }
      w.replace(i, 2, text);
      i += text.size();
    }
  }
  return true;
}

bool RunExternalApp(const std::string& name, const std::string& first, const std::string& second,
                    int line) {
  const std::string command = SendToList.Value(name);
  std::vector<std::string> argv;
  // Stands when the command cannot be split or gives no words, since nothing is started then and
  // errno would say nothing about it.
  int err = EINVAL;
  if (ExpandCommandLine(command, first, second, line, argv) && !argv.empty()) {
    if (platform::StartDetached(argv)) return true;
    // Read straight after the failed call, before later library calls can change errno.
    err = errno;
  }
  std::string text;
  const std::string program = argv.empty() ? std::string() : argv[0];
  const size_t slash = program.rfind('/');
  // ENOENT alone does not tell a missing folder from a missing program, so the folder part is
  // looked up: "/no/such/folder/prog" checks "/no/such/folder". A bare program name has no folder
  // to check.
  const bool folderMissing =
      slash != std::string::npos && !platform::IsDirectory(slash == 0 ? "/" : program.substr(0, slash));
  if (err == ENOMEM || err == EAGAIN) text = "Not enough memory";
  else if (err == ENOTDIR || (err == ENOENT && folderMissing)) text = "Path not found\r\r" + command;
  else if (err == ENOENT) text = "Application not found\r\r" + name;
  else text = "Unable to run application\r\r" + command + "\rError = " + std::to_string(err);
  ShowError(text);
  return false;
}

}  // namespace qv
