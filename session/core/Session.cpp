#include "session/core/Session.h"

#include <algorithm>

#include "platform/FileSystem.h"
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

// A folder mask ends in "/", the fields' separator, so that one "/" is stored
// as "\" (which a mask had no reason to end with: it was the folder
// separator where masks came from).
std::string FilterToField(std::string mask) {
  if (!mask.empty() && mask.back() == '/') mask.back() = '\\';
  return mask;
}

std::string FieldToFilter(std::string_view field) {
  std::string mask(field);
  if (!mask.empty() && mask.back() == '\\') mask.back() = '/';
  return mask;
}

// Cuts the next field off `rest`; past the end every field is empty.
std::string_view NextField(std::string_view& rest) {
  // On the last field `slash` is npos, so substr takes all that is left and `rest` becomes empty.
  // Decode can therefore ask for fields a short line does not have.
  size_t slash = rest.find('/');
  std::string_view field = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return field;
}

int32_t FieldNumber(std::string_view field) {
  // An empty or unreadable number counts as 0, which is what Encode means by leaving a time zone
  // blank.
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
  Kind = {};
}

std::string TSession::Encode() const {
  std::string v = FolderToField(LeftFolder) + "/" + FolderToField(RightFolder);
  for (const std::string& f : Filters)
    if (!f.empty()) v += "/" + FilterToField(f);
  // An empty rules name reads back as "<default>" too.
  const bool defaultRules = TextRules.Name == kDefaultRulesName || TextRules.Name.empty();
  // Snapshots keep the field older versions read ("S" and 1 left, 2 right,
  // 3 both); the later kinds follow in one of their own ("K" and a digit a
  // side), which older versions never read, so they see those sides as
  // folders.
  const int snapshotBits =
      (Kind.Left == TSideKind::Snapshot ? 1 : 0) | (Kind.Right == TSideKind::Snapshot ? 2 : 0);
  auto later = [](TSideKind k) { return k != TSideKind::Folder && k != TSideKind::Snapshot; };
  const bool laterKinds = later(Kind.Left) || later(Kind.Right);
  const bool snapshots = snapshotBits != 0 || laterKinds;
  if (!defaultRules || LeftTimeZone != 0 || RightTimeZone != 0 || Flags != 0 || snapshots) {
    v += "//";
    if (!defaultRules) v += TextRules.Name;
    v += "/";
    if (LeftTimeZone != 0) v += std::to_string(LeftTimeZone);
    v += "/";
    if (RightTimeZone != 0) v += std::to_string(RightTimeZone);
    if (Flags != 0) v += "/$" + HexText(Flags);
    else if (snapshots) v += "/";
    if (snapshots) v += "/S" + std::to_string(snapshotBits);
    if (laterKinds)
      v += "/K" + std::to_string(static_cast<int>(Kind.Left)) +
           std::to_string(static_cast<int>(Kind.Right));
  }
  return v;
}

void TSession::Decode(std::string_view value) {
  std::string_view rest = value;
  LeftFolder = FieldToFolder(NextField(rest));
  RightFolder = FieldToFolder(NextField(rest));
  Filters.clear();
  for (std::string_view f = NextField(rest); !f.empty(); f = NextField(rest))
    Filters.push_back(FieldToFilter(f));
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
  // "S" and the snapshot sides (1 left, 2 right); other fields a later
  // version may add are left alone.
  const std::string_view snapshots = NextField(rest);
  const int sides = snapshots.size() == 2 && snapshots[0] == 'S' ? snapshots[1] - '0' : 0;
  Kind.Left = sides == 1 || sides == 3 ? TSideKind::Snapshot : TSideKind::Folder;
  Kind.Right = sides == 2 || sides == 3 ? TSideKind::Snapshot : TSideKind::Folder;
  // "K" and a kind's digit a side; a digit this version does not know is a
  // folder.
  const std::string_view kinds = NextField(rest);
  if (kinds.size() == 3 && kinds[0] == 'K')
    for (TSide side : kSides) {
      const int k = kinds[side == TSide::Left ? 1 : 2] - '0';
      Kind[side] = k >= 0 && k <= static_cast<int>(TSideKind::Remote) ? static_cast<TSideKind>(k)
                                                                      : TSideKind::Folder;
    }
}

void TSession::LoadFromList(int index) {
  if (index < 0 || index >= SessionList.Count()) return;
  Name = SessionList.Name(index);
  Decode(SessionList.Value(Name));
}

// A known name keeps its line and gets a new value; a new one goes to the top, replacing an
// untitled line there. The list is changed before it is saved, so if saving throws the change
// stays in memory and the caller gets no index.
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

void TSession::SetLeftFolder(const std::string& path) { SetSide(TSide::Left, path, TSideKind::Folder); }

void TSession::SetRightFolder(const std::string& path) {
  SetSide(TSide::Right, path, TSideKind::Folder);
}

void TSession::SetSide(TSide side, const std::string& path, TSideKind kind) {
  std::string& folder = side == TSide::Left ? LeftFolder : RightFolder;
  if (path == folder && kind == Kind[side]) return;
  Name = std::string(kUntitledSession);
  folder = path;
  Kind[side] = kind;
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

namespace {

// A snapshot or archive file at the place or one of its ancestors.
bool PlaceFileThere(std::string path) {
  for (;;) {
    if (platform::FileExists(path)) return !platform::IsDirectory(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    path.resize(slash);
  }
}

}  // namespace

TFolderCheck TSession::ValidateFolders() {
  // Network shares need no connecting and there are no critical-error boxes
  // to switch off on Linux.
  for (TSide side : kSides) {
    std::string& path = side == TSide::Left ? LeftFolder : RightFolder;
    // A snapshot file that is there is checked when it is read, as is the
    // folder inside it a base may name (the file's path and names below).
    if ((Kind[side] == TSideKind::Snapshot || Kind[side] == TSideKind::Archive) && PlaceFileThere(path))
      continue;
    // A revision or a remote names no folder: it is read, and refused with
    // its reason, when the side is opened.
    if (Kind[side] == TSideKind::Revision || Kind[side] == TSideKind::Remote) continue;
    const TFolderCheck r = CheckFolder(path);
    if (r == TFolderCheck::Cancelled) return TFolderCheck::Cancelled;
    if (r == TFolderCheck::Replaced) {
      Name = std::string(kUntitledSession);
      Kind[side] = TSideKind::Folder;  // the replacement is a folder
    }
  }
  return TFolderCheck::Ready;
}

void SaveSessionList() { ConfigIni().WriteList(kSessionsSection, SessionList); }

void FillSessionNames(std::vector<std::string>& names) {
  names.clear();
  for (int i = 0; i < SessionList.Count(); ++i) names.push_back(SessionList.Name(i));
}

TFolderCheck CheckFolder(std::string& path) {
  TFolderCheck result = TFolderCheck::Ready;
  try {
    const std::string root = AddBackslash(platform::MountPointOf(path));
    if (platform::IsDirectory(path)) return TFolderCheck::Ready;
    result = TFolderCheck::Cancelled;
    std::string suggestion =
        platform::IsDirectory(root) ? root : AddBackslash(platform::ExecutableDir());
    if (Prompt().PathWarning(path, suggestion)) {
      path = suggestion;
      result = TFolderCheck::Replaced;
    }
  } catch (...) {
    // Whatever went wrong, the check ends with the answer reached so far.
  }
  return result;
}

}  // namespace qv
