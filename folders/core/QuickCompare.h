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

}  // namespace qv
