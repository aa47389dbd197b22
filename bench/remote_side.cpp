// Compares a local folder with a remote through rclone, contents included,
// for the benchmark script until the report opens remote sides itself:
//   remote_side_bench LOCAL REMOTE:PATH
// prints how many pairs differ and how many are one-sided.
#include <iostream>
#include <string>

#include "folders/core/TreeCompare.h"
#include "sides/core/RemoteSide.h"

namespace {

void Count(const qv::TFolderCompare* pair, long& same, long& differ, long& oneSided) {
  for (const auto& c : pair->Children) {
    if (c->IsFolderPair())
      Count(static_cast<const qv::TFolderCompare*>(c.get()), same, differ, oneSided);
    else if (c->Status == qv::TPairStatus::Match) ++same;
    else if (c->Status == qv::TPairStatus::Mismatch) ++differ;
    else ++oneSided;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: remote_side_bench LOCAL REMOTE:PATH\n";
    return 2;
  }
  qv::TTreeCompare t;
  t.ShowFolders = true;
  t.ShowHidden = true;
  t.CutoffDisabled = true;
  t.SetDisplayFilter(qv::TDisplayFilter::AnyFiles);
  t.Criteria.Flags = qv::TFolderCompareRules::kCheckSize | qv::TFolderCompareRules::kCheckContents;
  t.SetBases(argv[1], argv[2]);
  std::string error;
  if (!qv::OpenRemoteSide(t, qv::TSide::Right, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  t.ExpandAll();
  long same = 0, differ = 0, oneSided = 0;
  Count(t.Root.get(), same, differ, oneSided);
  std::cout << same << " same, " << differ << " differ, " << oneSided << " on one side\n";
  return differ || oneSided ? 1 : 0;
}
