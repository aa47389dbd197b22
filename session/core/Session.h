// A session: a named pair of base folders with its file filters, rules set,
// per-side time-zone adjustments and initial display conditions. Sessions are
// the lines of SessionList (and of [Sessions]), most recently used first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"
#include "shell/core/Side.h"

namespace qv {

inline constexpr std::string_view kUntitledSession = "<untitled>";

// The answer of a check of base folders (the numbers are the ones it always
// had).
enum class TFolderCheck : uint8_t { Ready = 1, Cancelled = 2, Replaced = 4 };

class TSession {
 public:
  static constexpr uint32_t kExpandAll = 0x1;
  static constexpr uint32_t kBackupBeforeCopy = 0x2;
  // Leave out what git ignores; older versions keep the bit as read.
  static constexpr uint32_t kLeaveOutGitIgnored = 0x10000;

  TSession();

  std::string Name;  // "<untitled>" for the scratch session; "" for none chosen yet
  std::string LeftFolder;
  std::string RightFolder;
  std::vector<std::string> Filters;  // file masks in order
  TFolderCompareRules FolderRules;
  TRulesObject TextRules;    // its Name is the session's rules set, a key of NamedRules
  int32_t LeftTimeZone = 0;  // whole hours, -12..12
  int32_t RightTimeZone = 0;
  // Bit 0 expand all, bit 1 backup before copy, bits 8-15 display filter,
  // bit 16 leave out what git ignores; other bits are kept as read.
  uint32_t Flags = 0;
  // What each side is: a folder, or a snapshot file, an archive, a git
  // revision or a remote, whose "folder" is the place as named (the file's
  // path, REPO@REV, REMOTE:PATH). Stored in fields after Flags, which
  // readers that do not know them never read.
  TSides<TSideKind> Kind;

  // The untitled session with no folders and the filter "*.*"; rules and time
  // zones stay.
  void Clear();
  void Assign(const TSession& other) { *this = other; }

  // Reads the session named by line `index` of SessionList.
  void LoadFromList(int index);
  // Stores the session under Name and saves the list; the line's index.
  int Store();
  // Moves this session's line to the top of SessionList (not saved).
  void MoveToTop();

  // The value of this session's line.
  std::string Encode() const;
  // Reads every field but Name from a line's value.
  void Decode(std::string_view value);

  // A changed folder or time zone makes the session untitled; a changed
  // folder is a folder again, not a snapshot.
  void SetLeftFolder(const std::string& path);
  void SetRightFolder(const std::string& path);
  // Sets a side's path and kind; a change makes the session untitled.
  void SetSide(TSide side, const std::string& path, TSideKind kind);
  int GetTimeZone(TSide side) const;
  void SetTimeZone(TSide side, int hours);

  int DisplayFilter() const { return static_cast<int>((Flags >> 8) & 0xFF); }
  void SetDisplayFilter(int value) {
    Flags = (Flags & ~0xFF00u) | ((static_cast<uint32_t>(value) & 0xFF) << 8);
  }
  bool ExpandAll() const { return Flags & kExpandAll; }
  void SetExpandAll(bool on) { Flags = on ? (Flags | kExpandAll) : (Flags & ~kExpandAll); }
  bool BackupBeforeCopy() const { return Flags & kBackupBeforeCopy; }
  void SetBackupBeforeCopy(bool on) {
    Flags = on ? (Flags | kBackupBeforeCopy) : (Flags & ~kBackupBeforeCopy);
  }

  bool LeaveOutGitIgnored() const { return Flags & kLeaveOutGitIgnored; }
  void SetLeaveOutGitIgnored(bool on) {
    Flags = on ? (Flags | kLeaveOutGitIgnored) : (Flags & ~kLeaveOutGitIgnored);
  }

  // Checks both base folders before the session is used, offering a
  // replacement for a missing one: Ready to go on, or Cancelled.
  TFolderCheck ValidateFolders();
};

extern TSession CurrentSession;

// Rewrites [Sessions] from SessionList, in order.
void SaveSessionList();
// The names of the SessionList lines, in order.
void FillSessionNames(std::vector<std::string>& names);
// Ready: the folder exists; Cancelled: it does not and the user cancelled;
// Replaced: the user gave a replacement, now in `path` (not tested again).
TFolderCheck CheckFolder(std::string& path);

}  // namespace qv
