// Are two files' contents the same? Byte for byte, or text-based (every line
// termination style reads alike and text after ^Z is ignored).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TFolderCompareRules;
class TRulesObject;

// What a comparison of two files' contents found. Skipped: a file could not
// be opened or read (the numbers are the ones it always had).
enum class TContentsAnswer : int8_t { Skipped = -1, Different = 0, Same = 1 };

// Same, Different, or Skipped after the user was told through the prompt.
// `criteria.UseTextBasedQC` picks the mode; `textRules.FlexibleTerm` how
// lines end in text-based mode.
TContentsAnswer QuickCompareFiles(const std::string& leftPath, const std::string& rightPath,
                                  const TFolderCompareRules& criteria, const TRulesObject& textRules);

// Why a comparison was skipped: the file that could not be opened or read,
// with its DOS-style error code.
struct TContentsProblem {
  enum class Kind { None, Open, Read };
  Kind kind = Kind::None;
  std::string path;
  int code = 0;
};

// QuickCompareFiles without telling the user: what went wrong is left in
// `problem` for ShowContentsProblem. Touches no global, so it may run on any
// thread.
TContentsAnswer CompareContents(const std::string& leftPath, const std::string& rightPath,
                                bool textBased, bool flexibleTerm, TContentsProblem& problem);
// The warning QuickCompareFiles gives for `problem`; nothing for none.
void ShowContentsProblem(const TContentsProblem& problem);

}  // namespace qv
