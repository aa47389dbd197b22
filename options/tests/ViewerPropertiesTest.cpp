#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <cstdlib>
#include <memory>

#include "fileops/tests/DialogTestSupport.h"
#include "options/gui/ViewerProperties.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/ColorCombo.h"
#include "shell/gui/GuiProcs.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "toolbar/gui/ToolbarControl.h"
#include "viewer/gui/OverviewStrip.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

// The dialog with its font and colour dialogs answered by the test.
class TScriptedViewerProperties : public TViewerProperties {
 public:
  using TViewerProperties::TViewerProperties;
  QFont Font;
  bool FontOk = false;
  std::vector<bool> FontAsked;  // printerFonts of each call
  QColor Color;
  int ColorAsked = 0;

 protected:
  bool ChooseFont(QFont& font, bool printerFonts) override {
    FontAsked.push_back(printerFonts);
    if (FontOk) font = Font;
    return FontOk;
  }
  bool ChooseColor(QColor& color) override {
    ++ColorAsked;
    if (!Color.isValid()) return false;
    color = Color;
    return true;
  }
};

// Pixels of `image` inside `r` that are exactly `c`.
int Count(const QImage& image, const QRect& r, const QColor& c) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
      n += image.pixelColor(x, y) == c;
  return n;
}

class ViewerPropertiesTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;
  TRulesObject savedRules;

  void SetUp() override {
    savedRules = CurrentSession.TextRules;
    CurrentSession.TextRules.SetInitialMatch(1);
    test::WriteFileBytes(cfg.IniPath(), "[Directory Window]\nAutoPick=0\n");
  }
  void TearDown() override { CurrentSession.TextRules = savedRules; }

  // A viewer on a pair with a matching row, a changed row and a row only on the right.
  std::unique_ptr<TViewerForm> Open() {
    auto v = std::make_unique<TViewerForm>();
    v->FileName[TSide::Left] = dir.Write("a.txt", "same line\nold text\n");
    v->FileName[TSide::Right] = dir.Write("b.txt", "same line\nnew text\nadded line\n");
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    QFont f = v->ListBox->font();
    f.setStyleStrategy(QFont::NoAntialias);  // exact colours to count
    v->ListBox->setFont(f);
    return v;
  }
  static std::string Ini(const char* key) {
    return ConfigIni().ReadString("Viewer Window", key, "<none>");
  }
  // The sample's picture and the rectangle of its row.
  static QImage SwatchImage(TViewerProperties& d) { return d.Swatch->viewport()->grab().toImage(); }
  static QRect Row(TViewerProperties& d, int row) {
    return d.Swatch->visualItemRect(d.Swatch->item(row));
  }
  static QRect LeftHalf(const QRect& r) { return {r.left(), r.top(), r.width() / 2, r.height()}; }
};

