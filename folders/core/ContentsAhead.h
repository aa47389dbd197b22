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

#include "folders/core/EntryCompare.h"
#include "folders/core/QuickCompare.h"

namespace qv {

// One file (a checksum) or two (a contents compare) the walk will ask for.
// The keys name them to the walk (its entries); only the paths are read. A
// compare without keys is named by its two paths: one planned before the walk
// made entries for it.
struct TContentsTask {
  const void* left = nullptr;
  const void* right = nullptr;  // null with no right path: the checksum of left
  std::string leftPath, rightPath;
  int64_t size = -1;  // the larger file's listed size; -1 unknown
};

// Gives the next task of the walk on the caller's thread; false when there
// are no more.
using TContentsSource = std::function<bool(TContentsTask&)>;

// A source that may not know its next task yet (a folder not listed yet) and
// is asked again as the walk goes on.
enum class TNextTask { Task, Later, End };
using TContentsPlanner = std::function<TNextTask(TContentsTask&)>;

class TContentsAhead {
 public:
  // `threads` 0 takes the number SetContentsAheadThreads set, else one from
  // the machine. No thread starts before the first plan.
  // With only one processor it starts none, and every file is read by the
  // walk itself.
  explicit TContentsAhead(int threads = 0);
  ~TContentsAhead();  // stops the workers and drops what was not taken
  TContentsAhead(const TContentsAhead&) = delete;
  TContentsAhead& operator=(const TContentsAhead&) = delete;

  // What the walk asks for next, in order; replaces the plan before. The
  // source and what its keys name must last until the next Plan or Clear.
  // `textBased` and `flexibleTerm` are the quick compare's mode.
  void Plan(TContentsSource source, bool textBased = false, bool flexibleTerm = false);
  // A plan of the pairs of many folders ahead, named by their paths, that
  // stays until Clear: the plans of single folders leave it alone. It may
  // guess wrong; what the walk asks for and it did not plan is read by the
  // walk.
  void PlanAcrossFolders(TContentsPlanner planner, bool textBased, bool flexibleTerm);
  bool PlansAcrossFolders() const { return acrossFolders_; }
  // Asks the plan for more when few tasks are planned: a walk that moves on
  // between asks (through folders without files) keeps it ahead so.
  void PlanMore() { Refill(); }
  void Clear();

  // QuickCompareFiles of a planned pair: Skipped after its warning, which
  // is shown now. Planned tasks before it that the
  // walk passed over are dropped. False when the pair is not among the next
  // planned ones: the caller compares it itself.
  bool TakeCompare(const void* left, const void* right, TContentsAnswer& same);
  // The same, for a pair that may also have been planned by its paths.
  bool TakeCompare(const void* left, const void* right, const std::string& leftPath,
                   const std::string& rightPath, TContentsAnswer& same);
  // ChecksumFile of a planned file, as it answered (nothing is shown), with
  // its strong digest when it could be read.
  bool TakeChecksum(const void* file, uint32_t& sum, int& error, bool& readFailed,
                    TDigest* digest = nullptr);
  // The same, for a file that may also have been planned by its path (a
  // task without keys and with no right path).
  bool TakeChecksum(const void* file, const std::string& path, uint32_t& sum, int& error,
                    bool& readFailed, TDigest* digest = nullptr);

 private:
  enum class TState { Queued, Running, Done, Dropped };
  struct TSlot {
    TContentsTask task;
    // The mode of the plan it came from: a worker may still read it after
    // the next plan changed the mode.
    bool textBased = false, flexibleTerm = false;
    // Changed under the mutex; read without it while the walk waits.
    std::atomic<TState> state{TState::Queued};
    TContentsAnswer same = TContentsAnswer::Different;
    int error = 0;
    bool readFailed = false;
    uint32_t sum = 0;
    TDigest digest{};
    TContentsProblem problem;
  };
  static void Run(TSlot& slot);
  void Refill();
  void Start();
  std::shared_ptr<TSlot> Take(const void* left, const void* right, const std::string* leftPath = nullptr,
                              const std::string* rightPath = nullptr);
  void Work();

  int threadCount_;
  size_t distance_;
  bool textBased_ = false, flexibleTerm_ = false;
  TContentsPlanner source_;  // the caller's thread only
  bool acrossFolders_ = false;
  int misses_ = 0;                             // asks in a row not found in a plan across folders
  std::deque<std::shared_ptr<TSlot>> window_;  // planned and not yet taken, in order
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<TSlot>> queue_;  // for the workers, oldest first
  const TSlot* waitingFor_ = nullptr;         // the one the walk waits for
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The number of workers of a read-ahead made with 0; 0 again picks one from
// the machine.
void SetContentsAheadThreads(int threads);

}  // namespace qv
