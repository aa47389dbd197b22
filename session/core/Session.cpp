#include "session/core/Session.h"

#include <algorithm>

#include "platform/Paths.h"
#include "rules/core/BuiltinRules.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

TSession CurrentSession;

namespace {

constexpr const char* kSessionsSection = "Sessions";

// "/" separates the fields of a session line, so folder paths keep theirs as "\".
std::string FolderToField(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string FieldToFolder(std::string_view field) {
  std::string path(field);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Cuts the next field off `rest`; past the end every field is empty.
std::string_view NextField(std::string_view& rest) {
  size_t slash = rest.find('/');
  std::string_view field = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return field;
}

int32_t FieldNumber(std::string_view field) {
  int32_t v = 0;
  if (!TryStrToInt(field, v)) return 0;
  return v;
}

bool IsUntitledAt(int index) {
  return index < SessionList.Count() && SessionList.Name(index) == kUntitledSession;
}

}  // namespace

TSession::TSession() { TextRules.Name = std::string(kDefaultRulesName); }

void TSession::Clear() {
  Name = std::string(kUntitledSession);
  LeftFolder.clear();
  RightFolder.clear();
  Filters = {"*.*"};
  Flags = 0;
}

std::string TSession::Encode() const {
  std::string v = FolderToField(LeftFolder) + "/" + FolderToField(RightFolder);
  for (const std::string& f : Filters)
    if (!f.empty()) v += "/" + f;
  // An empty rules name reads back as "<default>" too.
  const bool defaultRules = TextRules.Name == kDefaultRulesName || TextRules.Name.empty();
  if (!defaultRules || LeftTimeZone != 0 || RightTimeZone != 0 || Flags != 0) {
    v += "//";
    if (!defaultRules) v += TextRules.Name;
    v += "/";
    if (LeftTimeZone != 0) v += std::to_string(LeftTimeZone);
    v += "/";
    if (RightTimeZone != 0) v += std::to_string(RightTimeZone);
    if (Flags != 0) v += "/$" + HexText(Flags);
  }
  return v;
}

void TSession::Decode(std::string_view value) {
  std::string_view rest = value;
  LeftFolder = FieldToFolder(NextField(rest));
  RightFolder = FieldToFolder(NextField(rest));
  Filters.clear();
  for (std::string_view f = NextField(rest); !f.empty(); f = NextField(rest)) Filters.emplace_back(f);
  if (Filters.empty()) Filters.push_back("*.*");

  std::string rules(NextField(rest));
  if (rules.empty()) rules = std::string(kDefaultRulesName);
  const std::string stored = NamedRules.Value(rules);
  FolderRules.LoadFromString(stored);
  TextRules.LoadFromString(stored);
  TextRules.Name = rules;

  LeftTimeZone = std::clamp(FieldNumber(NextField(rest)), -12, 12);
  RightTimeZone = std::clamp(FieldNumber(NextField(rest)), -12, 12);
  Flags = static_cast<uint32_t>(FieldNumber(NextField(rest)));
}

void TSession::LoadFromList(int index) {
  if (index < 0 || index >= SessionList.Count()) return;
  Name = SessionList.Name(index);
  Decode(SessionList.Value(Name));
}

int TSession::Store() {
  const std::string value = Encode();
  int index = SessionList.IndexOfName(Name);
  if (index >= 0) {
    SessionList.SetValue(Name, value);
  } else {
    if (IsUntitledAt(0)) SessionList.Delete(0);
    SessionList.Insert(0, Name + "=" + value);
    index = 0;
  }
  SaveSessionList();
  return index;
}

void TSession::MoveToTop() {
  int index = SessionList.IndexOfName(Name);
  if (index < 0) return;
  if (index > 0 && IsUntitledAt(0)) {
    SessionList.Delete(0);
    --index;
  }
  SessionList.Move(index, 0);
}

void TSession::SetLeftFolder(const std::string& path) {
  if (path == LeftFolder) return;
  Name = std::string(kUntitledSession);
  LeftFolder = path;
}

void TSession::SetRightFolder(const std::string& path) {
  if (path == RightFolder) return;
  Name = std::string(kUntitledSession);
  RightFolder = path;
}

int TSession::GetTimeZone(TSide side) const {
  return side == TSide::Left ? LeftTimeZone : RightTimeZone;
}

void TSession::SetTimeZone(TSide side, int hours) {
  int32_t& zone = Pick(side, LeftTimeZone, RightTimeZone);
  if (zone == hours) return;
  Name = std::string(kUntitledSession);
  zone = hours;
}

int TSession::ValidateFolders() {
  // Network shares need no connecting and there are no critical-error boxes
  // to switch off on Linux.
  int r = CheckFolder(LeftFolder);
  if (r == 2) return 2;
  if (r == 4) Name = std::string(kUntitledSession);
  r = CheckFolder(RightFolder);
  if (r == 2) return 2;
  if (r == 4) Name = std::string(kUntitledSession);
  return 1;
}

void SaveSessionList() { ConfigIni().WriteList(kSessionsSection, SessionList); }

void FillSessionNames(std::vector<std::string>& names) {
  names.clear();
  for (int i = 0; i < SessionList.Count(); ++i) names.push_back(SessionList.Name(i));
}

int CheckFolder(std::string& path) {
  int result = 1;
  try {
    const std::string root = AddBackslash(platform::MountPointOf(path));
    if (platform::IsDirectory(path)) return 1;
    result = 2;
    std::string suggestion =
        platform::IsDirectory(root) ? root : AddBackslash(platform::ExecutableDir());
    if (Prompt().PathWarning(path, suggestion)) {
      path = suggestion;
      result = 4;
    }
  } catch (...) {
    // Whatever went wrong, the check ends with the answer reached so far.
  }
  return result;
}

}  // namespace qv
