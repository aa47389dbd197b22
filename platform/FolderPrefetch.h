// Reads whole folder trees ahead on worker threads, so that a long walk over
// them (Expand All) finds each listing ready instead of waiting on the file
// system entry by entry. The walk itself stays on the caller's thread and
// sees exactly what ReadFolder would have given it.
//
// The folders are read in the order the walk takes them (a folder before the
// folders inside it, names in order, the same place under each root one after
// the other), and only a bounded number of listings wait for the walk, so the
// memory they hold stays small however big the trees are. A folder the walk
// asks for before a worker started on it is read by the walk itself; with no
// worker threads (one processor) every folder is read that way, still from
// the open folder above it rather than along its whole path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Fd.h"
#include "platform/FileSystem.h"

namespace qv::platform {

class TFolderPrefetch {
 public:
  // Reads each root and every folder below it (hidden ones only when
  // `includeHidden`); a folder that is one of its own ancestors is not
  // entered. `threads` < 0 picks a number from the processors the program may
  // run on (none with only one).
  TFolderPrefetch(const std::vector<std::string>& roots, bool includeHidden, int threads = -1);
  ~TFolderPrefetch();  // stops the workers and drops what was not taken
  TFolderPrefetch(const TFolderPrefetch&) = delete;
  TFolderPrefetch& operator=(const TFolderPrefetch&) = delete;

  // The listing of a folder this prefetch covers, handed over once (waiting
  // for it when it is still being read): what ReadFolder of the folder would
  // answer, errno included when it was not listed, and the folder's own
  // metadata in `self` when `selfOk`; the entries sorted folders first, then
  // by CompareNames (the walk's order). False for a folder it does not cover.
  bool Take(const std::string& path, bool& listed, std::vector<FolderItem>& items, bool& selfOk,
            FileStat& self);

  // A look at a listing before the walk takes it, reading it first or
  // waiting for it as Take does: Ready after `seen` was given the entries
  // (none when it could not be listed), Gone when this prefetch does not
  // cover the folder or the walk took it already. Without `wait` a listing
  // not read yet is neither read nor waited for: NotYet.
  enum class TPeek { Ready, Gone, NotYet };
  TPeek Peek(const std::string& path,
             const std::function<void(bool listed, const std::vector<FolderItem>& items)>& seen,
             bool wait = true);

  // Listings read but not yet taken, at most: folders, and entries in them.
  static constexpr size_t kMaxWaitingFolders = 512;
  static constexpr size_t kMaxWaitingItems = 32768;
  // The most read listings that were waiting at one time (for tests).
  size_t MostWaitingFolders() const { return mostWaiting_; }

  // On the walk's thread: ReadFolder of a folder this prefetch does not
  // cover (or handed over already), from the open folder above it when that
  // is one of the last few read so.
  bool ReadUncovered(const std::string& path, std::vector<FolderItem>& items, FileStat& self);

 private:
  enum class TState : uint8_t { Queued, Reading, Done };
  struct Slot {
    std::string path;
    size_t hash = 0;      // of the path
    size_t relStart = 0;  // where the path below its root begins
    int root = 0;
    // The open folder the path lies in, shared by its subfolders until they
    // are read; null: open by the whole path.
    std::shared_ptr<TFd> parent;
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;  // device, inode
    // Changed under the mutex; the walk may look at it without.
    std::atomic<TState> state{TState::Queued};
    bool counted = false;  // read by a worker: held against the bound until taken
    bool listed = false, selfOk = false;
    int error = 0;  // errno of the read when not listed
    std::vector<FolderItem> items;
    FileStat self;
  };
  struct WalkOrder {
    bool operator()(const Slot* a, const Slot* b) const;
  };
  struct Next {
    std::string name;
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;
  };

  void Work();
  // Reads a slot the caller has marked Reading, without the lock.
  void Read(Slot& s, std::vector<Next>& next, std::shared_ptr<TFd>& open);
  // With the lock: the read slot is done and its subfolders are queued.
  // `byWorker`: a worker read it (and goes on with the next queued folder).
  void Finish(Slot& s, std::vector<Next>& next, const std::shared_ptr<TFd>& open, bool byWorker);
  bool Add(std::string path, size_t relStart, int root, std::shared_ptr<TFd> parent,
           std::vector<std::pair<uint64_t, uint64_t>> ancestors);
  bool CanStart();
  // On the walk's thread, with `lock` held on entry and exit: a queued slot
  // read here, and a wait for the worker reading one.
  void ReadOnWalk(std::unique_lock<std::mutex>& lock, Slot& s);
  void WaitForWorker(std::unique_lock<std::mutex>& lock, const Slot& s);

  // The nearest ancestors a slot keeps for telling loops.
  static constexpr size_t kAncestorsKept = 64;
  // Folders ReadUncovered read last, held open for the folders inside them.
  static constexpr size_t kRecentKept = 8;
  std::vector<std::pair<std::string, TFd>> recent_;

  bool includeHidden_;
  std::mutex mu_;
  std::condition_variable work_, done_;
  // The folders queued and not yet handed over, by path, and a hash of each
  // path handed over: a folder is read once, however many roots or parents
  // reach it (one base may lie inside the other). Two paths that share a hash
  // only cost a direct read.
  // A path with its hash, worked out once: a deep path is long.
  struct Key {
    std::string_view path;
    size_t hash;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return k.hash; }
  };
  struct KeyEq {
    bool operator()(const Key& a, const Key& b) const { return a.hash == b.hash && a.path == b.path; }
  };
  // A long path is hashed by its start, its end and its length only: hashing
  // every byte of each path of a chain thousands of folders deep would cost
  // the square of its depth. Paths are still told apart by their bytes; two
  // that share a hash only cost a direct read.
  static size_t HashOf(std::string_view path) {
    constexpr size_t kHead = 128, kTail = 256;
    std::hash<std::string_view> h;
    if (path.size() <= kHead + kTail) return h(path);
    return h(path.substr(0, kHead)) ^ (h(path.substr(path.size() - kTail)) * 31) ^
           (path.size() * 0x9E3779B97F4A7C15ull);
  }
  static Key KeyOf(std::string_view path) { return {path, HashOf(path)}; }
  std::unordered_map<Key, std::unique_ptr<Slot>, KeyHash, KeyEq> slots_;
  std::unordered_set<size_t> taken_;
  std::set<Slot*, WalkOrder> queue_;
  size_t waitingFolders_ = 0, waitingItems_ = 0, mostWaiting_ = 0;
  int idle_ = 0;  // workers waiting for something to read
  bool walkWaits_ = false;
  // Takes in a row that found a worker still reading and nothing else
  // queued; past kCaughtUpToWalk the walk reads by itself (walkReads_) until
  // kWalkReadsUntil folders are queued.
  static constexpr int kCaughtUpToWalk = 8;
  static constexpr size_t kWalkReadsUntil = 4;
  int caughtUp_ = 0;
  bool walkReads_ = false;
  bool full_ = false;  // the bound was reached and not yet half taken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The processors this program may run on (its affinity), at least 1.
int UsableProcessors();
// ReadFolder of a folder and its own metadata, from `prefetch` (null for
// none) when it covers the folder. False (errno set) when the folder could
// not be listed.
bool ReadListing(TFolderPrefetch* prefetch, const std::string& path, std::vector<FolderItem>& items,
                 bool& selfOk, FileStat& self);

}  // namespace qv::platform
