#include "platform/FolderPrefetch.h"

#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qv::platform {

namespace {

// Folders held open for the folders inside them, at most: past that a folder
// is opened by its whole path.
constexpr int kMaxOpenFolders = 256;
std::atomic<int> gOpenFolders{0};

std::string Join(const std::string& path, const std::string& name) {
  if (path.empty() || path.back() == '/') return path + name;
  return path + '/' + name;
}

// The next name of a path below its root, from `at`.
std::string_view NextPart(std::string_view rel, size_t& at) {
  size_t end = rel.find('/', at);
  if (end == std::string_view::npos) end = rel.size();
  std::string_view part = rel.substr(at, end - at);
  at = end + 1;
  return part;
}

// How many bytes two texts share from the start, eight at a time where
// they can.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the processors this process may run on: pinned to 2 of 16, it gets 2.
  // hardware_concurrency may return 0, hence the floor of 1 below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool TFolderPrefetch::WalkOrder::operator()(const Slot* a, const Slot* b) const {
  // A folder before the folders inside it, names as the walk orders them,
  // and the same place under the first root before the second.
  const std::string_view ra = std::string_view(a->path).substr(a->relStart);
  const std::string_view rb = std::string_view(b->path).substr(b->relStart);
  // Whole names the two share from the start compare equal: they are
  // skipped at the speed of a byte compare, as deep paths share most of
  // theirs.
  const size_t common = CommonPrefix(ra, rb);
  size_t ia = 0;
  if (common == ra.size() && common == rb.size()) {
    ia = common;
  } else if (common > 0) {
    const bool atEnd =
        (common == ra.size() && rb[common] == '/') || (common == rb.size() && ra[common] == '/');
    const size_t slash = atEnd ? common : ra.rfind('/', common - 1);
    ia = atEnd ? common : slash == std::string_view::npos ? 0 : slash + 1;
  }
  size_t ib = ia;
  for (;;) {
    const bool endA = ia >= ra.size(), endB = ib >= rb.size();
    if (endA || endB) {
      if (endA != endB) return endA;
      return a->root < b->root;
    }
    const int c = CompareNames(NextPart(ra, ia), NextPart(rb, ib));
    if (c != 0) return c < 0;
  }
}

