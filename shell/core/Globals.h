// The configuration lists every window reads, set up at start-up and kept for
// the whole run. Each mirrors a section of the configuration file.
#pragma once

#include <string>
#include <vector>

#include "shell/core/NameValueList.h"

namespace qv {

extern TNameValueList SessionList;  // [Sessions], most recently used first
extern TNameValueList PluginList;   // [Plugins]: viewer name = file extensions
extern TNameValueList SendToList;   // [Send To]: menu name = command line
extern TNameValueList NamedRules;   // [Rules]: rules name = stored rules value
// The options of the command line, each without its leading "--" or "/".
extern std::vector<std::string> CommandOptions;

}  // namespace qv
