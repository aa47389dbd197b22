/*
 * Gives the shared lists their one definition; they start empty.
 */
#include "shell/core/Globals.h"

namespace qv {

TNameValueList SessionList;
TNameValueList PluginList;
TNameValueList SendToList;
TNameValueList NamedRules;
std::vector<std::string> CommandOptions;

}  // namespace qv
