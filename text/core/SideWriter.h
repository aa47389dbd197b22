// Writing one side of an aligned comparison back out as bytes: its lines as
// the rows now show them, with their pending edits, in the file's own
// line-end style. TLineWriter holds the line-end rules, for any writer that
// puts lines of texts one after another (a side, a merged text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/Side.h"
#include "text/core/StreamCache.h"
#include "text/core/Streams.h"
#include "text/core/TextComparison.h"

namespace qv {

// Writes one side of `cmp` to `stream`. Answers 0, or
// the error code (platform/Errors.h) of a write that stored fewer bytes than
// it was given. A read error of a side's own stream is thrown (EStreamError).
int SaveSide(TTextComparison& cmp, TSide side, TStream& stream);

// The line end a saved text takes: that of the first of `texts` that has
// one (null entries are skipped), else LF.
std::string SavedLineEnd(std::initializer_list<const TStreamCache*> texts);

// Lines of indexed texts written one after another with one line end. A
// line that had no line end (a file's last) gets one only when another line
// follows it; pieces of a line longer than a chunk are joined again when
// they follow each other. Throws TLineWriter::EFault when a write stores
// fewer bytes than it was given, EStreamError when a text cannot be read.
class TLineWriter {
 public:
  struct EFault {
    int code;  // platform/Errors.h
  };

  TLineWriter(TStream& stream, std::string lineEnd);
  ~TLineWriter() = default;
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  // Makes a text's lines available to Line(); answers its number.
  int AddText(TStreamCache& cache, TLineHandles& lines);
  // Line `line` of text `text` (a line index of its handles).
  void Line(int text, int32_t line);
  // A whole line given as its bytes, without a line end.
  void TextLine(std::string_view bytes);
  // Raw bytes after the last line (what followed a ^Z).
  void Tail(std::string_view bytes);
  // The line end the last line needs, then everything held goes out.
  void Finish();

 private:
  struct Source {
    TStreamCache* cache;
    TLineHandles* lines;
    int32_t count;
    // First piece of the last line when that line has no terminator of its
    // own, else past the end.
    int32_t unterminatedFrom;
  };
  void Put(const char* s, size_t n);
  void Flush();
  static bool Continues(const Source& s, int32_t line);

  TStream& stream_;
  std::string term_;
  std::vector<Source> sources_;
  char buf_[65536];
  size_t used_ = 0;
  // The last line written: its text (-1 none, -2 a TextLine) and line.
  int prevText_ = -1;
  int32_t prevLine_ = -1;
};

}  // namespace qv
