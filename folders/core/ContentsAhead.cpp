#include "folders/core/ContentsAhead.h"

#include <algorithm>
#include <chrono>

#include "folders/core/FoldMech.h"

namespace qv {

namespace {

constexpr size_t kFewFiles = 16;

// How long the walk looks for a result a worker is still reading: about one
// small file's read, far less than being woken costs.
constexpr auto kSpin = std::chrono::microseconds(20);
constexpr int64_t kSmallFile = 65536;

TContentsAhead* gActive = nullptr;
int gThreads = 0;

}  // namespace

void SetActiveContentsAhead(TContentsAhead* ahead) { gActive = ahead; }
TContentsAhead* ActiveContentsAhead() { return gActive; }
void SetContentsAheadThreads(int threads) { gThreads = threads > 0 ? threads : 0; }

TContentsAhead::TContentsAhead(int threads) {
  if (threads <= 0) threads = gThreads;
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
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
  source_ = std::move(source);
  textBased_ = textBased;
  flexibleTerm_ = flexibleTerm;
  Refill();
}

void TContentsAhead::Clear() {
  source_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& s : window_)
      if (s->state == TState::Queued) s->state = TState::Dropped;
    queue_.clear();
  }
  window_.clear();
}

void TContentsAhead::Run(TSlot& slot) const {
  const TContentsTask& t = slot.task;
  if (t.right)
    slot.same = CompareContents(t.leftPath, t.rightPath, textBased_, flexibleTerm_, slot.problem);
  else slot.error = ChecksumFile(t.leftPath, slot.sum, slot.readFailed);
}

void TContentsAhead::Refill() {
  // Topped up in batches, so that the workers are woken once a batch rather
  // than once a file.
  if (!source_ || window_.size() > distance_ / 2) return;
  std::vector<std::shared_ptr<TSlot>> added;
  while (window_.size() < distance_) {
    auto slot = std::make_shared<TSlot>();
    if (!source_(slot->task)) {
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

std::shared_ptr<TContentsAhead::TSlot> TContentsAhead::Take(const void* left, const void* right) {
  Refill();
  size_t k = 0;
  while (k < window_.size() && (window_[k]->task.left != left || window_[k]->task.right != right)) ++k;
  if (k == window_.size()) return nullptr;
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
    Run(*again);
    return again;
  }
  std::unique_lock<std::mutex> lock(mu_);
  waitingFor_ = slot.get();
  done_.wait(lock, [&] { return slot->state == TState::Done; });
  waitingFor_ = nullptr;
  return slot;
}

bool TContentsAhead::TakeCompare(const void* left, const void* right, int& same) {
  if (!right) return false;
  std::shared_ptr<TSlot> slot = Take(left, right);
  if (!slot) return false;
  same = slot->same;
  ShowContentsProblem(slot->problem);
  return true;
}

bool TContentsAhead::TakeChecksum(const void* file, uint32_t& sum, int& error, bool& readFailed) {
  std::shared_ptr<TSlot> slot = Take(file, nullptr);
  if (!slot) return false;
  sum = slot->sum;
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
