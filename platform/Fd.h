// Owners of open files and folder listings: whatever way a scope is left
// (a return, an exception), the descriptor is closed once.
//
// Closing on the way out keeps errno: the caller often reads errno from the
// call that failed just before. Where close() itself can report the failure
// of a write (ENOSPC, EIO on NFS), call close() and check it.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

class TFd {
 public:
  TFd() noexcept = default;
  explicit TFd(int fd) noexcept : fd_(fd) {}
  ~TFd() { reset(); }
  TFd(TFd&& other) noexcept : fd_(other.release()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the descriptor up without closing it.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the one held (errno kept) and holds `fd` instead.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }
  // Closes now and answers what close(2) answered (-1 with errno set); 0 when
  // nothing is held. The descriptor is gone either way.
  int close() noexcept { return fd_ >= 0 ? ::close(release()) : 0; }

 private:
  int fd_ = -1;
};

// A folder listing (DIR*); closing it closes its descriptor.
class TDir {
 public:
  TDir() noexcept = default;
  explicit TDir(DIR* dir) noexcept : dir_(dir) {}
  // fdopendir of `fd`, which it takes over: on failure it is closed and errno
  // tells why (for no descriptor at all, errno is left to the open that
  // failed).
  explicit TDir(TFd fd) noexcept {
    if (!fd) return;
    dir_ = ::fdopendir(fd.get());
    if (dir_) fd.release();
  }
  ~TDir() { reset(); }
  TDir(TDir&& other) noexcept : dir_(other.release()) {}
  TDir& operator=(TDir&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  TDir(const TDir&) = delete;
  TDir& operator=(const TDir&) = delete;

  DIR* get() const noexcept { return dir_; }
  // The listing's own descriptor, for calls relative to the folder.
  int fd() const noexcept { return dir_ ? ::dirfd(dir_) : -1; }
  bool valid() const noexcept { return dir_ != nullptr; }
  explicit operator bool() const noexcept { return valid(); }

  DIR* release() noexcept {
    DIR* dir = dir_;
    dir_ = nullptr;
    return dir;
  }
  void reset(DIR* dir = nullptr) noexcept {
    if (dir_ && dir_ != dir) {
      const int saved = errno;
      ::closedir(dir_);
      errno = saved;
    }
    dir_ = dir;
  }

 private:
  DIR* dir_ = nullptr;
};

}  // namespace qv::platform
