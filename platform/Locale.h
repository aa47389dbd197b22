// The user's regional settings for dates and times, in the picture notation
// the program's time texts are built from ("M/d/yy", "h:mm:ss AMPM").
#pragma once

#include <array>
#include <string>

namespace qv::platform {

struct RegionalSettings {
  std::string shortDate = "M/d/yy";
  std::string longTime = "h:mm:ss AMPM";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
  std::string morning = "AM";
  std::string afternoon = "PM";
  std::array<std::string, 12> monthAbbrev{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// The settings in force: those of LC_TIME of the user's environment, read on
// first use, unless SetRegionalSettings replaced them.
const RegionalSettings& Regional();
void SetRegionalSettings(const RegionalSettings& s);
// Goes back to the environment's settings.
void ResetRegionalSettings();
// Changes whenever the settings in force change, for callers that keep
// something worked out from them.
unsigned RegionalGeneration();
// The settings of a named locale ("" for the environment's); the C picture
// when the locale is unknown.
RegionalSettings RegionalFromLocale(const char* name);

}  // namespace qv::platform
