// Remote storage as a side of a comparison, through rclone: REMOTE:PATH
// names a folder on a remote rclone's own configuration knows (which holds
// every credential). The side is listed by one rclone run, read and changed
// by one run for each file, and compared by the hashes the service keeps.
#pragma once

#include <string>

#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;

// The program run as rclone: "rclone", found in PATH.
extern std::string RcloneProgram;

// Whether `place` is REMOTE:PATH for a remote rclone knows (asked once a
// run) and no file or folder of that name is on the disk.
bool LooksLikeRemote(const std::string& place);
// Forgets the remotes asked, so that the next question asks rclone again.
void ForgetRemotes();

// Makes side `side` of `tree` (its bases set) the remote its base names,
// listed at once. When it cannot be listed the side lists nothing: false
// with the reason.
bool OpenRemoteSide(TTreeCompare& tree, TSide side, std::string& error);

}  // namespace qv