// The dialog shows the viewer's values; OK puts the changed ones back into
// the viewer, which writes them when it closes, and the next viewer and
// dialog read them back.
TEST_F(ViewerPropertiesTest, OkPutsTheValuesIntoTheViewerAndClosingStoresThem) {
  auto v = Open();
  const std::string before = test::ReadFileBytes(cfg.IniPath());
  {
    TScriptedViewerProperties d(*v);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Viewer Options"));
    ASSERT_EQ(d.Pages->count(), 2);
    EXPECT_EQ(d.Pages->tabText(0), QStringLiteral("Appearance"));
    EXPECT_EQ(d.Pages->tabText(1), QStringLiteral("Report"));
    EXPECT_EQ(d.Pages->currentIndex(), 0);
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("Cancel"));
    // The defaults of a fresh configuration.
    EXPECT_EQ(d.ComboBox5->currentIndex(), 0);
    EXPECT_EQ(d.ComboBox6->currentIndex(), 12);
    EXPECT_EQ(d.ComboBox7->currentIndex(), 9);
    EXPECT_TRUE(d.ColorOption->isChecked());
    EXPECT_TRUE(d.SelectColorBtn->isEnabled());
    EXPECT_EQ(d.MissingColor, 0xC0C0C0u);
    EXPECT_EQ(d.SelectionStyle->checkedId(), 0);
    EXPECT_FALSE(d.HorizLinesOption->isChecked());
    EXPECT_TRUE(d.FirstDifference->isChecked());
    EXPECT_FALSE(d.SideBySide->isChecked());
    EXPECT_TRUE(d.IncludeLineNumbers->isChecked());
    EXPECT_EQ(d.MaxRowsEdit->text(), QStringLiteral("2000000"));
    EXPECT_EQ(d.Swatch->font(), v->ListBox->font());
    EXPECT_EQ(d.ComboBox5->Background(), v->ListBox->palette().color(QPalette::Base));

    d.ComboBox5->setCurrentIndex(4);
    d.ComboBox6->setCurrentIndex(13);
    d.ComboBox7->setCurrentIndex(2);
    d.Color = QColor(0x12, 0x34, 0x56);  // any colour, not only the palette's
    d.SelectColorBtn->click();
    d.HorizLinesOption->setChecked(true);
    d.FirstDifference->setChecked(false);
    d.SelectionStyle->button(1)->setChecked(true);
    d.FontOk = true;
    d.Font = QFont(QStringLiteral("DejaVu Sans Mono"), 12);
    d.Font2->click();
    d.Font = QFont(QStringLiteral("DejaVu Sans"), 14);
    d.ReportFont1Btn->click();
    d.Font = QFont(QStringLiteral("DejaVu Serif"), 11);
    d.ReportFont2Btn->click();
    EXPECT_EQ(d.FontAsked, (std::vector<bool>{false, true, true}));
    d.SideBySide->setChecked(true);
    d.IncludeLineNumbers->setChecked(false);
    d.MaxRowsEdit->setText(QStringLiteral("12345"));
    d.OKBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  const TViewerSettings& s = v->Settings;
  EXPECT_EQ(s.Font.Color, ColorPalette[4]);
  EXPECT_EQ(s.Font.Name, "DejaVu Sans Mono");
  EXPECT_EQ(s.SimilarColor, ColorPalette[13]);
  EXPECT_EQ(s.DifferentColor, ColorPalette[2]);
  EXPECT_EQ(s.MissingColor, 0x563412u);
  EXPECT_EQ(s.MissingStyle, TMissingStyle::Filled);
  EXPECT_TRUE(s.HorizLines);
  EXPECT_FALSE(s.FirstDifference);
  EXPECT_EQ(s.DiffSelectStyle, 1);
  EXPECT_EQ(s.ReportStyle, 3);  // side by side, line numbers left out
  EXPECT_EQ(s.ReportFont1.rfind("DejaVu Sans;14", 0), 0u) << s.ReportFont1;
  EXPECT_EQ(s.ReportFont2.rfind("DejaVu Serif;11", 0), 0u) << s.ReportFont2;
  EXPECT_EQ(s.MaxRows, 12345);
  EXPECT_EQ(v->Comparison().MaxRows, 12345);
  EXPECT_EQ(v->ListBox->font().pointSize(), 12);
  EXPECT_TRUE(v->ListBox->font().fixedPitch());
  EXPECT_EQ(test::ReadFileBytes(cfg.IniPath()), before) << "written when the viewer closes";

  v->reject();
  EXPECT_EQ(Ini("DifferentColor"), std::to_string(ColorPalette[2]));
  EXPECT_EQ(Ini("SimilarColor"), std::to_string(ColorPalette[13]));
  EXPECT_EQ(Ini("MissingColor"), std::to_string(0x563412));
  EXPECT_EQ(Ini("MissingStyle"), "2");
  EXPECT_EQ(Ini("HorizLines"), "1");
  EXPECT_EQ(Ini("FirstDifference"), "0");
  EXPECT_EQ(Ini("DiffSelectStyle"), "1");
  EXPECT_EQ(Ini("ReportStyle"), "3");
  EXPECT_EQ(Ini("MaxRows"), "12345");
  EXPECT_EQ(Ini("Font").rfind("DejaVu Sans Mono;12", 0), 0u) << Ini("Font");
  EXPECT_TRUE(prompt.Asked().empty());

  auto again = Open();
  TScriptedViewerProperties d(*again);
  EXPECT_EQ(d.ComboBox5->currentIndex(), 4);
  EXPECT_EQ(d.ComboBox6->currentIndex(), 13);
  EXPECT_EQ(d.ComboBox7->currentIndex(), 2);
  EXPECT_EQ(d.MissingColor, 0x563412u);
  EXPECT_TRUE(d.HorizLinesOption->isChecked());
  EXPECT_FALSE(d.FirstDifference->isChecked());
  EXPECT_EQ(d.SelectionStyle->checkedId(), 1);
  EXPECT_TRUE(d.SideBySide->isChecked());
  EXPECT_FALSE(d.IncludeLineNumbers->isChecked());
  EXPECT_EQ(d.MaxRowsEdit->text(), QStringLiteral("12345"));
  EXPECT_EQ(d.Swatch->font().family(), QStringLiteral("DejaVu Sans Mono"));
  d.CancelBtn->click();
  again->reject();
}

