// Copying a closed folder of many small files with the copy command, beside
// `cp -r` of the same tree; and a snapshot of the tree beside `cksum` of all
// its files. Run: build/bench/fileops_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileops/core/FileOps.h"
#include "folders/core/Folders.h"
#include "folders/core/Snapshot.h"
#include "folders/core/TreeCompare.h"
#include "shell/core/Prompt.h"
#include "shell/core/Switches.h"

namespace fs = std::filesystem;

namespace {

// 20 folders of 100 files of 16 KiB each (about 31 MiB).
const fs::path& Data() {
  // Built once, on the first call, and shared by the benchmarks here; they call Data() before
  // their timing loops, so building the tree is not timed.
  static fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("qv-fileops-bench-" + std::to_string(::getpid()));
    std::string block(16384, 'x');
    for (int d = 0; d < 20; ++d) {
      fs::create_directories(r / "L" / "tree" / ("d" + std::to_string(d)));
      for (int f = 0; f < 100; ++f) {
        // Sets the files of one folder apart by their first byte, 0 to 99; f5 still has the same
        // bytes in d0 as in d19.
        block[0] = static_cast<char>(f);
        std::ofstream(r / "L" / "tree" / ("d" + std::to_string(d)) / ("f" + std::to_string(f))) << block;
      }
    }
    fs::create_directories(r / "R");
    // atexit takes a plain function pointer, so the lambda can't capture r and forms the path
    // again from the process id; the two expressions must stay alike.
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("qv-fileops-bench-" + std::to_string(::getpid())));
    });
    return r;
  }();
  return root;
}

void BM_CopyClosedFolder(benchmark::State& state) {
  const fs::path& r = Data();
  qv::ConfirmCopy = false;
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the last round's copy before the tree is listed, so each round starts with an empty
    // R.
    fs::remove_all(r / "R" / "tree");
    qv::TTreeCompare tree;
    tree.SetBases((r / "L").string(), (r / "R").string());
    tree.ShowFolders = true;
    tree.CutoffDisabled = true;
    tree.SetDisplayFilter(qv::TDisplayFilter::AnyFiles);
    // Opens the root pair only, so L/tree stays closed as row 0, the one row selected below: the
    // copy is handed a folder, not its 2000 files.
    tree.ExpandPair(tree.Root.get());
    qv::TRowSelection sel{0};
    state.ResumeTiming();
    qv::CopySelection(tree, sel, qv::TSide::Left);
  }
}
BENCHMARK(BM_CopyClosedFolder)->Unit(benchmark::kMillisecond);

void BM_CpRecursive(benchmark::State& state) {
  const fs::path& r = Data();
  const std::string cmd = "cp -r '" + (r / "L" / "tree").string() + "' '" + (r / "R").string() + "/'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(r / "R" / "tree");
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
  }
}
BENCHMARK(BM_CpRecursive)->Unit(benchmark::kMillisecond);

void BM_SnapshotWholeTree(benchmark::State& state) {
  const fs::path& r = Data();
  // Lies beside L, not in it, so neither the snapshot nor the cksum run below takes it in.
  const std::string out = (r / "snap.bin").string();
  for (auto _ : state) {
    qv::TFolder base(nullptr, (r / "L").string());
    qv::ReadWholeTree(&base);
    std::string error;
    qv::SaveSnapshot(&base, out, error);
  }
}
BENCHMARK(BM_SnapshotWholeTree)->Unit(benchmark::kMillisecond);

void BM_CksumWholeTree(benchmark::State& state) {
  const fs::path& r = Data();
  // The + hands many files to each cksum, so 2000 files don't cost 2000 process starts.
  const std::string cmd = "find '" + (r / "L").string() + "' -type f -exec cksum {} + > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cksum failed");
}
BENCHMARK(BM_CksumWholeTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
