// Which kind of side a place names, and opening a side of a comparison as
// that kind: the one place that knows every kind.
#pragma once

#include <string>
#include <vector>

#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;

// The kind a place is, told by what is there: a folder on disk; a file by
// its content (a snapshot, an archive); otherwise REPO@REV naming a revision
// of a git repository, or REMOTE:PATH naming a remote rclone knows. A place
// that is none of them is a folder (which the caller may find missing).
TSideKind KindOfPlace(const std::string& place);

// A place against the folder the program was started in: a path made
// absolute (REPO@REV too, its repository's path), a remote as it is.
std::string AbsolutePlace(const std::string& place);

// The names of the remotes rclone's configuration knows, asked once a run;
// none when rclone is missing.
std::vector<std::string> KnownRemotes();

// The name a kind has in the session dialog and the messages.
const char* KindName(TSideKind kind);

// Makes side `side` of `tree` (its bases set) list the place its base names
// as `kind`; a folder needs nothing. When the place cannot be read the side
// lists nothing and changes nothing: false with the reason.
bool OpenSideOfKind(TTreeCompare& tree, TSide side, TSideKind kind, std::string& error);

// What the folder window's header shows for `shown`, a place on side `side`.
std::string SideCaption(const TTreeCompare& tree, TSide side, const std::string& shown);

}  // namespace qv