// Cancel changes neither the viewer nor the file, and the next dialog's
// sample shows the old colours.
TEST_F(ViewerPropertiesTest, CancelLeavesTheViewerTheFileAndTheNextSample) {
  auto v = Open();
  const TViewerSettings before = v->Settings;
  const QFont font = v->ListBox->font();
  const std::string file = test::ReadFileBytes(cfg.IniPath());
  {
    TScriptedViewerProperties d(*v);
    d.ComboBox5->setCurrentIndex(10);
    d.ComboBox7->setCurrentIndex(5);
    d.Color = Qt::yellow;
    d.SelectColorBtn->click();
    d.BlankOption->setChecked(true);
    d.SideBySide->setChecked(true);
    d.MaxRowsEdit->setText(QStringLiteral("7"));
    d.FontOk = true;
    d.Font = QFont(QStringLiteral("DejaVu Sans"), 20);
    d.Font2->click();
    d.CancelBtn->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  const TViewerSettings& s = v->Settings;
  EXPECT_EQ(s.Font.Color, before.Font.Color);
  EXPECT_EQ(s.DifferentColor, before.DifferentColor);
  EXPECT_EQ(s.MissingColor, before.MissingColor);
  EXPECT_EQ(s.MissingStyle, before.MissingStyle);
  EXPECT_EQ(s.ReportStyle, before.ReportStyle);
  EXPECT_EQ(s.MaxRows, before.MaxRows);
  EXPECT_EQ(v->ListBox->font(), font);
  EXPECT_EQ(test::ReadFileBytes(cfg.IniPath()), file);

  TScriptedViewerProperties d(*v);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(d.ComboBox5->currentIndex(), 0);
  EXPECT_EQ(d.ComboBox7->currentIndex(), 9);
  const QImage img = SwatchImage(d);
  EXPECT_GT(Count(img, LeftHalf(Row(d, 1)), QColor(0xC0, 0xC0, 0xC0)), 100) << "the silver fill";
  EXPECT_EQ(Count(img, LeftHalf(Row(d, 1)), Qt::yellow), 0);
  EXPECT_GT(Count(img, Row(d, 0), Qt::black), 0);
  EXPECT_EQ(Count(img, Row(d, 0), ToQColor(ColorPalette[10])), 0);
  d.reject();
  v->reject();
}

// "Color" enables "Select Color..."; "Blank" disables it and the missing rows
// of the sample show no fill; the crosshatch choice is disabled here, yet a
// stored crosshatch shows ticked and hatched and is kept.
TEST_F(ViewerPropertiesTest, MissingTextChoicesAndTheSample) {
  auto v = Open();
  TScriptedViewerProperties d(*v);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(WindowsPlatform, 0);
  EXPECT_FALSE(d.CrosshatchOption->isEnabled());
  const QColor base = d.Swatch->palette().color(QPalette::Base);
  const int halfArea = LeftHalf(Row(d, 1)).width() * Row(d, 1).height();

  d.Color = Qt::green;
  d.SelectColorBtn->click();
  QImage img = SwatchImage(d);
  // Rows 1 and 2 have nothing on the left: the whole half but the divider is the fill.
  EXPECT_GT(Count(img, LeftHalf(Row(d, 1)), Qt::green), halfArea * 9 / 10);
  EXPECT_GT(Count(img, LeftHalf(Row(d, 2)), Qt::green), halfArea * 9 / 10);
  EXPECT_EQ(Count(img, LeftHalf(Row(d, 0)), Qt::green), 0);

  d.BlankOption->setChecked(true);
  EXPECT_FALSE(d.SelectColorBtn->isEnabled());
  img = SwatchImage(d);
  EXPECT_EQ(Count(img, LeftHalf(Row(d, 1)), Qt::green), 0);
  EXPECT_GT(Count(img, LeftHalf(Row(d, 1)), base), halfArea * 9 / 10);
  d.ColorOption->setChecked(true);
  EXPECT_TRUE(d.SelectColorBtn->isEnabled());
  d.reject();

  v->Settings.MissingStyle = TMissingStyle::Hatched;
  TScriptedViewerProperties hatched(*v);
  hatched.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hatched));
  EXPECT_TRUE(hatched.CrosshatchOption->isChecked());
  EXPECT_FALSE(hatched.CrosshatchOption->isEnabled());
  EXPECT_FALSE(hatched.SelectColorBtn->isEnabled());
  img = SwatchImage(hatched);
  const int plain = Count(img, LeftHalf(Row(hatched, 1)), base);
  EXPECT_GT(plain, halfArea / 4);
  EXPECT_LT(plain, halfArea * 9 / 10) << "hatched, not blank";
  hatched.OKBtn->click();
  EXPECT_EQ(v->Settings.MissingStyle, TMissingStyle::Hatched);

  // A stored style of no meaning ticks nothing and is written back as it was.
  v->Settings.MissingStyle = static_cast<TMissingStyle>(7);
  TScriptedViewerProperties unknown(*v);
  EXPECT_FALSE(unknown.BlankOption->isChecked() || unknown.CrosshatchOption->isChecked() ||
               unknown.ColorOption->isChecked());
  unknown.OKBtn->click();
  EXPECT_EQ(static_cast<int>(v->Settings.MissingStyle), 7);
  v->Settings.MissingStyle = TMissingStyle::Filled;
  v->reject();
}

