// A revision of a git repository as one side of a comparison: the tree of a
// commit (or the index) read once into one block of names and records, and
// the folder mechanism that lists it as if it were checked out. Contents come
// from the object store; nothing on such a side can be changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/Side.h"

namespace qv {

class TTreeCompare;
class TRevisionImage;

// Whether `place` is REPO@REV: REPO a folder whose repository git can open,
// the part after "@" a revision it resolves (a tag, branch, commit, HEAD~3,
// "a/b" branches), optionally followed by ":sub/dir" or "/sub/dir" naming a
// folder inside it (the longest part that resolves is the revision), or
// ":index" for what is staged.
bool LooksLikeRevision(const std::string& place);

// Reads the revision the side's base names as that side. When it cannot be
// read the side lists nothing (and is still never changed): false with the
// reason, naming the place.
bool OpenRevisionSide(TTreeCompare& tree, TSide side, std::string& error);

// The revision a side of `tree` shows, or null for any other kind of side.
const TRevisionImage* RevisionOfSide(const TTreeCompare& tree, TSide side);

}  // namespace qv
