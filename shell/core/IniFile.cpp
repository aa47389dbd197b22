#include "shell/core/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

namespace qv {

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// The file as lines (CR LF or LF ends), read whole; empty when it cannot be
// read. `whole` tells whether what was read is all there is: true for a
// missing file, false for anything that is there but was not read to its end
// (a file the user may not read, a read error, a pipe or a folder, which are
// never waited on).
std::vector<std::string> ReadFromDisk(int dirFd, const std::string& path, bool* whole,
                                      struct stat* seen) {
  std::vector<std::string> lines;
  if (whole) *whole = false;
  const platform::TFd fd(::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (whole) *whole = errno == ENOENT;
    return lines;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return lines;
  if (seen) *seen = st;
  std::string data;
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (!ok) return lines;
  if (whole) *whole = true;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = data.find('\n', i);
    if (j == std::string::npos) j = data.size();
    size_t e = j;
    if (e > i && data[e - 1] == '\r') --e;
    lines.emplace_back(data, i, e - i);
    i = j + 1;
  }
  return lines;
}

// One command without a window reads the file many times; while a
// TIniReadScope lives, a file read whole is kept and served again as long as
// its identity, size and times are those it had when read. A window never
// keeps a copy: another program may edit the file while it is open.
struct ReadCache {
  std::mutex mutex;
  int scopes = 0;
  bool valid = false;
  std::string path;
  struct stat st {};
  std::vector<std::string> lines;
};

ReadCache& Cache() {
  static ReadCache cache;
  return cache;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void ForgetCachedCopy() {
  ReadCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.valid = false;
  c.lines.clear();
}

std::vector<std::string> ReadLines(const std::string& path, bool* whole = nullptr) {
  ReadCache& c = Cache();
  std::unique_lock<std::mutex> lock(c.mutex);
  if (c.scopes == 0) {
    lock.unlock();
    return ReadFromDisk(AT_FDCWD, path, whole, nullptr);
  }
  struct stat now;
  if (c.valid && c.path == path && ::stat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
      SameFile(now, c.st)) {
    if (whole) *whole = true;
    return c.lines;
  }
  bool readWhole;
  struct stat seen {};
  std::vector<std::string> lines = ReadFromDisk(AT_FDCWD, path, &readWhole, &seen);
  if (whole) *whole = readWhole;
  // A file that could not be read whole is never kept: each read tries again.
  c.valid = readWhole && seen.st_ino != 0;
  if (c.valid) {
    c.path = path;
    c.st = seen;
    c.lines = lines;
  }
  return lines;
}

// "[name]" (blanks around allowed); a line holding "=" is always a key.
bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']' || t.find('=') != std::string::npos)
    return false;
  name = Trim(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

struct KeyLine {
  std::string key, value;
};

bool ParseKey(const std::string& line, KeyLine& out) {
  std::string t = Trim(line);
  if (t.empty()) return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) {
    out.key = t;
    out.value.clear();
  } else {
    out.key = Trim(std::string_view(t).substr(0, eq));
    // A value ends at a NUL byte, as the classic profile reader's did: a
    // folder name must not carry one into the program.
    std::string_view value = std::string_view(t).substr(eq + 1);
    value = value.substr(0, value.find('\0'));
    out.value = Trim(value);
  }
  return !out.key.empty();
}

// Line range [begin, end) of the body of the first section named `section`;
// begin is -1 when the section is absent. `end` stops before trailing blanks.
struct Range {
  int header = -1, begin = -1, end = -1;
};

Range FindSection(const std::vector<std::string>& lines, const std::string& section) {
  Range r;
  std::string name;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (!SectionHeader(lines[static_cast<size_t>(i)], name)) continue;
    if (r.header >= 0) {
      r.end = i;
      break;
    }
    if (SameText(name, section)) {
      r.header = i;
      r.begin = i + 1;
    }
  }
  if (r.header < 0) return r;
  if (r.end < 0) r.end = static_cast<int>(lines.size());
  while (r.end > r.begin && Trim(lines[static_cast<size_t>(r.end - 1)]).empty()) --r.end;
  return r;
}

// Keys and values cannot hold line breaks in this format; a break would
// start a new key or section.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

