// Runs the headless folder report on two folders, for the benchmark script
// when the program itself is not at hand: folder_report LEFT RIGHT [--contents]
#include <cstring>
#include <iostream>

#include "report/core/FolderReport.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: folder_report LEFT RIGHT [--contents]\n";
    return 2;
  }
  qv::FolderReportRequest rq;
  rq.left = argv[1];
  rq.right = argv[2];
  if (argc > 3 && std::strcmp(argv[3], "--contents") == 0) rq.criteria.SetCheckContents(true);
  std::ios::sync_with_stdio(false);
  return qv::RunFolderReport(rq, std::cout, std::cerr);
}
