// Which kind of side a place names, and opening a side of a comparison as
// that kind: the one place that knows every kind.
#pragma once

#include <string>

#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;

// The kind a place is, told by what is there: a folder on disk; a file by
// its content (a snapshot, an archive); otherwise REPO@REV naming a revision
// of a git repository, or REMOTE:PATH naming a remote rclone knows. A place
// that is none of them is a folder (which the caller may find missing).
TSideKind KindOfPlace(const std::string& place);

// The name a kind has in the session dialog and the messages.
const char* KindName(TSideKind kind);

// Makes side `side` of `tree` (its bases set) list the place its base names
// as `kind`; a folder needs nothing. When the place cannot be read the side
// lists nothing and changes nothing: false with the reason.
bool OpenSideOfKind(TTreeCompare& tree, TSide side, TSideKind kind, std::string& error);

// What the folder window's header shows for `shown`, a place on side `side`.
std::string SideCaption(const TTreeCompare& tree, TSide side, const std::string& shown);

}  // namespace qv
