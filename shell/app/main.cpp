// The program's entry. Commands without a window run here on the engine
// alone; for the windows the GUI library is loaded and takes over.
#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/core/Headless.h"
#include "cli/core/Startup.h"
#include "platform/DynLib.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qv::TCommandLine cl = qv::ParseCommandLine(args);
  // Checked before a window can open: a mistyped option must not be ignored.
  if (!qv::CheckOptions(cl.Options, std::cerr)) return 2;
  if (qv::IsHeadlessCommand(cl.Options)) {
    // Blocks below 1 MiB (a small text's first arenas and line starts) come
    // from the heap: mapping and unmapping each would cost more than a small
    // compare's whole work. The huge-page arenas are still mapped apart.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    return qv::RunHeadless(args, std::cout, std::cerr);
  }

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
