// Listing an archive side against listing the same tree unpacked on disk:
//   archive_side_bench TREE ARCHIVE...
// compares TREE with itself, then each ARCHIVE with itself (both sides read
// the archive, as both sides read the tree), all expanded, and prints the
// best of three runs of each in seconds, one line each.
#include <chrono>
#include <iostream>
#include <string>

#include "folders/core/TreeCompare.h"
#include "sides/core/ArchiveSide.h"

namespace {

using Clock = std::chrono::steady_clock;

double Compare(const std::string& place, bool archive) {
  qv::TTreeCompare t;
  t.ShowFolders = true;
  t.ShowHidden = true;
  t.CutoffDisabled = true;
  t.SetDisplayFilter(qv::TDisplayFilter::AnyFiles);
  const auto start = Clock::now();
  t.SetBases(place, place);
  std::string error;
  for (qv::TSide side : qv::kSides)
    if (archive && !qv::OpenArchiveSide(t, side, error)) std::cerr << error << "\n";
  t.ExpandAll();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (t.Display.Count() == 0) std::cerr << "nothing listed in " << place << "\n";
  return s;
}

double Best(const std::string& place, bool archive) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, Compare(place, archive));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: archive_side_bench TREE ARCHIVE...\n";
    return 2;
  }
  std::cout << "tree " << Best(argv[1], false) << "\n";
  for (int i = 2; i < argc; ++i) std::cout << argv[i] << " " << Best(argv[i], true) << "\n";
  return 0;
}
