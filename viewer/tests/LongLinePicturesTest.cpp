// Pictures of rows of long lines, scrolled to the start, the middle and the
// end, compared pixel for pixel with pictures of the same rows kept in
// tests/golden (made when every row was laid out whole). With
// QUORVA_WRITE_GOLDEN naming a folder, the pictures are written there instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <string>

#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

// About 144,000 display columns of text in units of tabs, wide characters,
// stray bytes, combining marks and ASCII; `change` puts other letters in
// the unit of that number.
std::string LongLine(int units, int change, const char* changed) {
  std::string s;
  for (int i = 0; i < units; ++i) {
    s += "w" + std::to_string(i % 10) + "\t";
    s += "\xE6\xBC\xA2\xE5\xAD\x97";  // two wide characters
    s += "\xE9x";                     // a stray byte
    s += "e\xCC\x81 ";                // a letter with its mark
    s += i == change ? changed : "Zz";
  }
  return s;
}

class LongLinePictures : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  TRulesObject savedRules;

  void SetUp() override { savedRules = CurrentSession.TextRules; }
  void TearDown() override { CurrentSession.TextRules = savedRules; }

  // Compares the viewport with the golden picture of that name, or writes it.
  static void Check(TViewerForm& v, const char* name) {
    v.ListBox->viewport()->update();
    QApplication::processEvents();
    const QImage shot = v.ListBox->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* out = std::getenv("QUORVA_WRITE_GOLDEN")) {
      shot.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + QLatin1String(name) +
                QStringLiteral(".png"));
      return;
    }
    QImage golden(QStringLiteral(":/golden/") + QLatin1String(name) + QStringLiteral(".png"));
    ASSERT_FALSE(golden.isNull()) << name;
    golden = golden.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), golden.size()) << name;
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != golden.pixel(x, y) && differing++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(differing, 0) << name << ": first at " << firstX << "," << firstY;
  }
};

TEST_F(LongLinePictures, RowsOfLongLinesLookAsWhenLaidOutWhole) {
  const int units = 9000;  // 17 columns a unit, below a chunk's 200,000 bytes
  std::string a = "short line\n" + LongLine(units, 3500, "Zz") + "\n" + LongLine(units, -1, "") +
                  "\nleft only\t" + LongLine(units / 2, -1, "") + "\nend\n";
  std::string b = "short lime\n" + LongLine(units, 3500, "Q\xE4\xB8\x80y") + "\n" +
                  LongLine(units, -1, "") + "\nend\n";
  TViewerForm v;
  v.FileName[TSide::Left] = dir.Write("a.txt", a);
  v.FileName[TSide::Right] = dir.Write("b.txt", b);
  v.Settings.MakeBackups = false;
  QFont f = v.ListBox->font();
  f.setStyleStrategy(QFont::NoAntialias);
  v.ListBox->setFont(f);
  v.resize(900, 260);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  QCoreApplication::sendPostedEvents(&v);
  ASSERT_GE(v.Items().size(), 4u);
  v.SetCurrentItem(static_cast<int>(v.Items().size()) - 1, true);

  struct Shot {
    const char* name;
    int scroll;  // -1: the end of the widest line
    bool whitespace;
  };
  const Shot shots[] = {
      {"long-start", 0, false}, {"long-middle", 55985, false}, {"long-middle-cut", 55988, true},
      {"long-end", -1, false},  {"long-end-ws", -1, true},     {"long-past-half", 38251, false},
  };
  for (const Shot& s : shots) {
    v.SetShowWhitespace(s.whitespace);
    v.ScrollCol = s.scroll >= 0 ? s.scroll : std::max(0, v.MaxWidth - v.VisibleColumns() + 1);
    Check(v, s.name);
  }
  // The widest line's columns, as counted when it was laid out whole.
  EXPECT_EQ(v.MaxWidth, 143999);

  // Start and stop columns of the rules: gray before and past them.
  CurrentSession.TextRules.SetStartCol(56000);
  CurrentSession.TextRules.SetStopCol(56040);
  v.SetShowWhitespace(false);
  v.ScrollCol = 55990;
  Check(v, "long-columns");
  v.reject();
}

}  // namespace
}  // namespace qv::gui
