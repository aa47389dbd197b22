// Programs run by this one and waited for: an argument vector, never a
// shell; standard input from /dev/null; what they write kept for the caller.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

struct TRunResult {
  // The exit status; -1 when the program could not be started or was ended
  // by a signal (`Err` says which).
  int Status = -1;
  std::string Out, Err;
};

// Runs argv[0] (looked up in PATH) and waits for it. With `stopAt`, each
// line of its standard error is shown to it as it comes, and the program is
// ended at the first for which it says true (a failure that makes the rest
// of the run worthless).
TRunResult RunProgram(const std::vector<std::string>& argv,
                      const std::function<bool(const std::string& line)>& stopAt = {});

// A program whose standard output is read as it is written; its standard
// error is kept for the message.
class TProgramOutput {
 public:
  // Null with `error` when it cannot be started.
  static std::unique_ptr<TProgramOutput> Start(const std::vector<std::string>& argv, std::string& error);
  // Ends the program if it still runs.
  ~TProgramOutput();
  TProgramOutput(const TProgramOutput&) = delete;
  TProgramOutput& operator=(const TProgramOutput&) = delete;

  // Up to `size` bytes: how many, 0 at the end, -1 when reading failed.
  long Read(char* buffer, size_t size);
  // Waits for the program: its exit status (-1 for a signal) and what it
  // wrote on standard error.
  int Finish(std::string& err);

 private:
  TProgramOutput() = default;
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

}  // namespace qv::platform
