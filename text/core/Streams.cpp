/*
 * Implements seekable byte streams over a string and over a file descriptor. Each stream keeps its
 * own position, and the file stream passes it to pread and pwrite, so the descriptor's own offset
 * is neither used nor moved. Loading a memory stream instead reads on from where the descriptor
 * stands.
 */
#include "text/core/Streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/PathAt.h"

namespace qv {

int64_t KnownSize(TStream& s) {
  if (auto* m = dynamic_cast<TMemoryStream*>(&s)) return static_cast<int64_t>(m->Data.size());
  if (auto* f = dynamic_cast<TFileStream*>(&s)) {
    struct stat st;
    if (::fstat(f->Fd(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<int64_t>(st.st_size);
  }
  return -1;
}

size_t TMemoryStream::Read(void* buf, size_t n) {
  // Seek may have set a position past the end, and the unsigned subtraction below would then wrap.
  if (pos_ >= Data.size()) return 0;
  size_t take = std::min<uint64_t>(n, Data.size() - pos_);
  std::memcpy(buf, Data.data() + pos_, take);
  pos_ += take;
  return take;
}

size_t TMemoryStream::Write(const void* buf, size_t n) {
  // A gap left by seeking past the end is filled with zero bytes. With 10 bytes held, writing 5 at
  // position 8 overwrites 2 and appends 3.
  if (pos_ > Data.size()) Data.resize(pos_);
  size_t overlap = std::min<uint64_t>(n, Data.size() - pos_);
  std::memcpy(Data.data() + pos_, buf, overlap);
  Data.append(static_cast<const char*>(buf) + overlap, n - overlap);
  pos_ += n;
  return n;
}

bool TMemoryStream::LoadFromFile(const std::string& path, int64_t maxLines) {
  // Plain reads, so that a pipe can be read too.
  const platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  return LoadFromOpenFile(fd.get(), maxLines);
}

bool TMemoryStream::LoadFromOpenFile(int fd, int64_t maxLines) {
  std::string data;
  // Room for a regular file at once, rather than growing (and copying) it.
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const bool bounded = !S_ISREG(st.st_mode);
  char lineEnd = '\0';  // the first CR or LF met
  int64_t lines = 0;
  if (!bounded && st.st_size > 0) {
    data.reserve(static_cast<size_t>(st.st_size));
    // A large copy is filled with a page fault per 2 MiB rather than per 4 KiB.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // Only whole 2 MiB pages inside the buffer are advised: a buffer from 5 to 11 MiB gives 6 to
    // 10, a small one often none.
    const auto from = (reinterpret_cast<uintptr_t>(data.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<uintptr_t>(data.data()) + data.capacity()) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    const size_t n = static_cast<size_t>(got);
    if (bounded) {
      if (!lineEnd)
        for (size_t i = 0; i < n && !lineEnd; ++i)
          if (chunk[i] == '\r' || chunk[i] == '\n') lineEnd = chunk[i];
      // Counting one kind of line end makes CR LF count once.
      if (lineEnd) lines += std::count(chunk, chunk + n, lineEnd);
      // Tested before appending, so the text held never passes the bound.
      if (data.size() + n > kMaxStreamedBytes || (maxLines >= 0 && lines > maxLines)) {
        errno = EFBIG;
        return false;
      }
    }
    data.append(chunk, n);
  }
  // Replaced only after a complete read, so a failed load keeps the old contents and position.
  Data = std::move(data);
  pos_ = 0;
  return true;
}

TFileStream::~TFileStream() = default;

bool TFileStream::OpenRead(const std::string& path) {
  Close();
  platform::TFd fd(platform::OpenPath(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  fd_ = std::move(fd);
  pos_ = 0;
  return true;
}

bool TFileStream::Close() { return fd_.close() == 0; }

size_t TFileStream::Read(void* buf, size_t n) {
  size_t done = 0;
  // One pread may return less than asked before the end, so only 0 ends the loop early. The
  // position moves after the loop, so a throw leaves it unchanged.
  while (done < n) {
    ssize_t got =
        ::pread(fd_.get(), static_cast<char*>(buf) + done, n - done, static_cast<off_t>(pos_ + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      throw EStreamError(std::string("Read error: ") + std::strerror(err), err);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  pos_ += done;
  return done;
}

size_t TFileStream::Write(const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(fd_.get(), static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(pos_ + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (put == 0) {
      // A pwrite that returns 0 sets no errno, yet callers read it after a short count.
      errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(put);
  }
  pos_ += done;
  return done;
}

}  // namespace qv