bool SameFolder(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!platform::MakeDirectories(dir)) Fail();
    const platform::TFd folder(platform::OpenPath(dir, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) Fail();
    LockFileWritten(folder.get(), name);
    // Rewriting a file that was not read whole would lose what was not
    // read; even a change found to be none is refused, since what was not
    // read may hold it.
    // Read afresh under the lock: another program may have written since.
    ForgetCachedCopy();
    bool whole;
    lines_ = ReadFromDisk(dir_.get(), name_, &whole, nullptr);
    if (!whole) Fail();
  }
  std::vector<std::string>& Lines() { return lines_; }

  void Commit() {
    std::string data;
    for (const auto& l : lines_) {
      data += l;
      // Reading drops one CR before a line's end; a line whose text ends in
      // CR keeps it by getting one more.
      if (!l.empty() && l.back() == '\r') data += '\r';
      data += '\n';
    }
    // The file locked is the one written. A link stays a link, also to a
    // file not created yet; a read-only file is refused.
    const int failed = platform::ReplaceFileAt(dir_.get(), name_,
                                               [&data](int fd) { return platform::WriteAll(fd, data); });
    ForgetCachedCopy();
    if (failed != 0) Fail();
  }

 private:
  // The lock sits beside the file that is written, where the links at the
  // name lead, so that configuration folders whose files link to one file
  // share it. A link pointed elsewhere while this waited is followed anew.
  void LockFileWritten(int folder, const std::string& name) {
    for (int tries = 0;; ++tries) {
      if (platform::ResolveReplaceTarget(folder, name, dir_, name_) != 0) Fail();
      lockFd_.reset(::openat(dir_.get(), (name_ + ".lock").c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
      // No lock can be made (a folder the user may not write, a name too
      // long): the write goes on unlocked, and fails where it must.
      if (!lockFd_) return;
      ::flock(lockFd_.get(), LOCK_EX);
      platform::TFd nowDir;
      std::string nowName;
      if (tries == 8 || (platform::ResolveReplaceTarget(folder, name, nowDir, nowName) == 0 &&
                         nowName == name_ && SameFolder(nowDir.get(), dir_.get())))
        return;
      lockFd_.reset();
    }
  }
  [[noreturn]] void Fail() const { throw EIniFileError("Unable to write to " + path_); }

  std::string path_;
  platform::TFd dir_;  // the folder of the file written, and its name there
  std::string name_;
  platform::TFd lockFd_;
  std::vector<std::string> lines_;
};

}  // namespace

