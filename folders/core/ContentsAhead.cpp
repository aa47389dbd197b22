#include "folders/core/ContentsAhead.h"

#include <algorithm>
#include <chrono>

#include "folders/core/FoldMech.h"
#include "platform/FolderPrefetch.h"

namespace qv {

namespace {

constexpr size_t kFewFiles = 16;

// How long the walk looks for a result a worker is still reading: about one
// small file's read, far less than being woken costs.
constexpr auto kSpin = std::chrono::microseconds(20);
constexpr int64_t kSmallFile = 65536;
// Asks in a row that a plan across folders did not foresee, after which it is
// taken to be behind the walk and what it planned is dropped.
constexpr int kMaxMisses = 8;

int gThreads = 0;

}  // namespace

void SetContentsAheadThreads(int threads) { gThreads = threads > 0 ? threads : 0; }

TContentsAhead::TContentsAhead(int threads) {
  if (threads <= 0) threads = gThreads;
  if (threads <= 0) {
    // On one processor a worker only takes turns with the walk.
    const int cpus = platform::UsableProcessors();
    threads = cpus <= 1 ? 0 : std::clamp(cpus, 2, 8);
  }
  threadCount_ = threads;
  // Far enough ahead that no worker waits on the walk handing out the next
  // file, near enough that little is read in vain when the walk stops.
  distance_ = static_cast<size_t>(32 * threads);
}

TContentsAhead::~TContentsAhead() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

void TContentsAhead::Start() {
  if (!threads_.empty()) return;
  for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { Work(); });
}

void TContentsAhead::Plan(TContentsSource source, bool textBased, bool flexibleTerm) {
  Clear();
  if (source)
    source_ = [source = std::move(source)](TContentsTask& t) {
      return source(t) ? TNextTask::Task : TNextTask::End;
    };
  textBased_ = textBased;
  flexibleTerm_ = flexibleTerm;
  Refill();
}

void TContentsAhead::PlanAcrossFolders(TContentsPlanner planner, bool textBased, bool flexibleTerm) {
  Clear();
  source_ = std::move(planner);
  acrossFolders_ = source_ != nullptr;
  textBased_ = textBased;
  flexibleTerm_ = flexibleTerm;
  Refill();
}

void TContentsAhead::Clear() {
  source_ = nullptr;
  acrossFolders_ = false;
  misses_ = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& s : window_)
      if (s->state == TState::Queued) s->state = TState::Dropped;
    queue_.clear();
  }
  window_.clear();
}

void TContentsAhead::Run(TSlot& slot) {
  const TContentsTask& t = slot.task;
  if (t.right || !t.rightPath.empty())
    slot.same =
        CompareContents(t.leftPath, t.rightPath, slot.textBased, slot.flexibleTerm, slot.problem);
  else slot.error = ChecksumFile(t.leftPath, slot.sum, slot.readFailed, &slot.digest);
}

void TContentsAhead::Refill() {
  // Topped up in batches, so that the workers are woken once a batch rather
  // than once a file.
  if (!source_ || threadCount_ == 0 || window_.size() > distance_ / 2) return;
  std::vector<std::shared_ptr<TSlot>> added;
  while (window_.size() < distance_) {
    auto slot = std::make_shared<TSlot>();
    slot->textBased = textBased_;
    slot->flexibleTerm = flexibleTerm_;
    const TNextTask next = source_(slot->task);
    if (next == TNextTask::Later) break;
    if (next == TNextTask::End) {
      source_ = nullptr;
      break;
    }
    window_.push_back(slot);
    added.push_back(std::move(slot));
  }
  // A plan of a few files (a small folder) is read on the walk's thread:
  // waking a worker for it costs more than it saves.
  if (added.empty() || (!source_ && window_.size() < kFewFiles)) return;
  Start();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& s : added) queue_.push_back(std::move(s));
  }
  for (size_t i = 0; i < added.size() && i < threads_.size(); ++i) work_.notify_one();
}

