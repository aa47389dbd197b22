// Paths of any length. The system refuses a path of PATH_MAX bytes or more in
// one call, but a name relative to an open folder only has to fit from that
// folder on, so a deep tree stays reachable: the folder part is opened a few
// thousand bytes at a time and the call is made relative to it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/Fd.h"

namespace qv::platform {

class TPathAt {
 public:
  // A path short enough for one call is used as it is (dir() is AT_FDCWD).
  explicit TPathAt(const std::string& path);
  TPathAt(const TPathAt&) = delete;
  TPathAt& operator=(const TPathAt&) = delete;

  // False when a folder on the way could not be opened; error() is its errno
  // (ENAMETOOLONG for a single name longer than a path may be).
  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  // The folder to call relative to, and the rest of the path from it.
  int dir() const { return dir_ ? dir_.get() : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }

 private:
  TFd dir_;  // none: AT_FDCWD
  int error_ = 0;
  std::string name_;
};

// open(2) of a path of any length; -1 with errno set on failure. Hold the
// answer in a TFd.
int OpenPath(const std::string& path, int flags, mode_t mode = 0);
// stat(2) (lstat(2) when `followLinks` is false) of a path of any length;
// false with errno set on failure.
bool StatAnyPath(const std::string& path, struct stat& st, bool followLinks = true);
// Opens a regular file (links followed) for reading, as a blocking
// descriptor; `st` gets its metadata. Anything else is never opened: a folder
// gives EISDIR, a pipe, socket or device EINVAL. -1 with errno set on failure.
int OpenRegularFile(const std::string& path, struct stat& st);

}  // namespace qv::platform
