/*
 * Checks that button pictures really reach the screen, not merely that icons are assigned. The
 * test stores a session in the global lists, loads it as the current one, opens the settings
 * dialog and grabs it as an image. It then searches each listed button's area of that image for a
 * colour taken from its picture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include "rules/core/BuiltinRules.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {
namespace {

// The area is clipped to the image, so no pixel outside it is read; an area wholly outside gives
// false. Alpha is masked off before comparing.
bool HasColour(const QImage& img, QRect area, QRgb colour) {
  area &= img.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

// The Session Settings dialog shows a stored session with the pictures on
// its speed buttons, as painted on screen: each button's face carries a
// colour of its own picture that the bare button does not have.
TEST(ButtonPicturesShown, SessionSettingsButtonsCarryTheirPictures) {
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  // The lists are global, so entries from earlier tests are cleared. The rules are filled in
  // before the session, which takes the name of the first one.
  NamedRules.Clear();
  for (const auto& r : kBuiltinRules) NamedRules.Add(std::string(r.Name) + "=" + std::string(r.Value));
  SessionList.Clear();
  TSession s;
  s.Name = "Web site";
  s.LeftFolder = dir.MakeDir("work/site");
  s.RightFolder = dir.MakeDir("server/site");
  s.Filters = {"*.html", "*.css", "*.js", "-*.bak"};
  s.TextRules.Name = NamedRules.Name(0);
  s.RightTimeZone = -5;
  s.SetDisplayFilter(1);  // mismatches
  s.SetExpandAll(true);
  s.SetBackupBeforeCopy(true);
  SessionList.Add(s.Name + "=" + s.Encode());
  CurrentSession = TSession();
  // Goes through the encoded entry just added, at index 0, rather than copying `s`, so the dialog
  // shows what was stored.
  CurrentSession.LoadFromList(0);

  TSessionSettings dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // Confirms that the stored display filter arrived before any picture is judged.
  ASSERT_TRUE(dlg.ShowMismatchesBtn->isChecked());
  const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = shot.devicePixelRatio();

  struct Case {
    QToolButton* button;
    QRgb colour;  // one the picture has and the dialog's own painting has not
  } cases[] = {
      {dlg.ShowAnyBtn, qRgb(0, 0, 255)},
      {dlg.ShowMismatchesBtn, qRgb(255, 0, 0)},
      {dlg.ShowMatchesBtn, qRgb(0, 0, 0)},
      {dlg.ShowDoublesBtn, qRgb(128, 128, 128)},
      {dlg.ShowMismatchedDoublesBtn, qRgb(255, 0, 0)},
      {dlg.ShowSinglesBtn, qRgb(0, 0, 255)},
      {dlg.ShowOlderBtn, qRgb(128, 128, 128)},
      {dlg.ShowNewerBtn, qRgb(255, 0, 0)},
      {dlg.ExpandBtn, qRgb(255, 210, 80)},
      {dlg.BackupBtn, qRgb(0, 0, 255)},
  };
  for (const Case& c : cases) {
    const QString name = c.button->objectName();
    SCOPED_TRACE(name.toStdString());
    // Catches a wrong icon on the button; the colour search below catches a right one that is not
    // painted.
    EXPECT_EQ(c.button->icon().pixmap(16).toImage(), ButtonGlyph(name).pixmap(16).toImage())
        << "the button shows its own name's picture";
    // Widget coordinates are scaled to the grab's pixels: at a ratio of 2, a 24-pixel button at
    // (10, 20) covers 48 pixels from (20, 40).
    const QRect face(c.button->mapTo(&dlg, QPoint(0, 0)) * ratio, c.button->size() * ratio);
    EXPECT_TRUE(HasColour(shot, face, c.colour));
  }

  // The picture is saved only when the variable is set and not empty; the test's result does not
  // depend on it.
  if (const char* out = std::getenv("QUORVA_GRAB_DIR"); out && *out) {
    QDir().mkpath(QString::fromLocal8Bit(out));
    shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/session-settings.png"));
  }
  dlg.reject();
}

}  // namespace
}  // namespace qv::gui
