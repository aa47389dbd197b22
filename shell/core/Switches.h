// The program-wide switches: the user's options that the engine and several
// windows read, and where the user is working. The configuration lists are in
// shell/core/Globals.h, the start-up's results in cli/core/Startup.h, and the
// progress window's CancelRequested in shell/core/Prompt.h.
#pragma once

#include "shell/core/Side.h"

namespace qv {

// Options of [Directory Window], read at start-up or when the folder window
// is shown, and set by "Main Window Options" and the window's menus.
extern bool ConfirmFileView;  // ConfirmFileView: ask before a file opens in the viewer
extern bool FlatButtons;      // FlatButtons: toolbar buttons drawn flat
extern bool ConfirmCopy;      // ConfirmCopy: ask before copying
extern bool MakeBackups;      // the copy keeps an overwritten target as its backup
// AutoPick: "Session Settings" opens when the folder window first shows; the
// dialog ticks SessionsOnStartup from it and sets and writes it when it closes.
extern bool AutoPick;

// Where the user works.
extern TSide ActiveSide;  // the side the user works on
extern int ContextRow;    // the list row last right-clicked, -1 for none

// 0 unknown (always on Linux); 1 NT family other than NT 4; 2 NT 4; 3 Windows 95/98.
extern int WindowsPlatform;

}  // namespace qv
