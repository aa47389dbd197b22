// Runs work that might never end (a walk that waits on itself) so that a
// test fails instead of hanging the suite.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace qv::test {

// Runs `work` on its own thread and waits up to `limit` for it. When it has
// not finished by then the whole test program stops with a failure message
// naming `what`: the work may still hold the test's data, so nothing after it
// could run safely.
void FinishWithin(std::chrono::seconds limit, const std::string& what,
                  const std::function<void()>& work);

// Runs `work` on a thread with a stack of 1 GiB (only the pages touched are
// used) and waits for it: the walks recurse a few frames per folder level,
// and a sanitizer build's frames are many times larger than a release's.
void RunOnLargeStack(const std::function<void()>& work);

}  // namespace qv::test
