/*
 * Runs a test's work on a helper thread, either to limit its time or to give it a deep stack.
 * FinishWithin detaches its thread and waits on a shared flag, while RunOnLargeStack joins its
 * thread before returning.
 */
#include "shell/testsupport/Watchdog.h"

#include <gtest/gtest.h>
#include <pthread.h>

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
  // Owned by both threads, so the mutex and flag outlive whichever ends first.
  auto state = std::make_shared<State>();
  std::thread([state, work] {
    work();
    std::lock_guard<std::mutex> lock(state->mu);
    state->done = true;
    state->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mu);
  // The flag is tested under the lock, so work that ends before the wait begins is still noticed.
  if (state->cv.wait_for(lock, limit, [&] { return state->done; })) return;
  ADD_FAILURE() << what << " did not finish within " << limit.count() << " s";
  std::fprintf(stderr, "%s did not finish within %lld s\n", what.c_str(),
               static_cast<long long>(limit.count()));
  // _Exit runs no destructors and need not flush streams, so buffered output is written out first.
  std::fflush(nullptr);
  std::_Exit(1);
}

void RunOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 30);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // Passing the address of `work` is enough, because the join below keeps the caller here until
  // the thread ends.
  const bool started =
      pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    ADD_FAILURE() << "no thread with a large stack";
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace qv::test