// The sample's rows in their colours: matching, different, similar with a
// differing middle, and the lines between mismatches above rows 1 and 3.
TEST_F(ViewerPropertiesTest, TheSampleRowsInTheirColours) {
  auto v = Open();
  TScriptedViewerProperties d(*v);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.ComboBox5->setCurrentIndex(2);   // green
  d.ComboBox6->setCurrentIndex(12);  // blue
  d.ComboBox7->setCurrentIndex(9);   // red
  d.BlankOption->setChecked(true);
  const QColor green = ToQColor(ColorPalette[2]), blue(0, 0, 255), red(255, 0, 0);
  QImage img = SwatchImage(d);
  EXPECT_GT(Count(img, Row(d, 0), green), 0);
  EXPECT_EQ(Count(img, Row(d, 0), red) + Count(img, Row(d, 0), blue), 0);
  EXPECT_GT(Count(img, Row(d, 1), red), 0);
  EXPECT_EQ(Count(img, LeftHalf(Row(d, 1)), red), 0) << "nothing on the left";
  EXPECT_EQ(Count(img, Row(d, 1), green), 0);
  // The similar row: its start and end in the similar colour, its middle in the different.
  const QRect similar = Row(d, 3);
  const QFontMetrics fm(d.Swatch->font());
  const int headEnd = similar.left() + 3 + fm.horizontalAdvance(QStringLiteral("Ne"));
  EXPECT_GT(
      Count(img, QRect(QPoint(similar.left(), similar.top()), QPoint(headEnd - 1, similar.bottom())),
            blue),
      0);
  EXPECT_EQ(
      Count(img, QRect(QPoint(similar.left(), similar.top()), QPoint(headEnd - 1, similar.bottom())),
            red),
      0);
  const QString phrase = QString::fromLatin1(TViewerProperties::kSimilarLeft);
  const int tailStart = headEnd + fm.horizontalAdvance(phrase.mid(2, phrase.size() - 5));
  const QRect middle(QPoint(headEnd, similar.top()), QPoint(tailStart - 1, similar.bottom()));
  const QRect tail(QPoint(tailStart, similar.top()),
                   QPoint(tailStart + fm.horizontalAdvance(phrase.right(3)) - 1, similar.bottom()));
  EXPECT_GT(Count(img, middle, red), 0);
  EXPECT_EQ(Count(img, middle, blue), 0);
  EXPECT_GT(Count(img, tail, blue), 0);
  EXPECT_EQ(Count(img, tail, red), 0);
  // No lines between mismatches yet: the top of row 1 is the background but for the divider.
  const QColor base = d.Swatch->palette().color(QPalette::Base);
  const QRect top1(Row(d, 1).left(), Row(d, 1).top(), Row(d, 1).width(), 1);
  EXPECT_GE(Count(img, top1, base), top1.width() - 1);
  d.HorizLinesOption->setChecked(true);
  img = SwatchImage(d);
  EXPECT_LE(Count(img, top1, base), 1);
  const QRect top3(similar.left(), similar.top(), similar.width(), 1);
  EXPECT_LE(Count(img, top3, base), 1);
  const QRect top2(Row(d, 2).left(), Row(d, 2).top(), Row(d, 2).width(), 1);
  EXPECT_GE(Count(img, top2, base), top2.width() - 1) << "no line above row 2";

  // A larger font makes taller rows.
  const int h = Row(d, 0).height();
  d.FontOk = true;
  d.Font = QFont(QStringLiteral("DejaVu Sans Mono"), 20);
  d.Font2->click();
  EXPECT_EQ(Row(d, 0).height(), QFontMetrics(d.Font).height() + 4);
  EXPECT_GT(Row(d, 0).height(), h);
  d.reject();
  v->reject();
}

