// The "Open With" menu items of the folder window and the viewer.
#pragma once

#include <QString>
#include <functional>

class QAction;

namespace qv::gui {

// Rebuilds `item` from SendToList (and, with includePlugins, the plug-ins of
// PluginList but "<default>"): hidden without candidates; one candidate is
// the item itself, "Open &With " + its name; several are sub-items, the
// internal viewer shown as "Internal Text Viewer". A click hands the
// clicked caption to `handler`.
void BuildOpenWithMenu(QAction* item, bool includePlugins,
                       const std::function<void(const QString& caption)>& handler);

// The entry name of a clicked caption: without a leading "Open &With ".
std::string OpenWithName(const QString& caption);

}  // namespace qv::gui
