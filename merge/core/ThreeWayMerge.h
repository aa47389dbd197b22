// The three-way merge: BASE aligned with LOCAL and with REMOTE under a rules
// set, the two alignments combined into chunks, conflicts resolved one by
// one and the merged text written in the text-saving line-end rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReplaceFile.h"
#include "rules/core/RulesObject.h"
#include "text/core/SameBytes.h"
#include "text/core/Streams.h"
#include "text/core/TextComparison.h"

namespace qv {

class TLineWriter;

enum class TMergeText : uint8_t { Base, Local, Remote };

enum class TMergeKind : uint8_t {
  Unchanged,   // neither side changed these base lines (minor edits aside)
  LocalOnly,   // LOCAL changed them, REMOTE did not: LOCAL's lines are taken
  RemoteOnly,  // REMOTE changed them, LOCAL did not: REMOTE's lines are taken
  BothSame,    // both changed them the same way: taken once (LOCAL's lines)
  Conflict,    // both changed them differently, or inserted different lines there
};

// How a conflict is resolved; Unresolved writes the conflict markers.
enum class TMergeResolution : uint8_t {
  Unresolved,
  Local,
  Remote,
  LocalThenRemote,
  RemoteThenLocal,
  Edited
};

struct TLineSpan {
  int32_t First = 0;  // line index (from 0)
  int32_t Count = 0;
  int32_t End() const { return First + Count; }
};

struct TMergeChunk {
  TMergeKind Kind = TMergeKind::Unchanged;
  TLineSpan Base, Local, Remote;
  TMergeResolution Resolution = TMergeResolution::Unresolved;
  std::vector<std::string> Lines;  // the text of an Edited resolution, a line each
};

// The names the conflict markers show.
struct TMergeLabels {
  std::string Local = "LOCAL", Base = "BASE", Remote = "REMOTE";
};

class TThreeWayMerge {
 public:
  TThreeWayMerge();
  ~TThreeWayMerge();
  TThreeWayMerge(const TThreeWayMerge&) = delete;
  TThreeWayMerge& operator=(const TThreeWayMerge&) = delete;

  // The rules set both alignments run under; minor differences by it count
  // as no change.
  TRulesObject Rules;
  // The row limit of each alignment (0: none).
  int32_t MaxRows = TTextComparison::kDefaultMaxRows;

  // The three texts' bytes, kept by the merge. Forgets any earlier result.
  void SetTexts(std::string base, std::string local, std::string remote);
  // The texts read from streams that stay the caller's and must not change
  // while the merge is used. Each alignment reads BASE through its own
  // stream (`base` and `baseAgain`: two opened on one file, say).
  void SetStreams(TStream& base, TStream& baseAgain, TStream& local, TStream& remote);

  // Aligns BASE with each side and builds the chunks: 0, or -1 when an
  // alignment stopped at the row limit (the chunks are then empty). A text
  // that cannot be read throws EStreamError.
  int Merge();

  const std::vector<TMergeChunk>& Chunks() const { return chunks_; }
  int32_t ConflictCount() const;
  int32_t UnresolvedCount() const;

  // Resolves conflict `chunk` (an index of Chunks()); Unresolved undoes it.
  // Throws std::out_of_range for an index that is no conflict.
  void Resolve(size_t chunk, TMergeResolution how);
  // Resolves conflict `chunk` with the given lines (none: the lines go).
  void ResolveWith(size_t chunk, std::vector<std::string> lines);

  int32_t LineCount(TMergeText text);
  // A line's bytes, without its line end.
  std::string Line(TMergeText text, int32_t line);
  // The line end the merged text is written with: LOCAL's, else REMOTE's,
  // else BASE's, else LF.
  std::string LineEnd();

  // Writes the merged text: unresolved conflicts between the markers, with
  // the base lines. Answers 0 or the error code (platform/Errors.h) of a
  // write that stored fewer bytes than it was given.
  int Write(TStream& out, const TMergeLabels& labels = {});
  // The same written to `path` through platform::ReplaceFile.
  int WriteFile(const std::string& path, const TMergeLabels& labels = {},
                const platform::TReplaceOptions& options = {});
  std::string MergedText(const TMergeLabels& labels = {});

 private:
  struct THunk;
  struct TAlignment;
  std::vector<THunk> Hunks(TTextComparison& cmp);
  bool SameLines(const TLineSpan& local, const TLineSpan& remote);
  void Combine(const std::vector<THunk>& local, const std::vector<THunk>& remote);
  void WriteChunk(TLineWriter& out, const TMergeChunk& c, const TMergeLabels& labels);
  TMergeChunk& ConflictAt(size_t chunk);

  // BASE with LOCAL, and BASE with REMOTE: each holds its own copy of BASE.
  std::unique_ptr<TAlignment> local_, remote_;
  std::vector<TMergeChunk> chunks_;
};

}  // namespace qv