// A colour outside the palette selects nothing and stays as it is on OK; an
// unchecked selection style keeps the viewer's.
TEST_F(ViewerPropertiesTest, ValuesTheDialogCannotShowAreKept) {
  auto v = Open();
  v->Settings.SimilarColor = 0x123456;
  v->Settings.DiffSelectStyle = 5;
  v->Settings.ReportStyle = 4 | 2;
  TScriptedViewerProperties d(*v);
  EXPECT_EQ(d.ComboBox6->currentIndex(), -1);
  EXPECT_EQ(d.SelectionStyle->checkedId(), -1);
  EXPECT_FALSE(d.IncludeLineNumbers->isChecked());
  d.IncludeLineNumbers->setChecked(true);
  d.ApplyBtn->click();
  EXPECT_EQ(v->Settings.SimilarColor, 0x123456u);
  EXPECT_EQ(v->Settings.DiffSelectStyle, 5);
  EXPECT_EQ(v->Settings.ReportStyle, 4);
  v->reject();
}

// A stored character set is nothing the font dialog chooses: OK keeps it in
// the text font, and a report font chosen anew keeps its own.
TEST_F(ViewerPropertiesTest, StoredCharacterSetsOutliveOkAndANewFont) {
  auto v = Open();
  StrToFont("Courier New;9;;;204", v->Settings.Font);
  v->Settings.ReportFont1 = "Arial;10;B;;1";
  {
    TScriptedViewerProperties d(*v);
    d.FontOk = true;
    d.Font = QFont(QStringLiteral("DejaVu Sans"), 14);
    d.ReportFont1Btn->click();
    d.OKBtn->click();
  }
  EXPECT_EQ(FontToStr(v->Settings.Font), "Courier New;9;;;204");
  EXPECT_EQ(v->Settings.ReportFont1, "DejaVu Sans;14;;;1");
  v->reject();
  EXPECT_EQ(Ini("Font"), "Courier New;9;;;204");
}

