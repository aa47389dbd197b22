#include "sides/core/RemoteSide.h"

#include "sides/core/Sides.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "folders/core/FoldMech.h"
#include "folders/core/Folders.h"
#include "folders/core/SideStore.h"
#include "folders/core/TreeCompare.h"
#include "platform/ChildProcess.h"
#include "platform/CryptoHash.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

std::string RcloneProgram = "rclone";

namespace {

using nlohmann::json;
using platform::kAttrFolder;
using platform::kAttrHidden;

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

struct TItem {
  std::string name;
  bool folder = false;
  int64_t size = 0;
  int64_t time = 0;  // UTC file time
};

bool ItemFrom(const json& j, TItem& item, std::string& path) {
  if (!j.is_object() || !j.contains("Path") || !j["Path"].is_string()) return false;
  path = j["Path"].get<std::string>();
  item.name = j.value("Name", path.substr(path.rfind('/') + 1));
  item.folder = j.value("IsDir", false);
  item.size = j.value("Size", int64_t{0});
  if (item.size < 0) item.size = 0;
  if (!ParseTime(j.value("ModTime", std::string()), item.time)) item.time = 0;
  return !item.name.empty();
}

void SortItems(std::vector<TItem>& items) {
  std::sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    if (a.folder != b.folder) return a.folder;
    return platform::CompareNames(a.name, b.name) < 0;
  });
}

class TRemoteStore : public TSideStore {
 public:
  explicit TRemoteStore(std::string place) : place_(std::move(place)) {}
  TSideKind Kind() const override { return TSideKind::Remote; }
  const std::string& Place() const override { return place_; }
  std::string Describe() const override { return "the remote " + place_; }
  std::string Caption(const std::string& shown) const override { return shown; }
  bool ReadOnly() const override { return false; }
  int64_t TimeGrain() const override {
    ReadFeatures();
    return grain_;
  }

  // rclone's name of a place below the base ("" the base itself).
  std::string PathOf(const std::string& rel) const {
    if (rel.empty()) return place_;
    const char last = place_.back();
    return place_ + (last == ':' || last == '/' ? "" : "/") + rel;
  }
  // The place below the base a path of this side names, as FullPath gives
  // them; false for a path elsewhere.
  bool RelOf(const std::string& path, std::string& rel) const {
    const std::string prefix = AddBackslash(place_);
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    rel = path.substr(prefix.size());
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    return true;
  }

  // The whole side in one run.
  bool ListAll(std::string& error) {
    const platform::TRunResult r = RcloneListing({"lsjson", "-R", "--no-mimetype", place_});
    json list = r.Status == 0 ? json::parse(r.Out, nullptr, false) : json();
    if (r.Status != 0 || !list.is_array()) {
      error = r.Status != 0 ? RcloneError(r) : "rclone's listing could not be read";
      return false;
    }
    std::unordered_map<std::string, std::vector<TItem>> folders;
    folders[""];
    for (const json& j : list) {
      TItem item;
      std::string path;
      if (!ItemFrom(j, item, path)) continue;
      if (item.folder) folders[path];
      folders[FolderOfRel(path)].push_back(std::move(item));
    }
    for (auto& [rel, items] : folders) SortItems(items);
    std::lock_guard<std::mutex> hold(lock_);
    folders_ = std::move(folders);
    stale_.clear();
    return true;
  }

  // One folder again, after this program changed it.
  bool ListFolder(const std::string& rel, std::string& error) {
    const platform::TRunResult r = RcloneListing({"lsjson", "--no-mimetype", PathOf(rel)});
    json list = r.Status == 0 ? json::parse(r.Out, nullptr, false) : json();
    if (r.Status != 0 || !list.is_array()) {
      error = r.Status != 0 ? RcloneError(r) : "rclone's listing could not be read";
      return false;
    }
    std::vector<TItem> items;
    for (const json& j : list) {
      TItem item;
      std::string path;
      if (ItemFrom(j, item, path)) items.push_back(std::move(item));
    }
    SortItems(items);
    std::lock_guard<std::mutex> hold(lock_);
    folders_[rel] = std::move(items);
    stale_.erase(rel);
    return true;
  }