TFolderPrefetch::TFolderPrefetch(const std::vector<std::string>& roots, bool includeHidden, int threads)
    : includeHidden_(includeHidden) {
  for (size_t i = 0; i < roots.size(); ++i)
    if (!roots[i].empty()) Add(roots[i], roots[i].size(), static_cast<int>(i), nullptr, {});
  if (threads < 0) {
    const int cpus = UsableProcessors();
    // On one processor a worker only takes turns with the walk.
    threads = cpus <= 1 ? 0 : std::min(cpus, 8);
  }
  if (queue_.empty()) return;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

TFolderPrefetch::~TFolderPrefetch() {
  {
    // Set under the lock, so that a worker between testing stop_ and falling asleep cannot miss
    // the wake-up.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  done_.notify_all();
  for (auto& t : threads_) t.join();
}

bool TFolderPrefetch::Add(std::string path, size_t relStart, int root, std::shared_ptr<TFd> parent,
                          std::vector<std::pair<uint64_t, uint64_t>> ancestors) {
  auto slot = std::make_unique<Slot>();
  slot->path = std::move(path);
  const Key key = KeyOf(slot->path);
  if (slots_.count(key) || taken_.count(key.hash)) return false;
  slot->hash = key.hash;
  slot->relStart = relStart;
  slot->root = root;
  slot->parent = std::move(parent);
  slot->ancestors = std::move(ancestors);
  Slot* s = slot.get();
  slots_.emplace(Key{s->path, s->hash}, std::move(slot));
  queue_.insert(s);
  return true;
}

bool TFolderPrefetch::CanStart() {
  if (queue_.empty() || walkReads_) return false;
  // Once full, the workers rest until the walk has taken half, so that they
  // are woken once for many listings rather than once for each.
  if (full_) full_ = waitingFolders_ > kMaxWaitingFolders / 2 || waitingItems_ > kMaxWaitingItems / 2;
  else full_ = waitingFolders_ >= kMaxWaitingFolders || waitingItems_ >= kMaxWaitingItems;
  return !full_;
}

void TFolderPrefetch::Read(Slot& s, std::vector<Next>& next, std::shared_ptr<TFd>& open) {
  TFd fd;
  if (s.parent) {
    const size_t slash = s.path.find_last_of('/');
    s.listed = ReadFolderAt(s.parent->get(), s.path.substr(slash + 1), s.items, &s.self, &fd);
  } else {
    s.listed = ReadFolderAt(AT_FDCWD, s.path, s.items, &s.self, &fd);
  }
  s.parent.reset();
  if (!s.listed) {
    s.error = errno;
    s.selfOk = StatPath(s.path, s.self);
    errno = s.error;
    return;
  }
  s.selfOk = true;
  // In the order the walk keeps children (folders first, then by name), so
  // that the walk's own sort of a large folder finds nothing to do.
  std::sort(s.items.begin(), s.items.end(), [](const FolderItem& a, const FolderItem& b) {
    if (a.st.isDir != b.st.isDir) return a.st.isDir;
    return CompareNames(a.name, b.name) < 0;
  });
  auto ancestors = std::move(s.ancestors);
  s.ancestors = {};
  // Only the nearest ancestors are kept: a copy of the whole chain for every
  // folder would cost a deep tree the square of its depth. A loop to a folder
  // further up is read ahead only until the bound on waiting listings; the
  // walk itself tells every loop.
  if (ancestors.size() >= kAncestorsKept) ancestors.erase(ancestors.begin());
  ancestors.emplace_back(s.self.device, s.self.inode);
  for (const auto& it : s.items) {
    if (!it.st.isDir) continue;
    if (!includeHidden_ && (it.st.attributes & (kAttrHidden | kAttrSystem))) continue;
    if (std::find(ancestors.begin(), ancestors.end(), std::make_pair(it.st.device, it.st.inode)) !=
        ancestors.end())
      continue;
    next.push_back({it.name, ancestors});
  }
  if (!next.empty() && gOpenFolders.fetch_add(1) < kMaxOpenFolders) {
    open = std::shared_ptr<TFd>(new TFd(std::move(fd)), [](TFd* p) {
      delete p;
      gOpenFolders.fetch_sub(1);
    });
  } else if (!next.empty()) {
    gOpenFolders.fetch_sub(1);
  }
}

void TFolderPrefetch::Finish(Slot& s, std::vector<Next>& next, const std::shared_ptr<TFd>& open,
                             bool byWorker) {
  s.state = TState::Done;
  if (s.counted) waitingItems_ += s.items.size();
  const bool root = s.relStart == s.path.size();
  for (auto& n : next) {
    std::string path = Join(s.path, n.name);
    const size_t relStart = root ? path.size() - n.name.size() : s.relStart;
    Add(std::move(path), relStart, s.root, open, std::move(n.ancestors));
  }
  // A worker goes on with one of them itself: waking another for a folder
  // with one subfolder would only hand a chain of folders from thread to
  // thread.
  const size_t wake = byWorker && !next.empty() ? next.size() - 1 : next.size();
  // Folders enough to read side by side again: the workers take them.
  if (walkReads_ && queue_.size() >= kWalkReadsUntil) {
    walkReads_ = false;
    caughtUp_ = 0;
    work_.notify_all();
    return;
  }
  for (size_t i = 0; i < wake && i < static_cast<size_t>(idle_); ++i) work_.notify_one();
}

void TFolderPrefetch::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [this] { return stop_ || CanStart(); });
    --idle_;
    if (stop_) return;
    Slot* s = *queue_.begin();
    queue_.erase(queue_.begin());
    s->state = TState::Reading;
    // A read in progress counts as waiting: it will be.
    s->counted = true;
    ++waitingFolders_;
    mostWaiting_ = std::max(mostWaiting_, waitingFolders_);
    lock.unlock();
    std::vector<Next> next;
    std::shared_ptr<TFd> open;
    Read(*s, next, open);
    lock.lock();
    Finish(*s, next, open, true);
    open.reset();
    if (walkWaits_) done_.notify_all();
  }
}

