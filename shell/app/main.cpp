// The program's entry, built twice. `quorva` (QUORVA_LAUNCHER) runs the
// commands without a window on the engine inside it and hands anything that
// needs the window library to `quorva-qt` by exec: same process, arguments
// and environment. `quorva-qt` runs everything, loading the GUI library for
// the windows.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/core/Headless.h"
#include "cli/core/Startup.h"
#include "platform/DynLib.h"

namespace {

int RunWindows(int argc, char** argv) {
  std::string error;
  std::string lib = qv::GuiLibraryPath();
  auto gui = qv::platform::TDynLib::Open(lib, error);
  if (!gui) {
    std::fprintf(stderr, "quorva: cannot load the window library: %s\n", error.c_str());
    return 2;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(gui->Symbol("QuorvaGuiMain"));
  if (!entry) {
    std::fprintf(stderr, "quorva: %s has no entry\n", lib.c_str());
    return 2;
  }
  int code = entry(argc, argv);
  // Qt's own clean-up runs at exit; unloading it first would pull the code from under it.
  gui.release();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Without TZ the C library reads /etc/localtime again on every conversion
  // of a local time, as a zip's members take one each: reading it once is
  // enough (set before any thread runs; a window started before a change of
  // the system's zone keeps the old one, as most programs do).
  if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  qv::TCommandLine cl = qv::ParseCommandLine(args);
  // Checked before a window can open: a mistyped option must not be ignored.
  if (!qv::CheckOptions(cl.Options, std::cerr)) return 2;
  // Without a display Qt would abort, telling the user to reinstall.
  if (!qv::IsHeadlessCommand(cl.Options)) {
    const std::string reason = qv::NoWindowReason(args);
    if (!reason.empty()) {
      std::fprintf(stderr, "%s\n", reason.c_str());
      return 2;
    }
  }
#ifdef QUORVA_LAUNCHER
  if (qv::NeedsWindowLibrary(cl.Options)) {
    // argv[0] stays as started, so the windows and messages name `quorva`.
    const std::string program = qv::WindowProgramPath();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "quorva: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 2;
  }
#endif
  if (qv::IsHeadlessCommand(cl.Options)) {
    // Blocks below 1 MiB (a small text's first arenas and line starts) come
    // from the heap: mapping and unmapping each would cost more than a small
    // compare's whole work. The huge-page arenas are still mapped apart.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return qv::RunHeadless(args, std::cout, std::cerr);
  }
  return RunWindows(argc, argv);
}