  std::vector<TItem> Items(const std::string& rel) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = folders_.find(rel);
    return it == folders_.end() ? std::vector<TItem>() : it->second;
  }
  bool Stale(const std::string& rel) {
    std::lock_guard<std::mutex> hold(lock_);
    return stale_.count(rel) > 0;
  }
  // This program changed `rel` (a file or folder): its folder is listed
  // again when next read, and its hash asked again.
  void Changed(const std::string& rel) {
    std::lock_guard<std::mutex> hold(lock_);
    stale_.insert(FolderOfRel(rel));
    for (auto& [kind, sums] : hashes_) sums.erase(rel);
    changedFiles_.insert(rel);
  }
  // A folder renamed: what was listed below it moves along.
  void FolderRenamed(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> hold(lock_);
    std::unordered_map<std::string, std::vector<TItem>> moved;
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it->first == from || it->first.compare(0, from.size() + 1, from + "/") == 0) {
        moved[to + it->first.substr(from.size())] = std::move(it->second);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [rel, items] : moved) folders_[rel] = std::move(items);
    hashes_.clear();
  }
  // The first listing is the one the side was opened with; a later listing
  // of the base asks the remote again.
  bool TakeFirstListing() {
    std::lock_guard<std::mutex> hold(lock_);
    const bool first = !baseListed_;
    baseListed_ = true;
    return first;
  }

  // The hashes the service keeps, best first (asked once).
  std::vector<std::string> Kinds() const {
    ReadFeatures();
    return kinds_;
  }
  // What the service keeps: its hashes and the step of its times (asked
  // once; a service that cannot be asked keeps whole seconds and no hash).
  void ReadFeatures() const {
    std::call_once(kindsOnce_, [this] {
      const platform::TRunResult r = Rclone({"backend", "features", place_});
      const json j = r.Status == 0 ? json::parse(r.Out, nullptr, false) : json();
      if (j.is_object() && j.contains("Precision") && j["Precision"].is_number_integer()) {
        // Nanoseconds; rclone gives a year and more for "keeps no time".
        const int64_t ns = j["Precision"].get<int64_t>();
        grain_ = std::clamp<int64_t>(ns / 100, 1, platform::kFileTimeUnitsPerSecond * 2);
      }
      if (j.is_object() && j.contains("Hashes") && j["Hashes"].is_array())
        for (const json& k : j["Hashes"])
          if (k.is_string()) kinds_.push_back(k.get<std::string>());
      // The ones a local file can be hashed with come first.
      std::stable_sort(kinds_.begin(), kinds_.end(), [](const std::string& a, const std::string& b) {
        return (a == "md5" ? 0 : a == "sha1" ? 1 : 2) < (b == "md5" ? 0 : b == "sha1" ? 1 : 2);
      });
    });
  }

  // Starts asking the service for the whole side's hashes of the kind
  // compared first, beside the listing, as a contents comparison will want
  // them.
  void StartHashes() {
    std::lock_guard<std::mutex> hold(lock_);
    prefetch_ = std::async(std::launch::async, [this] {
                  ReadFeatures();
                  if (!kinds_.empty() && platform::CryptoHashAvailable(kinds_[0])) FetchAll(kinds_[0]);
                }).share();
  }
  // Files may have changed behind this program: their hashes are asked again.
  void DropHashes() {
    std::shared_future<void> pending;
    {
      std::lock_guard<std::mutex> hold(lock_);
      pending = prefetch_;
    }
    if (pending.valid()) pending.wait();
    std::lock_guard<std::mutex> hold(lock_);
    hashes_.clear();
    changedFiles_.clear();
  }

  // The service's hash of a file: for the whole side in one run the first
  // time, for the one file when it changed since. Empty `value` when the
  // service keeps none for it.
  bool Hash(const std::string& rel, const std::string& kind, std::string& value, std::string& error) {
    std::unique_lock<std::mutex> hold(lock_);
    std::shared_future<void> pending = prefetch_;
    hold.unlock();
    if (pending.valid()) pending.wait();
    hold.lock();
    if (!hashes_.count(kind)) {
      hold.unlock();
      FetchAll(kind);
      hold.lock();
    }
    auto& kept = hashes_[kind];
    if (!changedFiles_.count(rel))
      if (auto it = kept.find(rel); it != kept.end()) {
        value = it->second;
        return true;
      }
    hold.unlock();
    const platform::TRunResult r = Rclone({"hashsum", kind, PathOf(rel)});
    const std::string hex = r.Status == 0 ? Sums(r.Out, rel).begin()->second : std::string();
    hold.lock();
    if (r.Status != 0) {
      error = RcloneError(r);
      return false;
    }
    changedFiles_.erase(rel);
    value = hashes_[kind][rel] = hex;
    return true;
  }

 private:
  // rclone hashsum's lines ("HEX  PATH"), by path; `one` names the file of
  // a run on one file.
  static std::unordered_map<std::string, std::string> Sums(const std::string& out,
                                                           const std::string& one = std::string()) {
    std::unordered_map<std::string, std::string> sums;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      at = end + 1;
      const size_t gap = line.find("  ");
      if (gap == std::string::npos) continue;
      std::string hex = line.substr(0, gap);
      while (!hex.empty() && hex.back() == ' ') hex.pop_back();
      sums[one.empty() ? line.substr(gap + 2) : one] = hex;
    }
    if (!one.empty() && sums.empty()) sums[one];
    return sums;
  }
  // The whole side's hashes of a kind in one run; one that fails for some
  // files still gives the others', and those missing are asked one by one.
  void FetchAll(const std::string& kind) {
    const platform::TRunResult r = Rclone({"hashsum", kind, place_});
    auto sums = Sums(r.Out);
    std::lock_guard<std::mutex> hold(lock_);
    auto& kept = hashes_[kind];
    for (auto& [path, hex] : sums) kept.emplace(path, std::move(hex));
  }

  std::string place_;
  std::mutex lock_;
  std::unordered_map<std::string, std::vector<TItem>> folders_;
  std::set<std::string> stale_, changedFiles_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> hashes_;
  bool baseListed_ = false;
  mutable std::once_flag kindsOnce_;
  mutable std::vector<std::string> kinds_;
  mutable int64_t grain_ = platform::kFileTimeUnitsPerSecond;
  // Last, so that it is waited for before the rest goes.
  std::shared_future<void> prefetch_;
};