// The row limit: digits only, clamped, 0 for none; a comparison the old
// limit cut is made again whole, and the limit reaches the file on close.
TEST_F(ViewerPropertiesTest, TheRowLimitComparesAgainAndIsStored) {
  // Closing without a change writes no limit of its own.
  {
    auto v = Open();
    v->reject();
    EXPECT_EQ(Ini("MaxRows"), "<none>");
  }
  ConfigIni().WriteInteger("Viewer Window", "MaxRows", 6);
  std::string left, right;
  for (int i = 1; i <= 10; ++i) left += "line " + std::to_string(i) + "\n";
  right = "extra\n" + left;
  prompt.Then(Answer::OK);
  auto v = std::make_unique<TViewerForm>();
  v->FileName[TSide::Left] = dir.Write("l.txt", left);
  v->FileName[TSide::Right] = dir.Write("r.txt", right);
  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  ASSERT_EQ(v->Comparison().RowCount(), 6);
  {
    TScriptedViewerProperties d(*v);
    EXPECT_EQ(d.MaxRowsEdit->text(), QStringLiteral("6"));
    d.MaxRowsEdit->selectAll();
    QTest::keyClicks(d.MaxRowsEdit, QStringLiteral("1x2"));
    EXPECT_EQ(d.MaxRowsEdit->text(), QStringLiteral("12"));
    d.MaxRowsEdit->setText(QStringLiteral("99999999999"));
    d.ApplyBtn->click();
    EXPECT_EQ(d.MaxRowsEdit->text(), QString::number(INT_MAX)) << "lowered to the limit";
    EXPECT_EQ(v->Comparison().RowCount(), 11) << "compared again whole";
    EXPECT_TRUE(v->Editable[TSide::Left]);
    d.MaxRowsEdit->setText(QStringLiteral("0"));
    d.OKBtn->click();
  }
  EXPECT_EQ(v->Comparison().MaxRows, 0);
  EXPECT_EQ(v->Summary->text(), QStringLiteral("1 section(s) different"));

  // A limit that would cut the pair asks first when a side has edits; No
  // keeps the rows and their edits.
  v->ListBox->selectionModel()->select(v->Model->index(0, 0), QItemSelectionModel::Select);
  v->MarkRows(leDelRight);
  prompt.Then(Answer::No);
  {
    TScriptedViewerProperties d(*v);
    d.MaxRowsEdit->setText(QStringLiteral("3"));
    d.OKBtn->click();
  }
  ASSERT_EQ(prompt.Texts().size(), 2u);
  EXPECT_EQ(prompt.Texts()[1], "Apply new row limit and lose modifications?");
  EXPECT_EQ(v->Comparison().RowCount(), 11);
  EXPECT_TRUE(v->Modified[TSide::Right]);
  for (int32_t r = 0; r < v->Comparison().RowCount(); ++r) v->Comparison().SetRowEdit(r, leNone);
  v->Settings.MaxRows = 0;
  v->reject();
  EXPECT_EQ(Ini("MaxRows"), "0");
}

// The viewer closing where the configuration cannot be written says so; what
// the dialog put into the viewer stays there until then.
TEST_F(ViewerPropertiesTest, ARefusedWriteAtCloseIsShown) {
  auto v = Open();
  {
    TScriptedViewerProperties d(*v);
    d.ComboBox7->setCurrentIndex(2);
    d.OKBtn->click();
  }
  const std::string blocker = dir.Write("file", "x");
  ::setenv("QUORVA_CONFIG_DIR", (blocker + "/cfg").c_str(), 1);
  EXPECT_EQ(v->Settings.DifferentColor, ColorPalette[2]);
  EXPECT_TRUE(prompt.Asked().empty()) << "OK writes nothing";
  v->reject();
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[0].text.rfind("Unable to write to ", 0), 0u) << prompt.Asked()[0].text;
  EXPECT_FALSE(v->isVisible());
}

