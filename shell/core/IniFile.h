// The configuration file, QUORVA32.INI. Every call opens the file by name,
// reads or rewrites it, and closes it again: nothing is cached (but see
// TIniReadScope), so a value written is seen by the next read from anywhere
// in the program.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/core/NameValueList.h"

namespace qv {

// A refused write or erase: "Unable to write to <file>".
class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  static constexpr size_t kMaxValue = 1023;       // longer values are cut on reading
  static constexpr size_t kSectionBuffer = 8192;  // key names past this are lost

  explicit TIniFile(std::string path) : path_(std::move(path)) {}
  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Decimal with optional "-", "$hex", or "0x"/"0X" hex (longer than 2
  // characters); anything else gives `def`.
  long ReadInteger(const std::string& section, const std::string& key, long def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // Key names of the section in file order (as many as fit the section buffer).
  std::vector<std::string> ReadSection(const std::string& section) const;
  // Appends name=value for each key with a non-empty value; a name already in
  // `list` has its value replaced.
  void ReadSectionValues(const std::string& section, TNameValueList& list) const;
  bool SectionExists(const std::string& section) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // Raises the refused write's error when something is at the file's name
  // that cannot be read whole (a pipe, a folder, a file the user may not
  // read, a read error): every write would be refused, as it would lose what
  // was not read. A missing file is fine.
  void CheckReadable() const;

  // Stores an ordered list: erase the section, then write every line's name
  // with the value its name looks up in `list`.
  void WriteList(const std::string& section, const TNameValueList& list);

 private:
  std::string path_;
};

// While one lives, a read of a file unchanged since its last read whole (same
// file, size, modification and change times) is served from that read's copy;
// every write reads afresh and drops the copy. For commands without a window.
class TIniReadScope {
 public:
  TIniReadScope();
  ~TIniReadScope();
  TIniReadScope(const TIniReadScope&) = delete;
  TIniReadScope& operator=(const TIniReadScope&) = delete;
};

// The program's configuration file: ConfigDir() + "/QUORVA32.INI".
std::string IniFileName();
// A TIniFile on IniFileName(), looked up afresh on every call.
TIniFile ConfigIni();

// The integer forms the configuration file accepts; false when `text` is none.
bool ParseIniInteger(std::string_view text, long& out);

}  // namespace qv
