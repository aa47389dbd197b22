#include "shell/core/Switches.h"

namespace qv {

bool ConfirmFileView = true;
bool FlatButtons = true;
bool ConfirmCopy = true;
bool MakeBackups = false;
bool AutoPick = true;

TSide ActiveSide = TSide::Left;
int ContextRow = -1;

int WindowsPlatform = 0;

}  // namespace qv
