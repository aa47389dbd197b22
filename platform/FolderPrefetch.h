// Reads whole folder trees ahead on worker threads, so that a long walk over
// them (Expand All) finds each listing ready instead of waiting on the file
// system entry by entry. The walk itself stays on the caller's thread and
// sees exactly what ReadFolder would have given it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace qv::platform {

class TFolderPrefetch {
 public:
  // Reads each root and every folder below it (hidden ones only when
  // `includeHidden`); a folder that is one of its own ancestors is not
  // entered. `threads` 0 picks a number from the machine.
  TFolderPrefetch(const std::vector<std::string>& roots, bool includeHidden, int threads = 0);
  ~TFolderPrefetch();  // stops the workers and drops what was not taken
  TFolderPrefetch(const TFolderPrefetch&) = delete;
  TFolderPrefetch& operator=(const TFolderPrefetch&) = delete;

  // The listing of a folder this prefetch covers, handed over once (waiting
  // for it when it is still being read): what ReadFolder and StatPath of the
  // folder would answer, errno included when it was not listed. False for a
  // folder it does not cover.
  bool Take(const std::string& path, bool& listed, std::vector<FolderItem>& items, bool& selfOk,
            FileStat& self);

 private:
  struct Task {
    std::string path;
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;  // device, inode
  };
  struct Result {
    bool listed = false, selfOk = false;
    int error = 0;  // errno of ReadFolder when not listed
    std::vector<FolderItem> items;
    FileStat self;
  };
  void Work();

  bool includeHidden_;
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<Task> queue_;
  // Every folder ever queued: a folder is read once, however many roots or
  // parents reach it (one base may lie inside the other).
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> pending_;  // queued or being read, no result yet
  std::unordered_map<std::string, Result> results_;
  int busy_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The prefetch ReadListing consults, set for the length of a walk; null for none.
void SetActivePrefetch(TFolderPrefetch* p);
// ReadFolder and StatPath of a folder, from the active prefetch when it
// covers the folder. False (errno set) when the folder could not be listed.
bool ReadListing(const std::string& path, std::vector<FolderItem>& items, bool& selfOk, FileStat& self);

}  // namespace qv::platform