class TRcloneReader : public TContentsReader {
 public:
  explicit TRcloneReader(std::unique_ptr<platform::TProgramOutput> out) : out_(std::move(out)) {}
  long Read(char* buffer, size_t size) override {
    if (!out_) return 0;
    const long n = out_->Read(buffer, size);
    if (n > 0) return n;
    std::string err;
    const int status = out_->Finish(err);
    out_.reset();
    if (n == 0 && status == 0) return 0;
    Error = RcloneError(err, status);
    return -1;
  }

 private:
  std::unique_ptr<platform::TProgramOutput> out_;
};

class TRemoteMechanism : public TFolderMechanism {
 public:
  TRemoteMechanism(TFolder* folder, std::shared_ptr<TRemoteStore> store)
      : TFolderMechanism(folder), store_(std::move(store)) {}

  TSideStore* Store() const override { return store_.get(); }

  bool Enumerate(bool filesOnly, const std::vector<std::string>* masks,
                 const TEnumVisitor& visitor) override {
    const std::string rel = RelativePath(Folder);
    std::string error;
    bool ok = true;
    if (!Folder->Parent) {
      if (!store_->TakeFirstListing()) {
        store_->DropHashes();
        if (TTreeCompare* t = TreeOf(Folder); t && t->Criteria.CheckContents()) store_->StartHashes();
        ok = store_->ListAll(error);
      }
    } else if (store_->Stale(rel)) {
      ok = store_->ListFolder(rel, error);
    }
    if (!ok)
      ShowMessage(MsgKind::Error, "Cannot list " + store_->PathOf(rel) + "\r\r" + error +
                                      "\r\rIt is shown as it was listed before.");
    TTreeCompare* tree = TreeOf(Folder);
    const bool showHidden = tree ? tree->ShowHidden : true;
    const bool showFolders = tree ? tree->ShowFolders : true;
    const int64_t shift = static_cast<int64_t>(tree ? tree->TimeZoneHours(Side(Folder)) : 0) *
                          platform::kFileTimeUnitsPerHour;
    const std::vector<TItem> items = store_->Items(rel);
    bool stop = false;
    auto listMask = [&](const TMaskPass& pass) {
      for (const TItem& item : items) {
        const uint32_t attributes = Attributes(item.name, item.folder);
        if (!pass.Takes(item.name, item.folder, attributes)) continue;
        std::unique_ptr<TEntry> e;
        if (item.folder) {
          auto f = std::make_unique<TFolder>(Folder, item.name);
          f->Mechanism = std::make_unique<TRemoteMechanism>(f.get(), store_);
          e = std::move(f);
        } else {
          e = std::make_unique<TEntry>(Folder, item.name);
          e->Size = item.size;
          e->Time = platform::UtcToLocalFileTime(item.time) + shift;
        }
        e->Attributes = attributes;
        visitor(Folder, std::move(e), pass.exclude(), stop);
        if (stop) return;
      }
    };
    return ListEachMask(filesOnly, showFolders, showHidden, masks, stop, listMask);
  }

