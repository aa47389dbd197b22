#include "sides/core/RemoteStore.h"

#include <cerrno>
#include <ctime>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "sides/core/RemoteSide.h"

namespace qv::rclone {

// rclone with `args`; never prompting on a terminal, reading nothing.
platform::TRunResult Rclone(std::vector<std::string> args) {
  args.insert(args.begin(), RcloneProgram);
  // One attempt: a failure is told at once, and the user may try again.
  args.emplace_back("--ask-password=false");
  args.emplace_back("--retries=1");
  return platform::RunProgram(args);
}

// The listing runs, ended at the first folder that cannot be listed: rclone
// would go on trying each of the rest, a pause apiece, when the service is
// gone, and the side is refused either way.
platform::TRunResult RcloneListing(std::vector<std::string> args) {
  args.insert(args.begin(), RcloneProgram);
  args.emplace_back("--ask-password=false");
  args.emplace_back("--retries=1");
  return platform::RunProgram(
      args, [](const std::string& line) { return line.find(" ERROR : ") != std::string::npos; });
}

// What rclone said on failing: its last line without its time stamp.
std::string RcloneError(const std::string& err, int status) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(at, end - at);
    at = end + 1;
    // "2006/01/02 15:04:05 " before each line.
    if (line.size() > 20 && line[4] == '/' && line[7] == '/' && line[10] == ' ' && line[13] == ':')
      line.erase(0, 20);
    if (line.compare(0, 8, "ERROR : ") == 0) line.erase(0, 8);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty())
    return status < 0 ? "rclone could not be run" : "rclone ended with status " + std::to_string(status);
  // The last line sums up the run ("Failed to copyto: ...").
  return lines.back();
}

std::string RcloneError(const platform::TRunResult& r) { return RcloneError(r.Err, r.Status); }

// RFC 3339 as rclone writes times ("2006-01-02T15:04:05.999999999Z07:00"),
// as a UTC file time; false when it is not one.
bool ParseTime(const std::string& text, int64_t& utc) {
  struct tm t = {};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec, &consumed) != 6)
    return false;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  size_t at = static_cast<size_t>(consumed);
  long nanos = 0;
  if (at < text.size() && text[at] == '.') {
    long scale = 100'000'000;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
      nanos += (text[at] - '0') * scale;
  }
  time_t seconds = ::timegm(&t);
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int hh = 0, mm = 0;
    if (std::sscanf(text.c_str() + at + 1, "%2d:%2d", &hh, &mm) != 2) return false;
    const time_t offset = static_cast<time_t>(hh * 3600 + mm * 60);
    seconds += text[at] == '+' ? -offset : offset;
  } else if (at >= text.size() || text[at] != 'Z') {
    return false;
  }
  struct timespec ts = {seconds, nanos};
  utc = platform::FileTimeFromTimespec(ts);
  return true;
}

std::string FolderOfRel(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string JoinRel(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool ItemFrom(const json& j, TItem& item, std::string& path) {
  if (!j.is_object() || !j.contains("Path") || !j["Path"].is_string()) return false;
  // A field of another type than rclone writes leaves the item out.
  try {
    path = j["Path"].get<std::string>();
    item.name = j.value("Name", path.substr(path.rfind('/') + 1));
    item.folder = j.value("IsDir", false);
    item.size = j.value("Size", int64_t{0});
    if (!ParseTime(j.value("ModTime", std::string()), item.time)) item.time = 0;
  } catch (const json::exception&) {
    return false;
  }
  if (item.size < 0) item.size = 0;
  // A name a service gives that is no name in a folder ("..", one with "/")
  // would lead a copy out of it.
  const std::string& n = item.name;
  return !n.empty() && n != "." && n != ".." &&
         n.find_first_of(std::string("/\0", 2)) == std::string::npos && path.size() >= n.size() &&
         path.compare(path.size() - n.size(), n.size(), n) == 0;
}

void SortItems(std::vector<TItem>& items) {
  std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    if (a.folder != b.folder) return a.folder;
    return platform::CompareNames(a.name, b.name) < 0;
  });
}

}  // namespace qv::rclone
