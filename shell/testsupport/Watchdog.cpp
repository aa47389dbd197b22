/*
 * Runs a job on a detached thread while the caller waits on a condition variable, and ends the
 * process if time runs out. The shared state is reference-counted, so it outlives whichever side
 * finishes first.
 */
#include "shell/testsupport/Watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::test {

void FinishWithin(std::chrono::seconds limit, const std::string& what,
                  const std::function<void()>& work) {
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state, work] {
    work();
    std::lock_guard<std::mutex> lock(state->mu);
    state->done = true;
    state->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mu);
  // The predicate covers work that finished before the wait began, as well as spurious wake-ups.
  if (state->cv.wait_for(lock, limit, [&] { return state->done; })) return;
  ADD_FAILURE() << what << " did not finish within " << limit.count() << " s";
  std::fprintf(stderr, "%s did not finish within %lld s\n", what.c_str(),
               static_cast<long long>(limit.count()));
  // _Exit runs no destructors or exit handlers and need not flush streams, so the messages are
  // flushed here first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace qv::test
