// "Save Snapshot": the tree of the active side written to a file the user
// picks.
#pragma once

#include <QString>

#include "shell/core/Side.h"

class QWidget;

namespace qv {
class TTreeCompare;
}

namespace qv::gui {

// Writes the snapshot of side `side`'s base folder to
// `path` under the hourglass; a failure is shown as an error box. Only what
// has been read is written. True when written.
bool WriteSnapshotFile(TTreeCompare& tree, TSide side, const QString& path);

// The file name the command proposes for a snapshot of `base`: the folder's
// name with kSnapshotExtension, beside the folder (a file inside it would
// be listed in its next snapshot).
inline constexpr const char* kSnapshotExtension = ".snap";
QString ProposedSnapshotPath(const QString& base);

// The command: asks for the file with the save dialog, then writes it.
bool ExecuteSaveSnapshot(QWidget* owner, TTreeCompare& tree, TSide side);

}  // namespace qv::gui
