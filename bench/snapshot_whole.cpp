// The snapshot of a folder written the old way, the whole tree read first,
// for bench/snapshot_memory.sh to compare the command's file with:
//   snapshot_whole_bench FOLDER OUTFILE
#include <iostream>
#include <string>

#include "folders/core/Folders.h"
#include "folders/core/Snapshot.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: snapshot_whole_bench FOLDER OUTFILE\n";
    return 2;
  }
  qv::TFolder base(nullptr, argv[1]);
  qv::ReadWholeTree(&base);
  std::string error;
  if (!qv::SaveSnapshot(&base, argv[2], error)) {
    std::cerr << error << "\n";
    return 2;
  }
  return 0;
}
