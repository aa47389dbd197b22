// Reads file contents ahead of a walk on worker threads: the contents
// compares of a folder pair's files and the checksums of a snapshot. The walk
// stays on the caller's thread and asks for each result in its own order; a
// result is handed over then, with its warning shown at that moment, so what
// the user sees and in which order is what reading one file after the other
// gives. The workers run at most a fixed number of files ahead of the walk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "folders/core/QuickCompare.h"

namespace qv {

// One file (a checksum) or two (a contents compare) the walk will ask for.
// The keys name them to the walk (its entries); only the paths are read.
struct TContentsTask {
  const void* left = nullptr;
  const void* right = nullptr;  // null: the checksum of left
  std::string leftPath, rightPath;
  int64_t size = -1;  // the larger file's listed size; -1 unknown
};

// Gives the next task of the walk on the caller's thread; false when there
// are no more.
using TContentsSource = std::function<bool(TContentsTask&)>;

class TContentsAhead {
 public:
  // `threads` 0 takes the number SetContentsAheadThreads set, else one from
  // the machine. No thread starts before the first plan.
  explicit TContentsAhead(int threads = 0);
  ~TContentsAhead();  // stops the workers and drops what was not taken
  TContentsAhead(const TContentsAhead&) = delete;
  TContentsAhead& operator=(const TContentsAhead&) = delete;

  // What the walk asks for next, in order; replaces the plan before. The
  // source and what its keys name must last until the next Plan or Clear.
  // `textBased` and `flexibleTerm` are the quick compare's mode.
  void Plan(TContentsSource source, bool textBased = false, bool flexibleTerm = false);
  void Clear();

  // QuickCompareFiles of a planned pair: 1 same, 0 different, -1 skipped
  // after its warning, which is shown now. Planned tasks before it that the
  // walk passed over are dropped. False when the pair is not among the next
  // planned ones: the caller compares it itself.
  bool TakeCompare(const void* left, const void* right, int& same);
  // ChecksumFile of a planned file, as it answered (nothing is shown).
  bool TakeChecksum(const void* file, uint32_t& sum, int& error, bool& readFailed);

 private:
  enum class TState { Queued, Running, Done, Dropped };
  struct TSlot {
    TContentsTask task;
    // Changed under the mutex; read without it while the walk waits.
    std::atomic<TState> state{TState::Queued};
    int same = 0;
    int error = 0;
    bool readFailed = false;
    uint32_t sum = 0;
    TContentsProblem problem;
  };
  void Run(TSlot& slot) const;
  void Refill();
  void Start();
  std::shared_ptr<TSlot> Take(const void* left, const void* right);
  void Work();

  int threadCount_;
  size_t distance_;
  bool textBased_ = false, flexibleTerm_ = false;
  TContentsSource source_;                     // the caller's thread only
  std::deque<std::shared_ptr<TSlot>> window_;  // planned and not yet taken, in order
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<TSlot>> queue_;  // for the workers, oldest first
  const TSlot* waitingFor_ = nullptr;         // the one the walk waits for
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The read-ahead the tree compare and the snapshot consult, set for the
// length of a walk; null for none.
void SetActiveContentsAhead(TContentsAhead* ahead);
TContentsAhead* ActiveContentsAhead();

// The number of workers of a read-ahead made with 0; 0 again picks one from
// the machine.
void SetContentsAheadThreads(int threads);

// Makes a read-ahead the active one for its lifetime (and the one before
// active again after it).
class TContentsAheadScope {
 public:
  TContentsAheadScope() : before_(ActiveContentsAhead()) { SetActiveContentsAhead(&ahead_); }
  ~TContentsAheadScope() { SetActiveContentsAhead(before_); }
  TContentsAheadScope(const TContentsAheadScope&) = delete;
  TContentsAheadScope& operator=(const TContentsAheadScope&) = delete;
  TContentsAhead& Ahead() { return ahead_; }

 private:
  TContentsAhead* before_;
  TContentsAhead ahead_;
};

}  // namespace qv
