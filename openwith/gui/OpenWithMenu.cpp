/*
 * Fills an "Open With" action from the global SendToList and PluginList. BuildOpenWithMenu first
 * strips what an earlier call left on the action, then counts the candidates and hides the action,
 * turns it into the one candidate, or hangs a submenu on it. The handler receives a caption either
 * way, and OpenWithName turns that caption back into an entry name.
 */
#include "openwith/gui/OpenWithMenu.h"

#include <QAction>
#include <QMenu>

#include "shell/core/Globals.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

void BuildOpenWithMenu(QAction* item, bool includePlugins,
                       const std::function<void(const QString&)>& handler) {
  if (QMenu* old = item->menu()) {
    item->setMenu(static_cast<QMenu*>(nullptr));
    old->deleteLater();
  }
  item->setText(QStringLiteral("Open &With"));
  // Drops the handler of an earlier build with one candidate; otherwise a click would run the old
  // and the new one.
  QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);

  int count = SendToList.Count();
  std::string lastPlugin;
  if (includePlugins)
    for (int i = 0; i < PluginList.Count(); ++i)
      if (PluginList.Name(i) != "<default>") ++count, lastPlugin = PluginList.Name(i);
  item->setVisible(count > 0);
  if (count == 0) return;
  if (count == 1) {
    std::string name = SendToList.Count() == 1 ? SendToList.Name(0) : lastPlugin;
    item->setText(QStringLiteral("Open &With ") + FromEngine(name));
    QObject::connect(item, &QAction::triggered, item, [item, handler] { handler(item->text()); });
    return;
  }
  // setMenu does not hand the menu over: the widget holding the item owns
  // it, else it goes when the item does.
  QWidget* owner = qobject_cast<QWidget*>(item->parent());
  auto* menu = new QMenu(owner);
  // With menu as the context object, the connection ends if the menu goes first, so it is not
  // deleted twice.
  if (!owner) QObject::connect(item, &QObject::destroyed, menu, [menu] { delete menu; });
  auto add = [&](const std::string& name) {
    QAction* a = menu->addAction(FromEngine(name));
    QObject::connect(a, &QAction::triggered, menu, [a, handler] { handler(a->text()); });
  };
  for (int i = 0; i < SendToList.Count(); ++i) add(SendToList.Name(i));
  if (includePlugins)
    for (int i = 0; i < PluginList.Count(); ++i)
      add(PluginList.Name(i) == "<default>" ? "Internal Text Viewer" : PluginList.Name(i));
  item->setMenu(menu);
}

std::string OpenWithName(const QString& caption) {
  const QString prefix = QStringLiteral("Open &With ");
  return ToEngine(caption.startsWith(prefix) ? caption.mid(prefix.size()) : caption);
}

}  // namespace qv::gui