bool TFolderPrefetch::Take(const std::string& path, bool& listed, std::vector<FolderItem>& items,
                           bool& selfOk, FileStat& self) {
  std::unique_lock<std::mutex> lock(mu_);
  auto found = slots_.find(KeyOf(path));
  if (found == slots_.end()) return false;
  Slot& s = *found->second;
  for (bool waited = false;; waited = true) {
    switch (s.state) {
      case TState::Done: {
        if (!waited && queue_.size() >= kWalkReadsUntil) caughtUp_ = 0;
        const bool wasFull = full_;
        if (s.counted) {
          --waitingFolders_;
          waitingItems_ -= s.items.size();
        }
        listed = s.listed;
        selfOk = s.selfOk;
        items = std::move(s.items);
        self = s.self;
        const int error = s.error;
        taken_.insert(s.hash);
        slots_.erase(slots_.find(Key{s.path, s.hash}));  // a worker may have moved it since
        if (wasFull && idle_ > 0 && CanStart()) work_.notify_all();
        lock.unlock();
        if (!listed) errno = error;
        return true;
      }
      case TState::Queued:
        // Not started yet: reading it here is quicker than waiting.
        ReadOnWalk(lock, s);
        break;
      case TState::Reading:
        if (stop_) return false;
        // The walk has caught up with the workers and nothing else waits to
        // be read: a chain of single folders, which one thread reads best.
        // The walk reads on by itself until there are folders enough again.
        if (queue_.size() < kWalkReadsUntil && ++caughtUp_ >= kCaughtUpToWalk) walkReads_ = true;
        WaitForWorker(lock, s);
        break;
    }
  }
}

void TFolderPrefetch::ReadOnWalk(std::unique_lock<std::mutex>& lock, Slot& s) {
  queue_.erase(&s);
  s.state = TState::Reading;
  lock.unlock();
  std::vector<Next> next;
  std::shared_ptr<TFd> open;
  const int saved = errno;
  Read(s, next, open);
  errno = saved;
  lock.lock();
  Finish(s, next, open, true);
}

void TFolderPrefetch::WaitForWorker(std::unique_lock<std::mutex>& lock, const Slot& s) {
  // Most folders are read in a few microseconds: the walk looks again a few
  // times before it sleeps, as a sleep and a wake-up for each folder would
  // cost a chain of small folders more than reading them.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  lock.unlock();
  while (s.state.load(std::memory_order_acquire) == TState::Reading &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  lock.lock();
  if (s.state != TState::Reading || stop_) return;
  walkWaits_ = true;
  done_.wait(lock);
  walkWaits_ = false;
}

TFolderPrefetch::TPeek TFolderPrefetch::Peek(
    const std::string& path,
    const std::function<void(bool listed, const std::vector<FolderItem>& items)>& seen, bool wait) {
  std::unique_lock<std::mutex> lock(mu_);
  auto found = slots_.find(KeyOf(path));
  if (found == slots_.end()) return TPeek::Gone;
  Slot& s = *found->second;
  for (;;) {
    if (!wait && s.state != TState::Done) return TPeek::NotYet;
    switch (s.state) {
      case TState::Done: seen(s.listed, s.items); return TPeek::Ready;
      case TState::Queued:
        // Read here, and kept for the walk: it would read it or wait for it
        // all the same.
        ReadOnWalk(lock, s);
        break;
      case TState::Reading:
        if (stop_) return TPeek::Gone;
        WaitForWorker(lock, s);
        break;
    }
  }
}

bool TFolderPrefetch::ReadUncovered(const std::string& path, std::vector<FolderItem>& items,
                                    FileStat& self) {
  // A folder is read from the open folder above it when that was one of the
  // last read here, so a deep folder costs one step, not a walk of its path.
  const size_t slash = path.find_last_of('/');
  int dir = AT_FDCWD;
  std::string name = path;
  if (slash != std::string::npos && slash > 0 && slash + 1 < path.size()) {
    const std::string_view parent = std::string_view(path).substr(0, slash);
    for (const auto& [p, fd] : recent_)
      if (p == parent) {
        dir = fd.get();
        name = path.substr(slash + 1);
        break;
      }
  }
  TFd fd;
  if (!ReadFolderAt(dir, name, items, &self, &fd)) return false;
  if (recent_.size() >= kRecentKept) recent_.erase(recent_.begin());
  recent_.emplace_back(path, std::move(fd));
  return true;
}

bool ReadListing(TFolderPrefetch* prefetch, const std::string& path, std::vector<FolderItem>& items,
                 bool& selfOk, FileStat& self) {
  bool listed = false;
  if (prefetch && prefetch->Take(path, listed, items, selfOk, self)) return listed;
  selfOk = false;
  if (prefetch ? !prefetch->ReadUncovered(path, items, self)
               : !ReadFolderAt(AT_FDCWD, path, items, &self, nullptr))
    return false;
  selfOk = true;
  return true;
}

}  // namespace qv::platform