std::shared_ptr<TContentsAhead::TSlot> TContentsAhead::Take(const void* left, const void* right,
                                                            const std::string* leftPath,
                                                            const std::string* rightPath) {
  Refill();
  auto named = [&](const TContentsTask& t) {
    if (t.left || t.right) return t.left == left && t.right == right;
    return leftPath && rightPath && t.leftPath == *leftPath && t.rightPath == *rightPath;
  };
  size_t k = 0;
  while (k < window_.size() && !named(window_[k]->task)) ++k;
  if (k == window_.size()) {
    if (acrossFolders_ && !window_.empty() && ++misses_ >= kMaxMisses) {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& s : window_)
        if (s->state == TState::Queued) s->state = TState::Dropped;
      window_.clear();
      misses_ = 0;
    }
    return nullptr;
  }
  misses_ = 0;
  std::shared_ptr<TSlot> slot = window_[k];
  bool here = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    for (size_t i = 0; i < k; ++i)
      if (window_[i]->state == TState::Queued) window_[i]->state = TState::Dropped;
    // Not started yet: reading it here is quicker than waiting for a worker.
    if (slot->state == TState::Queued) {
      slot->state = TState::Running;
      here = true;
    }
  }
  window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(k + 1));
  Refill();
  if (here) {
    Run(*slot);
    return slot;
  }
  // A worker has it: wait a moment, then (a small file) read it again here,
  // as on a busy machine that worker may be off the processor for far
  // longer than reading the file takes.
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (slot->state.load(std::memory_order_acquire) != TState::Done &&
         std::chrono::steady_clock::now() < until) {
  }
  if (slot->state.load(std::memory_order_acquire) == TState::Done) return slot;
  if (slot->task.size >= 0 && slot->task.size <= kSmallFile) {
    auto again = std::make_shared<TSlot>();
    again->task = slot->task;
    again->textBased = slot->textBased;
    again->flexibleTerm = slot->flexibleTerm;
    Run(*again);
    return again;
  }
  std::unique_lock<std::mutex> lock(mu_);
  waitingFor_ = slot.get();
  done_.wait(lock, [&] { return slot->state == TState::Done; });
  waitingFor_ = nullptr;
  return slot;
}

bool TContentsAhead::TakeCompare(const void* left, const void* right, TContentsAnswer& same) {
  if (!right) return false;
  std::shared_ptr<TSlot> slot = Take(left, right);
  if (!slot) return false;
  same = slot->same;
  ShowContentsProblem(slot->problem);
  return true;
}

bool TContentsAhead::TakeCompare(const void* left, const void* right, const std::string& leftPath,
                                 const std::string& rightPath, TContentsAnswer& same) {
  if (!right) return false;
  std::shared_ptr<TSlot> slot = Take(left, right, &leftPath, &rightPath);
  if (!slot) return false;
  same = slot->same;
  ShowContentsProblem(slot->problem);
  return true;
}

bool TContentsAhead::TakeChecksum(const void* file, uint32_t& sum, int& error, bool& readFailed,
                                  TDigest* digest) {
  std::shared_ptr<TSlot> slot = Take(file, nullptr);
  if (!slot) return false;
  sum = slot->sum;
  if (digest) *digest = slot->digest;
  error = slot->error;
  readFailed = slot->readFailed;
  return true;
}

bool TContentsAhead::TakeChecksum(const void* file, const std::string& path, uint32_t& sum, int& error,
                                  bool& readFailed, TDigest* digest) {
  static const std::string kNoRight;
  std::shared_ptr<TSlot> slot = Take(file, nullptr, &path, &kNoRight);
  if (!slot) return false;
  sum = slot->sum;
  if (digest) *digest = slot->digest;
  error = slot->error;
  readFailed = slot->readFailed;
  return true;
}

void TContentsAhead::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::shared_ptr<TSlot> slot = std::move(queue_.front());
    queue_.pop_front();
    if (slot->state != TState::Queued) continue;
    slot->state = TState::Running;
    lock.unlock();
    Run(*slot);
    lock.lock();
    slot->state.store(TState::Done, std::memory_order_release);
    if (waitingFor_ == slot.get()) done_.notify_one();
  }
}

}  // namespace qv
