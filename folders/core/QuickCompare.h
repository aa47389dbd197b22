// Are two files' contents the same? Byte for byte, or text-based (every line
// termination style reads alike and text after ^Z is ignored).
#pragma once

#include <string>

namespace qv {

class TFolderCompareRules;
class TRulesObject;

// 1 same, 0 different, -1 skipped (a file could not be opened or read; the
// user was told through the prompt). `criteria.UseTextBasedQC` picks the
// mode; `textRules.FlexibleTerm` how lines end in text-based mode.
int QuickCompareFiles(const std::string& leftPath, const std::string& rightPath,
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
int CompareContents(const std::string& leftPath, const std::string& rightPath, bool textBased,
                    bool flexibleTerm, TContentsProblem& problem);
// The warning QuickCompareFiles gives for `problem`; nothing for none.
void ShowContentsProblem(const TContentsProblem& problem);

}  // namespace qv
