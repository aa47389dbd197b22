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

}  // namespace qv::test
