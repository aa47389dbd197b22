/*
 * Takes one action through successive rebuilds with different SendToList and PluginList contents,
 * so that anything left over from an earlier build would show. Clicks are made with trigger, and
 * the handler records the caption it was given. Both lists are globals, so the test empties them
 * before it ends.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "openwith/gui/OpenWithMenu.h"
#include "shell/core/Globals.h"

namespace qv::gui {
namespace {

QStringList Captions(QAction& item) {
  QStringList out;
  if (item.menu())
    for (QAction* a : item.menu()->actions()) out << a->text();
  return out;
}

TEST(OpenWithMenu, CandidatesDecideTheItem) {
  QAction item(QStringLiteral("old"));
  QString clicked;
  auto handler = [&](const QString& c) { clicked = c; };

  SendToList = TNameValueList({"Editor=ed %f", "Pager=less %f"});
  PluginList = TNameValueList({"<default>=*", "Example=txt"});
  BuildOpenWithMenu(&item, true, handler);
  EXPECT_TRUE(item.isVisible());
  EXPECT_EQ(item.text(), QStringLiteral("Open &With"));
  // Applications come before plug-ins. "<default>" has a sub-item here, although it does not count
  // as a candidate.
  EXPECT_EQ(Captions(item), (QStringList{"Editor", "Pager", "Internal Text Viewer", "Example"}));
  item.menu()->actions()[3]->trigger();
  EXPECT_EQ(clicked, QStringLiteral("Example"));

  // Without plug-ins, and with one application only: the item itself.
  SendToList = TNameValueList({"Editor=ed %f"});
  BuildOpenWithMenu(&item, false, handler);
  EXPECT_EQ(item.menu(), nullptr);
  EXPECT_EQ(item.text(), QStringLiteral("Open &With Editor"));
  item.trigger();
  EXPECT_EQ(clicked, QStringLiteral("Open &With Editor"));
  EXPECT_EQ(OpenWithName(clicked), "Editor");

  // One plug-in beside "<default>" and no applications.
  SendToList.Clear();
  BuildOpenWithMenu(&item, true, handler);
  EXPECT_EQ(item.text(), QStringLiteral("Open &With Example"));

  // "<default>" alone brings the count to zero, so the item is hidden.
  PluginList = TNameValueList({"<default>=*"});
  BuildOpenWithMenu(&item, true, handler);
  EXPECT_FALSE(item.isVisible());
  clicked.clear();
  item.trigger();  // the old handler is gone
  EXPECT_TRUE(clicked.isEmpty());
  PluginList.Clear();
}

}  // namespace
}  // namespace qv::gui