  void ReadAttributes(TEntry* entry) override {
    entry->Attributes = Attributes(entry->Name, entry->IsFolder());
  }
  // A remote keeps no attributes: there is nothing to write.
  bool WriteAttributes(TEntry* entry) override {
    ReadAttributes(entry);
    return true;
  }

  bool ShiftTime(TEntry* entry, int hours) override {
    const int64_t utc = platform::LocalToUtcFileTime(entry->Time) +
                        static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour;
    const struct timespec ts = platform::TimespecFromFileTime(utc);
    struct tm t = {};
    char stamp[32];
    const time_t seconds = ts.tv_sec;
    if (!::gmtime_r(&seconds, &t) || !std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &t))
      return false;
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r =
        Rclone({"touch", "--no-create", "--timestamp", stamp, store_->PathOf(rel)});
    if (r.Status == 0) {
      store_->Changed(rel);
      entry->Time += static_cast<int64_t>(hours) * platform::kFileTimeUnitsPerHour;
      return true;
    }
    ShowMessage(MsgKind::Error,
                "Could not change the time of " + FullPath(entry) + "\r\r" + RcloneError(r));
    return false;
  }

  // Folders carry nothing to compare: only a file is asked about.
  void ReadInfo(TEntry* entry) override {
    ReadAttributes(entry);
    if (entry->IsFolder()) return;
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r = Rclone({"lsjson", "--stat", "--no-mimetype", store_->PathOf(rel)});
    const json j = r.Status == 0 ? json::parse(r.Out, nullptr, false) : json();
    TItem item;
    std::string path;
    if (r.Status != 0 || !ItemFrom(j, item, path))
      throw std::system_error(
          ENOENT, std::generic_category(),
          "Cannot read " + FullPath(entry) + ": " +
              (r.Status != 0 ? RcloneError(r) : "rclone's answer could not be read"));
    entry->Size = item.size;
    entry->Time = platform::UtcToLocalFileTime(item.time);
  }

  bool Exists(const std::string& path) override {
    std::string rel;
    if (!store_->RelOf(path, rel)) return false;
    return Rclone({"lsjson", "--stat", "--no-mimetype", store_->PathOf(rel)}).Status == 0;
  }

  // The backup is a copy on the remote under the backup name.
  bool MakeBackup(const std::string& path) override {
    std::string rel;
    const std::string backup = BackupName(path);
    std::string backupRel;
    std::string why = "it is not on " + store_->Place();
    if (store_->RelOf(path, rel) && store_->RelOf(backup, backupRel)) {
      const platform::TRunResult r = Rclone({"copyto", store_->PathOf(rel), store_->PathOf(backupRel)});
      if (r.Status == 0) {
        store_->Changed(backupRel);
        return true;
      }
      why = RcloneError(r);
    }
    ShowMessage(MsgKind::Warning, "Cannot create backup file - " + backup + "\r\r" + why);
    return false;
  }

  bool CopyEntry(TEntry* entry, TFolderMechanism* target) override {
    if (dynamic_cast<TDirectory*>(target)) return CopyIntoFolder(entry, target);
    return target->Store() && target->TakeFile(entry);
  }

  // Uploaded under a hidden name beside the target and then moved onto it,
  // so a transfer that fails half-way leaves the target as it was.
  bool TakeFile(TEntry* source) override {
    Prompt().ProcessMessages();
    if (CancelRequested) return false;
    std::string dest = CounterpartPath(source);
    if (dest.empty()) dest = AddBackslash(FullPath(Folder)) + source->Name.str();
    std::string rel, why;
    std::string from;
    std::string localCopy;
    if (!store_->RelOf(dest, rel)) {
      why = "it is not on " + store_->Place();
    } else if (auto* other = dynamic_cast<TRemoteMechanism*>(source->Parent->Mechanism.get())) {
      from = other->store_->PathOf(other->RelOfEntry(source));
    } else if (!StoreOf(source)) {
      // A relative path that begins with "-" is no option of rclone's.
      from = FullPath(source);
      if (from[0] == '-') from = "./" + from;
    } else {
      localCopy = LocalCopyOf(source, why);
      from = localCopy;
    }
    if (!from.empty()) {
      const std::string name = platform::FileNamePart(rel);
      const std::string partial = JoinRel(FolderOfRel(rel), ".~quorva-" + name + ".partial");
      platform::TRunResult r = Rclone({"copyto", from, store_->PathOf(partial)});
      if (r.Status == 0) r = Rclone({"moveto", store_->PathOf(partial), store_->PathOf(rel)});
      if (!localCopy.empty()) platform::RemoveFile(localCopy);
      store_->Changed(rel);
      if (r.Status == 0) return true;
      why = RcloneError(r);
      // What was sent so far goes; when even that fails, the message says
      // where it is.
      const platform::TRunResult gone = Rclone({"deletefile", store_->PathOf(partial)});
      const int left =
          gone.Status == 0 ? 3 : Rclone({"lsjson", "--stat", store_->PathOf(partial)}).Status;
      if (left == 0) why += "\r\rPart of it is left on the remote as " + store_->PathOf(partial) + ".";
      else if (left != 3 && left != 4)
        why += "\r\rPart of it may be left on the remote as " + store_->PathOf(partial) + ".";
    }
    ShowMessage(MsgKind::Error, "Could not copy " + FullPath(source) + "\r to " + dest + "\r\r" + why);
    return false;
  }

  bool CreateFolder(const std::string& name, TFolder* made) override {
    const std::string rel = JoinRel(RelativePath(Folder), name);
    const platform::TRunResult r = Rclone({"mkdir", store_->PathOf(rel)});
    if (r.Status == 0) {
      made->Mechanism = std::make_unique<TRemoteMechanism>(made, store_);
      store_->Changed(rel);
      return true;
    }
    ShowMessage(MsgKind::Information,
                "Error creating folder\r" + store_->PathOf(rel) + "\r\r" + RcloneError(r));
    return false;
  }

  bool DeleteEntry(TEntry* entry) override {
    const std::string rel = RelOfEntry(entry);
    const platform::TRunResult r = Rclone({"deletefile", store_->PathOf(rel)});
    store_->Changed(rel);
    if (r.Status == 0) return true;
    ShowMessage(MsgKind::Error, "Could not delete " + FullPath(entry) + "\r\r" + RcloneError(r));
    return false;
  }

  bool RenameEntry(TEntry* entry, const std::string& newName) override {
    const std::string oldPath = FullPath(entry);
    const bool isName = !newName.empty() && newName != "." && newName != ".." &&
                        newName.find_first_of(std::string("/\0", 2)) == std::string::npos;
    std::string why;
    if (isName && newName == entry->Name.view()) return true;
    if (isName) {
      const std::string rel = RelOfEntry(entry);
      const std::string to = JoinRel(FolderOfRel(rel), newName);
      // rclone would replace what has the new name: the rename is refused.
      const platform::TRunResult there = Rclone({"lsjson", "--stat", store_->PathOf(to)});
      if (there.Status == 0) {
        why = "\r\r" + newName + " is there already.";
      } else if (there.Status != 3 && there.Status != 4) {
        why = "\r\r" + RcloneError(there);
      } else {
        const platform::TRunResult r = Rclone({"moveto", store_->PathOf(rel), store_->PathOf(to)});
        store_->Changed(rel);
        store_->Changed(to);
        if (r.Status == 0) {
          if (entry->IsFolder()) store_->FolderRenamed(rel, to);
          entry->Name = newName;
          return true;
        }
        why = "\r\r" + RcloneError(r);
      }
    }
    ShowMessage(MsgKind::Error, "Could not rename " + oldPath + why);
    return false;
  }

  bool RemoveFolder() override {
    const std::string rel = RelativePath(Folder);
    const platform::TRunResult r = Rclone({"rmdir", store_->PathOf(rel)});
    store_->Changed(rel);
    if (r.Status == 0) return true;
    ShowMessage(MsgKind::Warning, "Cannot remove folder " + FullPath(Folder) + "\r\r" + RcloneError(r));
    return false;
  }

  bool OpenEntry(TEntry* entry) override {
    std::string error;
    const std::string copy = LocalCopyOf(entry, error);
    if (!copy.empty() && platform::StartDetached({TDirectory::OpenCommand, copy})) return true;
    if (error.empty()) error = "Error Code = " + std::to_string(ErrorCodeNumber(errno));
    ShowMessage(MsgKind::Error, "Could not open " + FullPath(entry) + "\r\r" + error);
    return false;
  }

  uint32_t EntryChecksum(TEntry* entry) override {
    std::string error;
    auto reader = OpenContents(entry, error);
    uint32_t sum = 0;
    std::vector<char> buffer(256 * 1024);
    for (long n = reader ? 1 : -1; n > 0;) {
      n = reader->Read(buffer.data(), buffer.size());
      if (n > 0) sum = UpdateChecksum(sum, buffer.data(), static_cast<size_t>(n));
      if (n < 0) error = reader->Error;
    }
    if (!error.empty())
      throw std::system_error(EIO, std::generic_category(),
                              "Cannot read " + FullPath(entry) + ": " + error);
    return sum;
  }

  std::unique_ptr<TContentsReader> OpenContents(TEntry* entry, std::string& error) override {
    auto out = platform::TProgramOutput::Start(
        {RcloneProgram, "cat", store_->PathOf(RelOfEntry(entry)), "--ask-password=false"}, error);
    if (!out) return nullptr;
    return std::make_unique<TRcloneReader>(std::move(out));
  }

  std::vector<std::string> HashKinds() const override { return store_->Kinds(); }
  bool CanHash(std::string_view kind) const override {
    const std::vector<std::string> kinds = store_->Kinds();
    return kind == "xxh3-128" || platform::CryptoHashAvailable(kind) ||
           std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  }
  bool Hash(TEntry* entry, std::string_view kind, std::string& value, std::string& error) override {
    const std::vector<std::string> kinds = store_->Kinds();
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      if (!store_->Hash(RelOfEntry(entry), std::string(kind), value, error)) return false;
      if (!value.empty()) return true;
    }
    // One the service does not keep for this file is worked out by reading.
    return TFolderMechanism::Hash(entry, kind, value, error);
  }

 private:
  static uint32_t Attributes(std::string_view name, bool folder) {
    return (folder ? kAttrFolder : 0u) | (!name.empty() && name[0] == '.' ? kAttrHidden : 0u);
  }
  std::string RelOfEntry(const TEntry* entry) const { return RelativePath(entry); }

  std::shared_ptr<TRemoteStore> store_;
};

