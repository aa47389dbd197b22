#include "folders/core/QuickCompare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/PathAt.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"

namespace qv {

namespace {

// Small enough that both buffers stay in the processor's cache, which makes
// it faster than larger reads.
constexpr size_t kBlock = 65528;
constexpr int kLineEnd = 0x100;

// One file being compared: its buffer, position and (text mode) terminators.
class TReader {
 public:
  // False with `error` (a DOS-style code) when the file cannot be opened.
  bool Open(const std::string& path, int& error) {
    path_ = path;
    struct stat st;
    fd_.reset(platform::OpenRegularFile(path, st));
    if (!fd_) {
      // Devices, sockets and pipes are never read for content: each is
      // refused alike, without being opened.
      error = platform::DosCodeFromErrno(errno == EINVAL ? EACCES : errno);
      return false;
    }
    size_ = st.st_size;
    if (size_ > static_cast<int64_t>(kBlock)) ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }

  const std::string& Path() const { return path_; }
  int64_t Size() const { return size_; }
  int Error() const { return error_; }

  // Reads the next block, whole unless the file ends; false on a read error
  // (Error() says which).
  bool Fill() {
    pos_ = 0;
    len_ = 0;
    // The end once seen is the end: asking again would only cost a call.
    if (sawEnd_) {
      eof_ = true;
      return true;
    }
    while (len_ < kBlock) {
      ssize_t n = ::read(fd_.get(), buf_.get() + len_, kBlock - len_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = platform::DosCodeFromErrno(errno);
        return false;
      }
      if (n == 0) {
        sawEnd_ = true;
        eof_ = len_ == 0;
        break;
      }
      len_ += static_cast<size_t>(n);
    }
    offset_ += static_cast<int64_t>(len_);
    return true;
  }

  const unsigned char* Data() const { return buf_.get() + pos_; }
  size_t Available() const { return len_ - pos_; }
  void Skip(size_t n) { pos_ += n; }
  bool AtEnd() const { return eof_; }

  // Text mode: the terminators of this file.
  void SetTerminators(unsigned char t1, unsigned char t2, bool flexible) {
    t1_ = t1;
    t2_ = t2;
    flexible_ = flexible;
    std::memset(special_, 0, sizeof special_);
    special_[26] = true;
    if (t1_) special_[t1_] = true;
    if (flexible_ && t2_) special_[t2_] = true;
  }
  // The first terminator in the buffer decides the file's style. A pair cut
  // by the end of the block is still a pair: the next byte is looked at too.
  void DetectTerminators() {
    for (size_t i = pos_; i < len_; ++i) {
      unsigned char c = buf_[i];
      if (c == 13 || c == 10) {
        unsigned char other = c == 13 ? 10 : 13;
        unsigned char next = 0;
        if (i + 1 < len_) next = buf_[i + 1];
        else if (::pread(fd_.get(), &next, 1, offset_) != 1) next = 0;
        t1_ = c;
        t2_ = next == other ? other : 0;
        return;
      }
    }
  }
  unsigned char T1() const { return t1_; }
  unsigned char T2() const { return t2_; }

  // Ordinary bytes from the current position: they read as themselves.
  size_t PlainRun() const {
    size_t i = pos_;
    while (i < len_ && !special_[buf_[i]]) ++i;
    return i - pos_;
  }

  // The next character of text mode; 0 and AtEnd() at the end of the text.
  // A line end reads as kLineEnd, which no byte of the text can equal: a lone
  // CR that is text in one file is not the other file's line end.
  bool NextChar(int& ch) {
    if (pos_ >= len_ && !eof_ && !Fill()) return false;
    if (eof_ || pos_ >= len_) {
      eof_ = true;
      ch = 0;
      return true;
    }
    unsigned char c = buf_[pos_++];
    // A ^Z ends the text only as the file's last byte (the old end-of-file
    // marker); anywhere else it is an ordinary byte.
    if (c == 26) {
      if (pos_ >= len_ && !eof_ && !Fill()) return false;
      if (eof_ || pos_ >= len_) {
        eof_ = true;
        ch = 0;
        return true;
      }
      ch = c;
      return true;
    }
    if (t1_ && c == t1_) {
      ch = kLineEnd;
      if (t2_) {
        if (pos_ >= len_ && !eof_ && !Fill()) return false;
        if (pos_ < len_ && buf_[pos_] == t2_) ++pos_;
      }
      return true;
    }
    ch = (flexible_ && t2_ && c == t2_) ? kLineEnd : c;
    return true;
  }

