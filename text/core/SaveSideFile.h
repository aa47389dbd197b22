// Saving one side of an aligned comparison to its file.
#pragma once

#include <functional>
#include <string>

#include "form/core/FormStream.h"
#include "platform/ReplaceFile.h"
#include "shell/core/Side.h"
#include "text/core/TextComparison.h"
#include "text/core/TextEncoding.h"

namespace qv {

// Writes the side to `path` through a temporary file in the same folder that
// replaces it only once the whole side is written (platform::ReplaceFile).
// Answers 0 or the error code (platform/Errors.h). `options` may ask that
// the folder be the one the file was read from.
int SaveSide(TTextComparison& cmp, TSide side, const std::string& path,
             const platform::TReplaceOptions& options = {});

// Replaces the file at `path` with what `write` writes to a file stream
// (answering 0 or an error code), through platform::ReplaceFile. Answers 0,
// the writer's code, or the error code of the replacement.
int ReplaceWithStream(const std::string& path, const std::function<int(TFileStream&)>& write,
                      const platform::TReplaceOptions& options = {});

// Writes a side shown as the text of a binary form back in binary, wrapped
// as `framing` says, in the same safe way. A text that is not a form is not
// written: the answer is kFormTextRefused and `refusal` names the line.
inline constexpr int kFormTextRefused = -1;
int SaveFormSide(TTextComparison& cmp, TSide side, const std::string& path, const TFormFraming& framing,
                 std::string& refusal, const platform::TReplaceOptions& options = {});

// Writes a side read from a text in another encoding (marked, or chosen)
// back in it, its mark first, in the same safe way. A text holding bytes
// that are not UTF-8, or characters the encoding lacks, has no such form and
// is not written: kFormTextRefused, with `refusal` saying so.
int SaveEncodedSide(TTextComparison& cmp, TSide side, const std::string& path, TTextEncoding encoding,
                    std::string& refusal, const platform::TReplaceOptions& options = {});

}  // namespace qv
