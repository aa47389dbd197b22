// Opening a snapshot of a large tree and comparing the live tree against it,
// beside the comparison of the live tree with itself as a second folder:
//   snapshot_side_bench [FILES] [DIR]
// makes DIR (default a new folder under /tmp) with FILES empty files (default
// 1,000,000) in folders of 1000 when it is not there yet, writes its snapshot,
// and prints three runs of each with their ratio.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Compares `live` on the left with `right` (a folder, or the snapshot when given).
double Compare(const std::string& live, const std::string& right,
               std::shared_ptr<const qv::TSnapshotImage> snap) {
  qv::TTreeCompare t;
  t.ShowFolders = true;
  t.ShowHidden = true;
  t.CutoffDisabled = true;
  t.SetDisplayFilter(qv::TDisplayFilter::AnyFiles);
  const auto start = Clock::now();
  t.SetBases(live, right);
  if (snap) qv::UseSnapshotSide(t, qv::TSide::Right, snap);
  t.ExpandAll();
  const double s = Seconds(start);
  if (t.Display.Count() == 0) std::cerr << "nothing compared\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::stol(argv[1]) : 1'000'000;
  const std::string dir = argc > 2 ? argv[2] : "/tmp/quorva-snapshot-bench-" + std::to_string(files);
  namespace fs = std::filesystem;
  if (!fs::exists(dir + "/tree")) {
    for (long i = 0; i < files; ++i) {
      const std::string folder = dir + "/tree/d" + std::to_string(i / 1000);
      if (i % 1000 == 0) fs::create_directories(folder);
      std::ofstream(folder + "/file-" + std::to_string(i) + ".dat");
    }
  }
  const std::string tree = dir + "/tree", snapPath = dir + "/tree.snp";
  if (qv::RunSnapshotCommand(snapPath, tree, std::cerr) != 0) return 2;

  for (int run = 1; run <= 3; ++run) {
    auto start = Clock::now();
    std::string error;
    auto image = qv::TSnapshotImage::Load(snapPath, error);
    const double open = Seconds(start);
    if (!image) {
      std::cerr << error << "\n";
      return 2;
    }
    const double vsSnapshot = Compare(tree, snapPath, image) + open;
    const double vsLive = Compare(tree, tree, nullptr);
    std::printf(
        "run %d: %zu entries; open %.3f s, %.1f bytes an entry; live vs snapshot %.3f s, live vs live "
        "%.3f s, ratio %.2f\n",
        run, image->Count(), open,
        static_cast<double>(image->MemoryBytes()) / static_cast<double>(image->Count()), vsSnapshot,
        vsLive, vsSnapshot / vsLive);
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak resident %ld MiB\n", ru.ru_maxrss / 1024);
  return 0;
}
