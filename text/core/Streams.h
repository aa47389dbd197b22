// Byte streams the text engine reads lines from and writes saved sides to.
// A stream is read again at random positions (earlier chunks are re-read), so
// its contents must not change while a comparison uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Fd.h"

namespace qv {

// A stream that could not be read. `Code` is the errno behind it.
class EStreamError : public std::runtime_error {
 public:
  EStreamError(const std::string& what, int code) : std::runtime_error(what), Code(code) {}
  int Code;
};

class TStream {
 public:
  virtual ~TStream() = default;
  virtual void Seek(uint64_t pos) = 0;
  // Reads up to n bytes at the position; fewer only at the end. Throws
  // EStreamError when the stream fails.
  virtual size_t Read(void* buf, size_t n) = 0;
  // Answers the number of bytes stored; fewer than n means the write failed
  // and errno tells why.
  virtual size_t Write(const void* buf, size_t n) = 0;
};

// The size of a stream known without reading it (a memory stream, a regular
// file), -1 when unknown.
int64_t KnownSize(TStream& s);

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : Data(std::move(data)) {}

  void Seek(uint64_t pos) override { pos_ = pos; }
  size_t Read(void* buf, size_t n) override;
  size_t Write(const void* buf, size_t n) override;

  // What is not a regular file (a pipe, a device) may never end, so it is
  // read only up to a bound: more bytes, or more line ends of the first kind
  // it shows than `maxLines` (a text that long cannot be aligned within the
  // row limit; -1 for no such bound), and the load fails with EFBIG.
  static constexpr uint64_t kMaxStreamedBytes = uint64_t(256) << 20;
  // Replaces the contents with the file's bytes; false (errno set) when it
  // cannot be read.
  bool LoadFromFile(const std::string& path, int64_t maxLines = -1);
  // The same for a file the caller opened (and closes).
  bool LoadFromOpenFile(int fd, int64_t maxLines = -1);

  std::string Data;

 private:
  uint64_t pos_ = 0;
};

// A file opened by descriptor; reads and writes at its own position.
class TFileStream : public TStream {
 public:
  TFileStream() = default;
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // False with errno set when the file cannot be opened.
  bool OpenRead(const std::string& path);
  // Takes over an open descriptor (closed by this object).
  void Attach(int fd) {
    Close();
    fd_.reset(fd);
    pos_ = 0;
  }
  // Closes the descriptor; false (errno set) when closing reported an error.
  bool Close();
  int Fd() const { return fd_.get(); }

  void Seek(uint64_t pos) override { pos_ = pos; }
  size_t Read(void* buf, size_t n) override;
  size_t Write(const void* buf, size_t n) override;

 private:
  platform::TFd fd_;
  uint64_t pos_ = 0;
};

}  // namespace qv
