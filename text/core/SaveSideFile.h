// Saving one side of an aligned comparison to its file.
#pragma once

#include <string>

#include "shell/core/Side.h"
#include "text/core/TextComparison.h"

namespace qv {

// Writes the side to `path` through a temporary file in the same folder that
// replaces it only once the whole side is written (platform::ReplaceFile).
// Answers 0 or the error code (platform/Errors.h).
int SaveSide(TTextComparison& cmp, TSide side, const std::string& path);

}  // namespace qv