TEST_F(ViewerPropertiesTest, CtrlTabWrapsThroughThePages) {
  auto v = Open();
  TScriptedViewerProperties d(*v);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.Swatch->setFocus();
  QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d.Pages->currentIndex(), 1);
  QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d.Pages->currentIndex(), 0);
  QTest::keyClick(&d, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(d.Pages->currentIndex(), 1);
  for (int i = 0; i < d.Pages->count(); ++i) {
    d.Pages->setCurrentIndex(i);
    test::Grab(&d, QStringLiteral("viewer-options-%1").arg(i + 1));
  }
  d.reject();
  v->reject();
}

TEST_F(ViewerPropertiesTest, AcceleratorsReachTheControlsOfThePageShown) {
  auto v = Open();
  TScriptedViewerProperties d(*v);
  d.show();
  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  struct Case {
    int page;
    Qt::Key key;
    QWidget* target;
  } cases[] = {
      {0, Qt::Key_M, d.ComboBox5},   {0, Qt::Key_S, d.ComboBox6},
      {0, Qt::Key_D, d.ComboBox7},   {0, Qt::Key_B, d.BlankOption},
      {0, Qt::Key_O, d.ColorOption}, {0, Qt::Key_L, d.HorizLinesOption},
      {0, Qt::Key_T, d.MaxRowsEdit}, {0, Qt::Key_I, d.FirstDifference},
  };
  for (const Case& c : cases) {
    d.Pages->setCurrentIndex(c.page);
    d.OKBtn->setFocus();
    QTest::keyClick(&d, c.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), c.target)
        << c.page << " " << c.target->objectName().toStdString() << " got "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
  }
  // The buttons' keys press them: each opens its dialog.
  QTest::qWait(150);
  EXPECT_TRUE(d.ColorOption->isChecked());
  const struct {
    int page;
    Qt::Key key;
    int colours;
    std::vector<bool> fonts;
  } buttons[] = {
      {0, Qt::Key_C, 1, {}},
      {0, Qt::Key_F, 1, {false}},
      {1, Qt::Key_H, 1, {false, true}},
      {1, Qt::Key_B, 1, {false, true, true}},
  };
  for (const auto& b : buttons) {
    d.Pages->setCurrentIndex(b.page);
    QTest::keyClick(&d, b.key, Qt::AltModifier);
    QTest::qWait(150);
    EXPECT_EQ(d.ColorAsked, b.colours) << b.key;
    EXPECT_EQ(d.FontAsked, b.fonts) << b.key;
  }
  EXPECT_TRUE(d.isVisible());
  d.reject();
  v->reject();
}

