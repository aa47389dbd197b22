// What the fuzz targets share: a prompt that answers without a word, a
// scratch folder of their own, and a way to stop on a broken promise.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/core/Prompt.h"

namespace qv::fuzz {

// Answers every question with the choice that changes nothing, silently:
// a fuzz run asks thousands of them.
class TQuietPrompt : public IPrompt {
 public:
  Answer Show(const Message& m) override { return SafeAnswer(m.buttons); }
  bool PathWarning(const std::string&, std::string&) override { return false; }
  void ProgressShow(const std::string&) override {}
  void ProgressItem(const std::string&) override {}
  void ProgressHide() override {}
  void ProcessMessages() override {}
};

// Installs the quiet prompt for the whole run.
inline void QuietPrompts() {
  static TQuietPrompt prompt;
  SetPrompt(&prompt);
}

// A folder for this run, in memory when /dev/shm is there (the configuration
// file is rewritten on every input); QUORVA_CONFIG_DIR points into it so the
// user's settings are never read or written. Removed at exit.
const std::string& ScratchDir();

// A failed check: says what, and aborts so libFuzzer keeps the input.
[[noreturn]] inline void Broken(std::string_view what, std::string_view detail = {}) {
  // Written as bytes: the detail may hold a NUL.
  std::fputs("broken: ", stderr);
  std::fwrite(what.data(), 1, what.size(), stderr);
  std::fputc('\n', stderr);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace qv::fuzz
