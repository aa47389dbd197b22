#include "platform/FolderPrefetch.h"

#include <algorithm>
#include <cerrno>

namespace qv::platform {

namespace {

TFolderPrefetch* gActive = nullptr;

std::string Join(const std::string& path, const std::string& name) {
  if (path.empty() || path.back() == '/') return path + name;
  return path + '/' + name;
}

}  // namespace

TFolderPrefetch::TFolderPrefetch(const std::vector<std::string>& roots, bool includeHidden, int threads)
    : includeHidden_(includeHidden) {
  for (const auto& r : roots) {
    if (r.empty() || !seen_.insert(r).second) continue;
    pending_.insert(r);
    queue_.push_back({r, {}});
  }
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  if (queue_.empty()) return;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

TFolderPrefetch::~TFolderPrefetch() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  done_.notify_all();
  for (auto& t : threads_) t.join();
}

void TFolderPrefetch::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    // Newest first: the walk goes depth first, and so do the reads.
    Task task = std::move(queue_.back());
    queue_.pop_back();
    ++busy_;
    lock.unlock();

    Result r;
    r.listed = ReadFolder(task.path, r.items);
    if (!r.listed) r.error = errno;
    r.selfOk = StatPath(task.path, r.self);
    std::vector<Task> next;
    if (r.listed && r.selfOk) {
      auto ancestors = task.ancestors;
      ancestors.emplace_back(r.self.device, r.self.inode);
      for (const auto& it : r.items) {
        if (!it.st.isDir) continue;
        if (!includeHidden_ && (it.st.attributes & (kAttrHidden | kAttrSystem))) continue;
        if (std::find(ancestors.begin(), ancestors.end(), std::make_pair(it.st.device, it.st.inode)) !=
            ancestors.end())
          continue;
        next.push_back({Join(task.path, it.name), ancestors});
      }
    }

    lock.lock();
    --busy_;
    pending_.erase(task.path);
    results_[task.path] = std::move(r);
    for (auto& t : next) {
      if (!seen_.insert(t.path).second) continue;
      pending_.insert(t.path);
      queue_.push_back(std::move(t));
    }
    if (!next.empty()) work_.notify_all();
    done_.notify_all();
  }
}

bool TFolderPrefetch::Take(const std::string& path, bool& listed, std::vector<FolderItem>& items,
                           bool& selfOk, FileStat& self) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    auto it = results_.find(path);
    if (it != results_.end()) {
      listed = it->second.listed;
      selfOk = it->second.selfOk;
      items = std::move(it->second.items);
      self = it->second.self;
      const int error = it->second.error;
      results_.erase(it);
      lock.unlock();
      if (!listed) errno = error;
      return true;
    }
    if (stop_ || !pending_.count(path)) return false;
    done_.wait(lock);
  }
}

void SetActivePrefetch(TFolderPrefetch* p) { gActive = p; }

bool ReadListing(const std::string& path, std::vector<FolderItem>& items, bool& selfOk, FileStat& self) {
  bool listed = false;
  if (gActive && gActive->Take(path, listed, items, selfOk, self)) return listed;
  if (!ReadFolder(path, items)) return false;
  selfOk = StatPath(path, self);
  return true;
}

}  // namespace qv::platform