std::mutex remotesLock;
bool remotesRead = false;
std::vector<std::string> remotes;

}  // namespace

void ForgetRemotes() {
  std::lock_guard<std::mutex> hold(remotesLock);
  remotesRead = false;
  remotes.clear();
}

std::vector<std::string> KnownRemotes() {
  std::lock_guard<std::mutex> hold(remotesLock);
  if (!remotesRead) {
    remotesRead = true;
    const platform::TRunResult r = Rclone({"listremotes"});
    size_t at = 0;
    while (r.Status == 0 && at < r.Out.size()) {
      size_t end = r.Out.find('\n', at);
      if (end == std::string::npos) end = r.Out.size();
      std::string name = r.Out.substr(at, end - at);
      at = end + 1;
      if (!name.empty() && name.back() == ':') name.pop_back();
      if (!name.empty()) remotes.push_back(name);
    }
  }
  return remotes;
}

bool LooksLikeRemote(const std::string& place) {
  const size_t colon = place.find(':');
  if (colon == std::string::npos || colon == 0 || place.find('/') < colon) return false;
  if (platform::FileExists(place) || platform::IsDirectory(place)) return false;
  const std::vector<std::string> known = KnownRemotes();
  return std::find(known.begin(), known.end(), place.substr(0, colon)) != known.end();
}

bool OpenRemoteSide(TTreeCompare& tree, TSide side, std::string& error) {
  auto store = std::make_shared<TRemoteStore>(tree.Base(side));
  if (tree.Criteria.CheckContents()) store->StartHashes();
  std::string why;
  const bool ok = store->ListAll(why);
  if (!ok) error = "Cannot list " + tree.Base(side) + ": " + why;
  TFolder* base = tree.Folder(side);
  base->ClearChildren();
  base->Mechanism = std::make_unique<TRemoteMechanism>(base, std::move(store));
  return ok;
}

}  // namespace qv