 private:
  std::string path_;
  platform::TFd fd_;
  int64_t size_ = 0;
  int64_t offset_ = 0;  // file position after the buffer
  int error_ = 0;
  std::unique_ptr<unsigned char[]> buf_{new unsigned char[kBlock]};
  size_t len_ = 0, pos_ = 0;
  bool eof_ = false;
  bool sawEnd_ = false;  // a read answered 0
  unsigned char t1_ = 13, t2_ = 10;
  bool flexible_ = false;
  bool special_[256] = {};
};

// A read error of `r`: the comparison is skipped.
TContentsAnswer ReadFailed(const TReader& r, TContentsProblem& problem) {
  problem = {TContentsProblem::Kind::Read, r.Path(), r.Error()};
  return TContentsAnswer::Skipped;
}

TContentsAnswer CompareBinary(TReader& l, TReader& r, TContentsProblem& problem) {
  if (l.Size() != r.Size()) return TContentsAnswer::Different;
  for (;;) {
    if (!l.Fill()) return ReadFailed(l, problem);
    if (!r.Fill()) return ReadFailed(r, problem);
    size_t n = l.Available();
    // A file that changed length since it was opened differs.
    if (n != r.Available()) return TContentsAnswer::Different;
    if (n == 0) return TContentsAnswer::Same;
    if (std::memcmp(l.Data(), r.Data(), n) != 0) return TContentsAnswer::Different;
  }
}

TContentsAnswer CompareText(TReader& l, TReader& r, bool flexible, TContentsProblem& problem) {
  if (!l.Fill()) return ReadFailed(l, problem);
  if (!r.Fill()) return ReadFailed(r, problem);
  if (!flexible) {
    l.DetectTerminators();
    r.DetectTerminators();
  }
  l.SetTerminators(l.T1(), l.T2(), flexible);
  r.SetTerminators(r.T1(), r.T2(), flexible);
  for (;;) {
    // Runs of ordinary bytes compare as blocks; terminators one at a time.
    size_t n = std::min(l.PlainRun(), r.PlainRun());
    if (n > 0) {
      if (std::memcmp(l.Data(), r.Data(), n) != 0) return TContentsAnswer::Different;
      l.Skip(n);
      r.Skip(n);
      continue;
    }
    int a, b;
    if (!l.NextChar(a)) return ReadFailed(l, problem);
    if (!r.NextChar(b)) return ReadFailed(r, problem);
    if (l.AtEnd() || r.AtEnd())
      return l.AtEnd() && r.AtEnd() ? TContentsAnswer::Same : TContentsAnswer::Different;
    if (a != b) return TContentsAnswer::Different;
  }
}

}  // namespace

TContentsAnswer CompareContents(const std::string& leftPath, const std::string& rightPath,
                                bool textBased, bool flexibleTerm, TContentsProblem& problem) {
  problem = {};
  TReader left, right;
  int error = 0;
  for (TReader* r : {&left, &right}) {
    if (!r->Open(r == &left ? leftPath : rightPath, error)) {
      problem = {TContentsProblem::Kind::Open, r->Path(), error};
      return TContentsAnswer::Skipped;
    }
  }
  if (textBased) return CompareText(left, right, flexibleTerm, problem);
  return CompareBinary(left, right, problem);
}

void ShowContentsProblem(const TContentsProblem& problem) {
  switch (problem.kind) {
    case TContentsProblem::Kind::None: break;
    case TContentsProblem::Kind::Open:
      ShowWarning("Can't open " + problem.path + "\r" + DosErrorText(problem.code) + "\r\r" +
                  "File skipped.");
      break;
    case TContentsProblem::Kind::Read:
      ShowWarning("Error processing " + problem.path + "\r" + DosErrorText(problem.code) + "\r\r" +
                  "Comparison skipped.");
      break;
  }
}

TContentsAnswer QuickCompareFiles(const std::string& leftPath, const std::string& rightPath,
                                  const TFolderCompareRules& criteria, const TRulesObject& textRules) {
  TContentsProblem problem;
  const TContentsAnswer same =
      CompareContents(leftPath, rightPath, criteria.UseTextBasedQC(), textRules.FlexibleTerm(), problem);
  ShowContentsProblem(problem);
  return same;
}

}  // namespace qv
