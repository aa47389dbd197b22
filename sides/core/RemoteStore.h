// What a remote side holds, and how rclone is run for it: the listing, the
// service's features and hashes, kept for the side's folders to share.
#pragma once

#include <algorithm>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "folders/core/SideStore.h"
#include "platform/ChildProcess.h"
#include "platform/CryptoHash.h"
#include "platform/FileTime.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Side.h"

namespace qv::rclone {

using nlohmann::json;

// rclone with `args`; never prompting on a terminal, reading nothing.
platform::TRunResult Rclone(std::vector<std::string> args);

// The listing runs, ended at the first folder that cannot be listed: rclone
// would go on trying each of the rest, a pause apiece, when the service is
// gone, and the side is refused either way.
platform::TRunResult RcloneListing(std::vector<std::string> args);

// What rclone said on failing: its last line without its time stamp.
std::string RcloneError(const std::string& err, int status);
std::string RcloneError(const platform::TRunResult& r);

// RFC 3339 as rclone writes times ("2006-01-02T15:04:05.999999999Z07:00"),
// as a UTC file time; false when it is not one.
bool ParseTime(const std::string& text, int64_t& utc);

std::string FolderOfRel(const std::string& rel);

std::string JoinRel(const std::string& folder, const std::string& name);

struct TItem {
  std::string name;
  bool folder = false;
  int64_t size = 0;
  int64_t time = 0;  // UTC file time
};

bool ItemFrom(const json& j, TItem& item, std::string& path);

void SortItems(std::vector<TItem>& items);

class TRemoteStore : public TSideStore {
 public:
  explicit TRemoteStore(std::string place) : place_(std::move(place)) {}
  TSideKind Kind() const override { return TSideKind::Remote; }
  const std::string& Place() const override { return place_; }
  std::string Describe() const override { return "the remote " + place_; }
  std::string Caption(const std::string& shown) const override { return shown + " (remote)"; }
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

}  // namespace qv::rclone