bool ParseIniInteger(std::string_view text, long& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '-') {
    neg = true;
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (!neg && t.size() > 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  unsigned long long v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hexadecimal covers the whole 32-bit word, as colour values need.
    long s = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    out = neg ? -s : s;
    return true;
  }
  if (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
  out = neg ? -static_cast<long>(v) : static_cast<long>(v);
  return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  auto lines = ReadLines(path_);
  Range r = FindSection(lines, section);
  for (int i = r.begin; i >= 0 && i < r.end; ++i) {
    KeyLine kl;
    if (ParseKey(lines[static_cast<size_t>(i)], kl) && SameText(kl.key, key)) {
      if (kl.value.size() > kMaxValue) kl.value.resize(kMaxValue);
      return kl.value;
    }
  }
  return def;
}

long TIniFile::ReadInteger(const std::string& section, const std::string& key, long def) const {
  long v;
  return ParseIniInteger(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  Writer w(path_);
  auto& lines = w.Lines();
  std::string line = OneLine(key) + "=" + OneLine(value);
  Range r = FindSection(lines, section);
  if (r.header < 0) {
    lines.push_back("[" + OneLine(section) + "]");
    lines.push_back(line);
  } else {
    bool done = false;
    for (int i = r.begin; i < r.end && !done; ++i) {
      KeyLine kl;
      if (ParseKey(lines[static_cast<size_t>(i)], kl) && SameText(kl.key, key)) {
        lines[static_cast<size_t>(i)] = line;
        done = true;
      }
    }
    if (!done) lines.insert(lines.begin() + r.end, line);
  }
  w.Commit();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> names;
  auto lines = ReadLines(path_);
  Range r = FindSection(lines, section);
  size_t used = 1;  // the list's closing terminator
  for (int i = r.begin; i >= 0 && i < r.end; ++i) {
    KeyLine kl;
    if (!ParseKey(lines[static_cast<size_t>(i)], kl)) continue;
    if (used + kl.key.size() + 1 > kSectionBuffer) break;
    used += kl.key.size() + 1;
    names.push_back(kl.key);
  }
  return names;
}

void TIniFile::ReadSectionValues(const std::string& section, TNameValueList& list) const {
  auto lines = ReadLines(path_);
  Range r = FindSection(lines, section);
  std::vector<KeyLine> keys;
  for (int i = r.begin; i >= 0 && i < r.end; ++i) {
    KeyLine kl;
    if (ParseKey(lines[static_cast<size_t>(i)], kl)) keys.push_back(std::move(kl));
  }
  size_t used = 1;
  for (const auto& k : keys) {
    if (used + k.key.size() + 1 > kSectionBuffer) break;
    used += k.key.size() + 1;
    // The value of a name is that of its first line, as a single read gives.
    std::string value;
    for (const auto& f : keys)
      if (SameText(f.key, k.key)) {
        value = f.value;
        break;
      }
    if (value.size() > kMaxValue) value.resize(kMaxValue);
    if (value.empty()) continue;
    int at = list.IndexOfName(k.key);
    if (at >= 0) {
      list.Delete(at);
      list.Insert(at, k.key + "=" + value);
    } else {
      list.Add(k.key + "=" + value);
    }
  }
}

void TIniFile::CheckReadable() const {
  bool whole;
  ReadLines(path_, &whole);
  if (!whole) throw EIniFileError("Unable to write to " + path_);
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(ReadLines(path_), section).header >= 0;
}

void TIniFile::EraseSection(const std::string& section) {
  Writer w(path_);
  auto& lines = w.Lines();
  bool changed = false;
  std::string name;
  for (size_t i = 0; i < lines.size();) {
    if (SectionHeader(lines[i], name) && SameText(name, section)) {
      size_t j = i + 1;
      std::string other;
      while (j < lines.size() && !SectionHeader(lines[j], other)) ++j;
      lines.erase(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j));
      changed = true;
    } else {
      ++i;
    }
  }
  if (changed) w.Commit();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Writer w(path_);
  auto& lines = w.Lines();
  Range r = FindSection(lines, section);
  for (int i = r.begin; i >= 0 && i < r.end; ++i) {
    KeyLine kl;
    if (ParseKey(lines[static_cast<size_t>(i)], kl) && SameText(kl.key, key)) {
      lines.erase(lines.begin() + i);
      w.Commit();
      return;
    }
  }
}

void TIniFile::WriteList(const std::string& section, const TNameValueList& list) {
  Writer w(path_);
  auto& lines = w.Lines();
  // Erase every copy of the section, then write the list where the first stood.
  std::string name;
  size_t at = std::string::npos;
  for (size_t i = 0; i < lines.size();) {
    if (SectionHeader(lines[i], name) && SameText(name, section)) {
      if (at == std::string::npos) at = i;
      size_t j = i + 1;
      std::string other;
      while (j < lines.size() && !SectionHeader(lines[j], other)) ++j;
      lines.erase(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j));
    } else {
      ++i;
    }
  }
  if (at > lines.size()) at = lines.size();
  if (list.Empty()) {
    w.Commit();
    return;
  }
  std::vector<std::string> block;
  block.push_back("[" + OneLine(section) + "]");
  for (int i = 0; i < list.Count(); ++i) {
    std::string n = list.Name(i);
    block.push_back(OneLine(n) + "=" + OneLine(list.Value(n)));
  }
  lines.insert(lines.begin() + static_cast<long>(at), block.begin(), block.end());
  w.Commit();
}

TIniReadScope::TIniReadScope() {
  ReadCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.scopes;
}

TIniReadScope::~TIniReadScope() {
  ReadCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (--c.scopes == 0) {
    c.valid = false;
    c.lines.clear();
  }
}

std::string IniFileName() { return platform::ConfigDir() + "/QUORVA32.INI"; }

TIniFile ConfigIni() { return TIniFile(IniFileName()); }

}  // namespace qv
