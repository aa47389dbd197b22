// Writing one side of an aligned comparison back out as bytes: its lines as
// the rows now show them, with their pending edits, in the file's own
// line-end style.
#pragma once

#include "shell/core/Side.h"
#include "text/core/Streams.h"
#include "text/core/TextComparison.h"

namespace qv {

// Writes one side of `cmp` to `stream`. Answers 0, or
// the error code (platform/Errors.h) of a write that stored fewer bytes than
// it was given. A read error of a side's own stream is thrown (EStreamError).
int SaveSide(TTextComparison& cmp, TSide side, TStream& stream);

}  // namespace qv
