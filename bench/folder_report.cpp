// Runs the headless folder report on two folders, for the benchmark script
// when the program itself is not at hand, and the whole-tree walk the report
// is checked against: folder_report LEFT RIGHT [--contents] [--whole-tree]
#include <cstring>
#include <iostream>

#include "report/core/FolderReport.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: folder_report LEFT RIGHT [--contents] [--whole-tree]\n";
    return 2;
  }
  qv::FolderReportRequest rq;
  rq.left = argv[1];
  rq.right = argv[2];
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--contents") == 0) rq.criteria.SetCheckContents(true);
    if (std::strcmp(argv[i], "--whole-tree") == 0) rq.wholeTree = true;
  }
  std::ios::sync_with_stdio(false);
  return qv::RunFolderReport(rq, std::cout, std::cerr);
}