// The View menu's item and the toolbar's Options button open the dialog; after
// OK the rows and the overview strip are painted in the new colours.
TEST_F(ViewerPropertiesTest, FromTheViewerOkRepaintsTheRowsAndTheOverview) {
  auto v = Open();
  v->resize(700, 300);
  QApplication::processEvents();
  EXPECT_EQ(v->ViewerOptionsAct->text(), QStringLiteral("&Viewer Options..."));
  bool inViewMenu = false;
  for (QAction* m : v->MainMenu->actions())
    if (m->text() == QStringLiteral("&View") && m->menu()->actions().contains(v->ViewerOptionsAct))
      inViewMenu = true;
  EXPECT_TRUE(inViewMenu);
  QToolButton* button = v->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("SetPropertiesBtn"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisibleTo(v->ViewerToolbar));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Options"));

  // The third item is only on the right: its left half is filled.
  const QRect missing = v->ListBox->visualRect(v->Model->index(2, 0));
  const QRect leftHalf(missing.left(), missing.top(), v->DividerX() - missing.left() - 2,
                       missing.height());
  QImage before = v->ListBox->viewport()->grab().toImage();
  ASSERT_GT(Count(before, leftHalf, QColor(0xC0, 0xC0, 0xC0)), 0);
  const QColor purple = ToQColor(ColorPalette[5]);
  test::WhenOpens<TViewerProperties>([&purple](TViewerProperties* d) {
    d->ComboBox7->setCurrentIndex(10);  // different text in lime
    d->MissingColor = FromQColor(purple);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  v->ViewerOptionsAct->trigger();
  QApplication::processEvents();
  QImage after = v->ListBox->viewport()->grab().toImage();
  EXPECT_EQ(Count(after, leftHalf, QColor(0xC0, 0xC0, 0xC0)), 0);
  EXPECT_GT(Count(after, leftHalf, purple), leftHalf.width() * leftHalf.height() / 2);
  const QRect changed = v->ListBox->visualRect(v->Model->index(1, 0));
  EXPECT_GT(Count(after, changed, QColor(0, 255, 0)), 0);
  EXPECT_EQ(Count(after, changed, QColor(255, 0, 0)), 0);
  // The strip shows the right-only row in the new missing colour at once.
  const QImage strip = v->Overview->grab().toImage();
  EXPECT_GT(Count(strip, strip.rect(), purple), 0);

  // The button: Cancel changes nothing.
  test::WhenOpens<TViewerProperties>([](TViewerProperties* d) {
    d->ComboBox7->setCurrentIndex(3);
    d->CancelBtn->click();
  });
  button->click();
  EXPECT_EQ(v->Settings.DifferentColor, ColorPalette[10]);
  v->reject();

  // A stored layout that names the button places it.
  test::WriteFileBytes(cfg.IniPath(), "[ViewerToolbar]\nAlign=1\nSetPropertiesBtn=2\nSaveBtn=24\n");
  auto placed = Open();
  QToolButton* b = placed->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("SetPropertiesBtn"));
  EXPECT_TRUE(b->isVisibleTo(placed->ViewerToolbar));
  EXPECT_EQ(b->pos().x(), 2);
  EXPECT_FALSE(placed->ViewerToolbar->findChild<QToolButton*>(QStringLiteral("RulesBtn"))
                   ->isVisibleTo(placed->ViewerToolbar));
  placed->reject();
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// Each font button opens the font dialog on the stored font (a face that is
// not installed shown as the one drawn for it); OK without a change leaves
// every stored font string as it was, byte for byte.
TEST_F(ViewerPropertiesTest, AnUntouchedFontDialogKeepsTheStoredFonts) {
  test::WriteFileBytes(cfg.IniPath(),
                       "[Directory Window]\nAutoPick=0\n[Viewer Window]\nFont=Courier New;9\n"
                       "ReportFont1=Arial;10\nReportFont2=Courier;10;B\n");
  auto v = Open();
  {
    TViewerProperties d(*v);
    const struct {
      QPushButton* button;
      const char* face;
      bool bold;
    } cases[] = {{d.Font2, "Courier New", false},
                 {d.ReportFont1Btn, "Arial", false},
                 {d.ReportFont2Btn, "Courier", true}};
    for (const auto& c : cases) {
      QFont shown;
      test::WhenOpens<QFontDialog>([&shown](QFontDialog* f) {
        shown = f->currentFont();
        f->accept();
      });
      c.button->click();
      EXPECT_EQ(shown.family(), QFontInfo(QFont(QString::fromLatin1(c.face))).family()) << c.face;
      EXPECT_EQ(shown.bold(), c.bold) << c.face;
      EXPECT_FALSE(shown.italic()) << c.face;
    }
    d.OKBtn->click();
  }
  v->reject();
  EXPECT_EQ(Ini("Font"), "Courier New;9");
  EXPECT_EQ(Ini("ReportFont1"), "Arial;10");
  EXPECT_EQ(Ini("ReportFont2"), "Courier;10;B");
}

}  // namespace
}  // namespace qv::gui
