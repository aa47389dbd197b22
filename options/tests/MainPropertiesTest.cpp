/*
 * Drives the main window's options dialog through its real widgets and checks where the values
 * arrive: in the program's globals, in the open window and in the configuration file. The fixture
 * prepares a configuration file and two small folders, starts the application on them and sets the
 * plug-in and Send To lists. A test first sets the globals it needs, then builds the window, then
 * the dialog, since a dialog shows the values found when it is built. Questions and small forms
 * that would wait for a user are answered by the scripted prompt and by TScriptedProperties.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "cli/core/Startup.h"
#include "fileops/core/FileOps.h"
#include "fileops/tests/DialogTestSupport.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/gui/MainForm.h"
#include "openwith/core/OpenWith.h"
#include "options/gui/MainProperties.h"
#include "rules/core/BuiltinRules.h"
#include "rules/gui/RulesProperties.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/ColorCombo.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "shell/testsupport/BuildTree.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv::gui {
namespace {

// The dialog with its small forms and the font dialog answered by the test.
class TScriptedProperties : public TMainProperties {
 public:
  using TMainProperties::TMainProperties;
  // What the small forms give back. CopyFrom names the set a new one starts from, and a test sets
  // these before it clicks the button.
  std::string NewName, CopyFrom = "<default>", PluginTyped;
  std::function<void(std::string&)> RulesEdit;  // what the rules dialog does; null: Cancel
  QFont Font;
  // False acts as Cancel in the font dialog.
  bool FontOk = false;
  // The sets for which the rules dialog was asked, in order, cancelled ones included.
  std::vector<std::string> Edited;
  int NewAsked = 0;

 protected:
  // Answers OK whatever the name is, so an empty or used name reaches the dialog's own checks.
  bool AskNewRules(std::string& name, std::string& copyFrom) override {
    ++NewAsked;
    name = NewName;
    copyFrom = CopyFrom;
    return true;
  }
  bool EditRules(const std::string& name, std::string& value) override {
    // Noted before the answer is chosen, so a test can tell "never opened" from "opened and
    // cancelled".
    Edited.push_back(name);
    if (!RulesEdit) return false;
    RulesEdit(value);
    return true;
  }
  bool AskPluginName(std::string& typed) override {
    typed = PluginTyped;
    return true;
  }
  bool ChooseFont(QFont& font, bool) override {
    // On Cancel the caller's font is left as it was.
    if (FontOk) font = Font;
    return FontOk;
  }
};

class MainPropertiesTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;

  void SetUp() override {
    // The same text on both sides makes this a matching pair. The ".hidden" pair below shows up as
    // a row when hidden files are listed.
    dir.Write("left/same.txt", "same");
    dir.Write("right/same.txt", "same");
    dir.Write("left/.hidden", "h");
    dir.Write("right/.hidden", "h");
    // A folder pair is drawn in the matching colour.
    dir.MakeDir("left/sub");
    dir.MakeDir("right/sub");
    // Written before InitializeApplication, so that the application starts with these settings.
    test::WriteFileBytes(cfg.IniPath(), "[Directory Window]\nAutoPick=0\nCutoff=0\n");
    InitializeApplication({dir / "left", dir / "right"});
    // Set after the start, so the lists have known contents whatever the start put there: row 0 is
    // "<default>", row 1 is "Hex".
    PluginList = TNameValueList({"<default>=txt", "Hex=bin"});
    SendToList = TNameValueList({"Editor=gedit %f"});
  }
  // These globals outlive a test, and OK can change them, so the next test would otherwise start
  // from this one's choices.
  void TearDown() override {
    TreeCompare.SetBases("", "");
    FlatButtons = true;
    ConfirmCopy = true;
  }
  static std::string Ini(const std::string& section, const std::string& key) {
    return ConfigIni().ReadString(section, key, "<none>");
  }
  static std::string FileText(const std::string& path) { return test::ReadFileBytes(path); }
  static std::vector<std::string> Items(QListWidget* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(ToEngine(l->item(i)->text()));
    return out;
  }
};

TEST_F(MainPropertiesTest, OkStoresEveryValueAndTheWindowTakesThem) {
  TMainForm form;
  form.show();
  // Lets the window's pending events run before the dialog is built on it.
  QTest::qWait(20);
  TScriptedProperties dlg(form);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Main Window Options"));
  EXPECT_EQ(dlg.Pages->currentIndex(), 0);
  EXPECT_TRUE(dlg.OKBtn->isDefault());
  EXPECT_FALSE(dlg.ShowHidden->isChecked());
  // With hidden files listed, ".hidden" joins "sub" and "same.txt". The third row is how the test
  // sees below that the window compared again.
  dlg.ShowHidden->setChecked(true);
  dlg.ConfirmCopy->setChecked(false);
  dlg.FlatButtons->setChecked(false);
  // Combo 1 holds the colour for newer files; entry 10 of the palette is looked for later in the
  // window and in the file.
  dlg.ComboBox[1]->setCurrentIndex(10);
  // The blank line between the two applications must not become an entry: two lines are expected
  // in SendToList.
  dlg.ExternalAppsEdit->setPlainText(QStringLiteral("Editor=gedit %f\n\nMeld=meld %f %f\n"));
  dlg.FontOk = true;
  // The scripted answer has to be in place before the click, which asks for the font at once.
  dlg.Font = QFont(QStringLiteral("DejaVu Sans"), 12);
  dlg.FontBtn->click();
  dlg.Pages->setCurrentIndex(4);
  dlg.InstalledPlugins->setCurrentRow(1);
  // The keys go in after the "bin" already in the field, so this first try joins the two.
  QTest::keyClicks(dlg.FileTypesEdit, QStringLiteral("TXT, .Pas"));
  // The edit keeps what was typed; the line holds the stored form.
  EXPECT_EQ(dlg.FileTypesEdit->text(), QStringLiteral("binTXT, .Pas"));
  // Selecting the text first makes the typing replace it. In the stored form letters are lowered,
  // the comma becomes a blank and the dot goes, so ", ." leaves two blanks.
  dlg.FileTypesEdit->selectAll();
  QTest::keyClicks(dlg.FileTypesEdit, QStringLiteral("TXT, .Pas"));
  EXPECT_EQ(Items(dlg.InstalledPlugins), (std::vector<std::string>{"<default>=txt", "Hex=txt  pas"}));
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  EXPECT_TRUE(TreeCompare.ShowHidden);
  EXPECT_FALSE(ConfirmCopy);
  EXPECT_FALSE(FlatButtons);
  // Flat buttons are auto-raised tool buttons, so switching the option off shows in this property.
  EXPECT_FALSE(form.SetPropertiesBtn->autoRaise());
  EXPECT_EQ(form.PaintSettings().Colors.Newer, ColorPalette[10]);
  EXPECT_EQ(form.ListBox->font().pointSize(), 12);
  // The hidden files are listed now: the window compared again.
  EXPECT_EQ(form.Model()->rowCount(), 3);
  EXPECT_EQ(PluginList.Lines(), (std::vector<std::string>{"<default>=txt", "Hex=txt  pas"}));
  EXPECT_EQ(SendToList.Lines(), (std::vector<std::string>{"Editor=gedit %f", "Meld=meld %f %f"}));

  EXPECT_EQ(Ini("Directory Window", "ShowHidden"), "1");
  EXPECT_EQ(Ini("Directory Window", "ConfirmCopy"), "0");
  EXPECT_EQ(Ini("Directory Window", "FlatButtons"), "0");
  EXPECT_EQ(Ini("Directory Window", "NewerColor"), std::to_string(ColorPalette[10]));
  // rfind with position 0 tests for a prefix; what follows name and size in the stored font is
  // left open.
  EXPECT_EQ(Ini("Directory Window", "Font").rfind("DejaVu Sans;12", 0), 0u)
      << Ini("Directory Window", "Font");
  EXPECT_EQ(Ini("Plugins", "Hex"), "txt  pas");
  EXPECT_EQ(Ini("Send To", "Meld"), "meld %f %f");
  TNameValueList back;
  // Reading the whole section back also checks the order of the entries.
  ConfigIni().ReadSectionValues("Send To", back);
  EXPECT_EQ(back.Lines(), SendToList.Lines());
}

TEST_F(MainPropertiesTest, CancelLeavesEverythingButADeletedRulesSet) {
  NamedRules = TNameValueList({"<default>=a;b", "Web=c;d", "C++=e;f"});
  TMainForm form;
  form.show();
  QTest::qWait(20);
  // Taken after the window is shown, so what showing it may write is part of the comparison.
  const std::string before = FileText(cfg.IniPath());
  const auto colors = form.PaintSettings().Colors.Newer;
  TScriptedProperties dlg(form);
  dlg.ShowHidden->setChecked(true);
  dlg.ComboBox[1]->setCurrentIndex(3);
  // Row 1 is "Hex". It goes from the dialog's list, while PluginList must still count two entries
  // after Cancel.
  dlg.InstalledPlugins->setCurrentRow(1);
  dlg.RemoveBtn->click();
  dlg.ExternalAppsEdit->clear();
  dlg.CancelBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(TreeCompare.ShowHidden);
  EXPECT_EQ(form.PaintSettings().Colors.Newer, colors);
  EXPECT_EQ(PluginList.Count(), 2);
  EXPECT_EQ(SendToList.Count(), 1);
  EXPECT_EQ(FileText(cfg.IniPath()), before);

  // A rules set deleted stays deleted after Cancel, in memory and in the file.
  TScriptedProperties again(form);
  again.RulesList->setCurrentRow(1);
  // The answer is queued first, because the question comes up during the click.
  prompt.Then(Answer::Yes);
  again.DeleteRulesBtn->click();
  // An assertion and not an expectation, as the next line reads element 0.
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Delete \"Web\" rules?");
  again.CancelBtn->click();
  EXPECT_EQ(NamedRules.Lines(), (std::vector<std::string>{"<default>=a;b", "C++=e;f"}));
  EXPECT_EQ(ConfigIni().ReadSection("Rules"), (std::vector<std::string>{"<default>", "C++"}));
}

TEST_F(MainPropertiesTest, RulesPageNamesButtonsAndDefault) {
  NamedRules = TNameValueList({"<default>=a;b", "Web=c;d"});
  TMainForm form;
  TScriptedProperties dlg(form);
  // A new dialog has no set selected, so there is nothing to modify or delete.
  EXPECT_FALSE(dlg.EditRulesBtn->isEnabled());
  EXPECT_FALSE(dlg.DeleteRulesBtn->isEnabled());
  dlg.RulesList->setCurrentRow(0);
  EXPECT_TRUE(dlg.EditRulesBtn->isEnabled());
  EXPECT_FALSE(dlg.DeleteRulesBtn->isEnabled());  // "<default>" is never deleted
  dlg.RulesList->setCurrentRow(1);
  EXPECT_TRUE(dlg.DeleteRulesBtn->isEnabled());

  // Modify: the rules dialog's new value replaces the set's.
  dlg.RulesList->setCurrentRow(0);
  dlg.RulesEdit = [](std::string& v) { v = "x;y"; };
  // The new value is in NamedRules straight after the click, without OK on the options dialog.
  dlg.EditRulesBtn->click();
  EXPECT_EQ(NamedRules.Value("<default>"), "x;y");

  // New: "/", ";" and "=" become "_"; the copy starts from the chosen set.
  dlg.NewName = "Web/HTML;a=b";
  dlg.CopyFrom = "Web";
  std::string seen;
  // This edit leaves the value as it is, so what gets stored is the copy, and seen shows that it
  // began as the value of "Web".
  dlg.RulesEdit = [&seen](std::string& v) { seen = v; };
  dlg.NewRulesBtn->click();
  EXPECT_EQ(seen, "c;d");
  EXPECT_EQ(NamedRules.Lines().back(), "Web_HTML_a_b=c;d");
  // The added set goes to the end of the list and becomes the selected one.
  EXPECT_EQ(dlg.RulesList->currentItem()->text(), QStringLiteral("Web_HTML_a_b"));

  // Cancelled in the rules dialog, or with no name: nothing is added.
  dlg.RulesEdit = nullptr;
  // No edit function means Cancel, so the second request under the same name adds nothing either.
  dlg.NewRulesBtn->click();
  dlg.NewName.clear();
  dlg.NewRulesBtn->click();
  // Still "<default>", "Web" and "Web_HTML_a_b".
  EXPECT_EQ(NamedRules.Count(), 3);
  EXPECT_EQ(dlg.RulesList->count(), 3);

  // Deleting asked and answered No keeps the set.
  dlg.RulesList->setCurrentRow(1);
  // Row 1 is "Web"; No must leave all three sets in place.
  prompt.Then(Answer::No);
  dlg.DeleteRulesBtn->click();
  EXPECT_EQ(NamedRules.Count(), 3);
}

TEST_F(MainPropertiesTest, PluginsInstallRemoveAndInfo) {
  TMainForm form;
  TScriptedProperties dlg(form);
  dlg.InstalledPlugins->setCurrentRow(0);
  EXPECT_EQ(dlg.PluginName->text(), QStringLiteral("<default>"));
  EXPECT_EQ(dlg.PluginInfo->text(), QStringLiteral("Quorva Compare's internal text viewer"));
  dlg.RemoveBtn->click();  // "<default>" stays
  EXPECT_EQ(dlg.InstalledPlugins->count(), 2);

  // The name ends where ".so" begins, in any letter case, so "Viewer.SO.1" is listed as "Viewer".
  dlg.PluginTyped = "Viewer.SO.1";
  dlg.InstallBtn->click();
  EXPECT_EQ(Items(dlg.InstalledPlugins).back(), "Viewer=");
  // The new plug-in is selected at once: information and file types already belong to it, and it
  // has no extensions yet.
  EXPECT_EQ(dlg.PluginInfo->text(), QStringLiteral("Viewer.so not found"));
  EXPECT_EQ(dlg.FileTypesEdit->text(), QString());
  dlg.PluginTyped = ".so";  // nothing left of the name
  dlg.InstallBtn->click();
  EXPECT_EQ(dlg.InstalledPlugins->count(), 3);

  dlg.InstalledPlugins->setCurrentRow(1);
  // Row 1 is "Hex" again; after the removal nothing is selected, so the name shown is empty.
  dlg.RemoveBtn->click();
  EXPECT_EQ(Items(dlg.InstalledPlugins), (std::vector<std::string>{"<default>=txt", "Viewer="}));
  EXPECT_EQ(dlg.PluginName->text(), QString());
  // A library that loads shows what its "Info" export says.
  const std::vector<std::string> folders = PluginFolders;
  // The folder list is global, so it is changed just for the selection, which looks the library
  // up, and put back right after.
  PluginFolders = {test::InBuildTree("plugins")};
  dlg.InstalledPlugins->addItem(QStringLiteral("Example=log"));
  dlg.InstalledPlugins->setCurrentRow(2);
  PluginFolders = folders;
  EXPECT_EQ(dlg.PluginInfo->text(),
            QStringLiteral("Example plug-in: writes the file pair it is given to a log"));
  // takeItem gives up ownership, so the test deletes the item. With the row gone, OK does not
  // store the example plug-in.
  delete dlg.InstalledPlugins->takeItem(2);
  dlg.OKBtn->click();
  // A plug-in without extensions is written with an empty value.
  EXPECT_EQ(Ini("Plugins", "Viewer"), "");
  EXPECT_EQ(PluginList.Lines(), (std::vector<std::string>{"<default>=txt", "Viewer="}));
}

TEST_F(MainPropertiesTest, PluginTextsAsStored) {
  // Commas become blanks, dots go, and slashes and blanks stay: "/ ." leaves "/ " with its
  // trailing blank.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"TXT, .Pas", "txt  pas"}, {"c,h", "c h"}, {"/ .", "/ "}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(PluginExtensionsOf(c.typed), c.stored) << c.typed;
  // The ending is found in mixed case too, and a name without it stays whole.
  EXPECT_EQ(PluginNameOf("MyView.So"), "MyView");
  EXPECT_EQ(PluginNameOf("Plain"), "Plain");
}

TEST_F(MainPropertiesTest, CtrlTabWrapsThroughThePages) {
  TMainForm form;
  TScriptedProperties dlg(form);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const int n = dlg.Pages->count();
  ASSERT_EQ(n, 6);
  // Going back from page 0 must land on the last page, and the next step forward on page 0 again.
  QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dlg.Pages->currentIndex(), n - 1);
  QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(dlg.Pages->currentIndex(), 0);
  QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(dlg.Pages->currentIndex(), 1);
  for (int i = 0; i < n; ++i) {
    dlg.Pages->setCurrentIndex(i);
    // The pictures are numbered from 1, one for each page.
    test::Grab(&dlg, QStringLiteral("main-options-%1").arg(i + 1));
  }
}

TEST_F(MainPropertiesTest, ColourOutsideThePaletteIsKept) {
  TColorCombo combo;
  EXPECT_EQ(combo.count(), 16);
  // This value is not in the palette, so no entry is selected, yet Color() must still give it
  // back.
  combo.SetColor(0x123456);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.Color(), 0x123456u);
  combo.SetColor(ColorPalette[9]);
  EXPECT_EQ(combo.currentIndex(), 9);
  // Choosing an entry replaces the kept colour.
  combo.setCurrentIndex(4);
  EXPECT_EQ(combo.Color(), ColorPalette[4]);

  // The dialog stores the kept colour on OK.
  TMainForm form;
  form.show();
  QTest::qWait(20);
  // Set before the dialog is built, which reads the window's colours into its combos; combo 2
  // shows the one for older files.
  form.PaintSettings().Colors.Older = 0x123456;
  TScriptedProperties dlg(form);
  EXPECT_EQ(dlg.ComboBox[2]->currentIndex(), -1);
  dlg.OKBtn->click();
  EXPECT_EQ(form.PaintSettings().Colors.Older, 0x123456u);
  EXPECT_EQ(Ini("Directory Window", "OlderColor"), std::to_string(0x123456));
}

// The list font's stored character set survives OK, as does the report
// font's when another is chosen.
TEST_F(MainPropertiesTest, StoredCharacterSetsOutliveOkAndANewFont) {
  // This replaces the file written in SetUp, so AutoPick and Cutoff are repeated. It comes before
  // the window is built, which takes its fonts from it. The last field of a font is its character
  // set.
  test::WriteFileBytes(cfg.IniPath(),
                       "[Directory Window]\nAutoPick=0\nCutoff=0\nFont=Arial;10;;;1\n"
                       "ReportFont=Arial;10;;;238\n");
  TMainForm form;
  form.show();
  QTest::qWait(20);
  TScriptedProperties dlg(form);
  dlg.FontOk = true;
  dlg.Font = QFont(QStringLiteral("DejaVu Sans"), 12);
  // The scripted font is used for the report font alone; the list font's button is never pressed.
  dlg.ReportFont1Btn->click();
  dlg.OKBtn->click();
  EXPECT_EQ(Ini("Directory Window", "Font"), "Arial;10;;;1");
  // Name and size are the new ones, while 238 is carried over from the old text.
  EXPECT_EQ(Ini("Directory Window", "ReportFont"), "DejaVu Sans;12;;;238");
}

TEST_F(MainPropertiesTest, RefusedWriteKeepsTheDialogAndTheWindow) {
  TMainForm form;
  TScriptedProperties dlg(form);
  dlg.ShowHidden->setChecked(true);
  // A plain file stands where a folder would be needed, so the configuration folder below it
  // cannot be created and the write must fail.
  const std::string blocker = dir.Write("file", "x");
  ::setenv("QUORVA_CONFIG_DIR", (blocker + "/cfg").c_str(), 1);
  // Called directly to see the result, which is false when the file could not be written.
  EXPECT_FALSE(dlg.Apply());
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_EQ(prompt.Asked()[0].text.rfind("Unable to write to ", 0), 0u) << prompt.Asked()[0].text;
  // Nothing was taken over in memory, while the dialog below still shows the choice, so the user
  // can try again.
  EXPECT_FALSE(TreeCompare.ShowHidden);
  EXPECT_TRUE(dlg.ShowHidden->isChecked());

  // Deleting a rules set the file refuses keeps the set, listed and in memory.
  NamedRules = TNameValueList({"<default>=a;b", "Web=c;d"});
  TScriptedProperties rules(form);
  rules.RulesList->setCurrentRow(1);
  prompt.Then(Answer::Yes);
  rules.DeleteRulesBtn->click();
  // The error from Apply, the question about deleting, and the error from the refused delete.
  ASSERT_EQ(prompt.Asked().size(), 3u);
  EXPECT_EQ(prompt.Asked()[2].text.rfind("Unable to write to ", 0), 0u) << prompt.Asked()[2].text;
  EXPECT_EQ(NamedRules.Count(), 2);
  EXPECT_EQ(Items(rules.RulesList), (std::vector<std::string>{"<default>", "Web"}));
}

// Counts the pixels of `image` close to `color` (text is drawn smoothed).
int CountColour(const QImage& image, QColor color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The three channel differences are added up and must stay below 60: 19 off in each channel
      // gives 57 and counts, 20 off gives 60 and does not.
      if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
              std::abs(c.blue() - color.blue()) <
          60)
        ++n;
    }
  return n;
}

TEST_F(MainPropertiesTest, ANewMatchingColourPaintsTheRows) {
  TMainForm form;
  form.resize(600, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(20);
  const QColor green = ToQColor(ColorPalette[10]);
  // The colour must be absent at first, or the count at the end would prove nothing.
  EXPECT_EQ(CountColour(form.ListBox->viewport()->grab().toImage(), green), 0);
  TScriptedProperties dlg(form);
  dlg.Pages->setCurrentIndex(2);
  // Combo 0 holds the matching colour, in which the fixture's "sub" folder pair is drawn.
  dlg.ComboBox[0]->setCurrentIndex(10);
  dlg.FontOk = true;  // a larger font, so the row's text has pixels enough to count
  dlg.Font = QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
  dlg.FontBtn->click();
  // Apply and not OK, so the window has to repaint while the dialog is still open.
  dlg.ApplyBtn->click();
  QTest::qWait(20);
  EXPECT_GT(CountColour(form.ListBox->viewport()->grab().toImage(), green), 20);
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

TEST_F(MainPropertiesTest, TheMenuItemAndTheOptionsButtonOpenTheDialog) {
  TMainForm form;
  form.show();
  QTest::qWait(20);
  EXPECT_EQ(form.MainOptions1->text(), QStringLiteral("&Main Window Options..."));
  EXPECT_EQ(form.SetPropertiesBtn->objectName(), QStringLiteral("SetPropertiesBtn"));
  EXPECT_EQ(form.SetPropertiesBtn->toolTip(), QStringLiteral("Options"));
  int opened = 0;
  // The dialog is expected to block until it is closed, so a timer is queued beforehand and fires
  // in the dialog's own event loop.
  auto closeWhenShown = [&opened] {
    QTimer::singleShot(0, [&opened] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TMainProperties*>(w); d && d->isVisible()) {
          // Counts the dialogs found, since a command that opened none would otherwise go
          // unnoticed.
          ++opened;
          EXPECT_EQ(d->Pages->currentIndex(), 0);
          d->Pages->setCurrentIndex(3);  // a new dialog opens on its first page again
          d->CancelBtn->click();
        }
    });
  };
  // Queued anew before each command, because a single-shot timer fires once.
  closeWhenShown();
  form.MainOptions1->trigger();
  closeWhenShown();
  form.SetPropertiesBtn->click();
  EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

TEST_F(MainPropertiesTest, AcceleratorsReachTheControlsOfThePageShown) {
  TMainForm form;
  TScriptedProperties dlg(form);
  dlg.show();
  // Qt delivers Alt shortcuts to the active window, so the dialog must be active before a key is
  // sent.
  QApplication::setActiveWindow(&dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  // Letters such as O, C, S and F are used on more than one page, so a key must reach the control
  // on the page shown and not its namesake on a hidden one.
  struct Case {
    int page;
    Qt::Key key;
    QWidget* target;
  } cases[] = {
      {0, Qt::Key_D, dlg.AutoPick},      {0, Qt::Key_S, dlg.ShowHidden},
      {0, Qt::Key_F, dlg.ShowFolders},   {0, Qt::Key_R, dlg.ShowArchive},
      {0, Qt::Key_O, dlg.DisableCutoff}, {0, Qt::Key_C, dlg.ConfirmCopy},
      {0, Qt::Key_V, dlg.ConfirmView},   {2, Qt::Key_M, dlg.ComboBox[0]},
      {2, Qt::Key_N, dlg.ComboBox[1]},   {2, Qt::Key_O, dlg.ComboBox[2]},
      {2, Qt::Key_C, dlg.ComboBox[3]},   {2, Qt::Key_S, dlg.ComboBox[4]},
      {2, Qt::Key_T, dlg.FlatButtons},   {4, Qt::Key_I, dlg.InstalledPlugins},
      {4, Qt::Key_F, dlg.FileTypesEdit}, {5, Qt::Key_E, dlg.ExternalAppsEdit},
  };
  for (const Case& c : cases) {
    dlg.Pages->setCurrentIndex(c.page);
    // Starting from OK each time makes sure that the focus found afterwards was moved by the key.
    dlg.OKBtn->setFocus();
    QTest::keyClick(&dlg, c.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), c.target)
        << c.page << " " << c.target->objectName().toStdString() << " got "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
  }
  // The Rules page's keys press its buttons.
  dlg.Pages->setCurrentIndex(1);
  dlg.RulesList->setCurrentRow(1);
  // Kept now, to be compared with the name in the edits and in the question below.
  const std::string second = ToEngine(dlg.RulesList->currentItem()->text());
  dlg.NewName = "Fresh";
  QTest::keyClick(&dlg, Qt::Key_N, Qt::AltModifier);
  // A button pressed by its Alt key is clicked after a short animation of about 100 ms, so the
  // test waits longer than that.
  QTest::qWait(150);
  EXPECT_EQ(dlg.NewAsked, 1);
  QTest::keyClick(&dlg, Qt::Key_M, Qt::AltModifier);
  QTest::qWait(150);
  // With no edit function "Fresh" is cancelled and not added, so the selection, and with it
  // Modify, stays on the second set.
  EXPECT_EQ(dlg.Edited, (std::vector<std::string>{"Fresh", second}));
  QTest::keyClick(&dlg, Qt::Key_D, Qt::AltModifier);
  QTest::qWait(150);
  ASSERT_EQ(prompt.Texts().size(), 1u);
  EXPECT_EQ(prompt.Texts()[0], "Delete \"" + second + "\" rules?");
  // None of the keys may have closed the dialog.
  EXPECT_TRUE(dlg.isVisible());
  dlg.reject();
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// Modify opens the rules dialog on the set; its OK stores the set in the file
// and the page takes the same value.
TEST_F(MainPropertiesTest, ModifyOpensTheRulesDialogOnTheSet) {
  // Filled from the built-in rules, so row 1 is a real set whose value the rules dialog can read.
  NamedRules.Clear();
  for (const auto& r : kBuiltinRules) NamedRules.Add(std::string(r.Name) + "=" + std::string(r.Value));
  TMainForm form;
  // The plain dialog and not the scripted one, so that its own EditRules runs and opens the real
  // rules dialog.
  TMainProperties dlg(form);
  dlg.RulesList->setCurrentRow(1);
  const std::string name = ToEngine(dlg.RulesList->currentItem()->text());
  bool shown = false;
  // Queued before the click, which does not return while the rules dialog is open.
  QTimer::singleShot(0, [&shown] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TRulesProperties*>(w); d && d->isVisible()) {
        shown = true;
        d->accept();
      }
  });
  dlg.EditRulesBtn->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Ini("Rules", name), NamedRules.Value(name));
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// Criteria changed on the Rules page for the session's own set: OK has the
// folder window compare again under them.
TEST_F(MainPropertiesTest, NewCriteriaOnTheRulesPageCompareTheWindowAgain) {
  // Both files get the same modification time, so that size is what tells them apart: "size one"
  // has 8 bytes, "size two!" has 9.
  const timespec same[2] = {{1700000000, 0}, {1700000000, 0}};
  for (const char* side : {"left/sized.txt", "right/sized.txt"})
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.Write(side, side[0] == 'l' ? "size one" : "size two!").c_str(),
                          same, 0),
              0);
  // The test edits "<default>", so it means something only if the session uses that set and
  // compares sizes.
  ASSERT_EQ(CurrentSession.TextRules.Name, "<default>");
  ASSERT_TRUE(CurrentSession.FolderRules.CheckSize());
  TMainForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Model()->rowCount() > 0; }));
  // Gives the pair's status, or -1 if no row shows the file; rows without a left entry are passed
  // over.
  auto status = [] {
    for (int i = 0; i < TreeCompare.Display.Count(); ++i)
      if (const TEntryCompare* p = TreeCompare.Display.Row(i); p->Left && p->Left->Name == "sized.txt")
        return static_cast<int>(p->Status);
    return -1;
  };
  ASSERT_EQ(status(), static_cast<int>(TPairStatus::Mismatch));
  TScriptedProperties dlg(form);
  dlg.Pages->setCurrentIndex(1);
  dlg.RulesList->setCurrentRow(NamedRules.IndexOfName("<default>"));
  // Replaces the criteria, the part before the first semicolon, and keeps the rest: from "a;b" the
  // ";b" would stay. The value must contain a semicolon.
  dlg.RulesEdit = [](std::string& value) {
    TFolderCompareRules criteria;
    criteria.LoadFromString(value);
    criteria.SetCheckSize(false);
    value = criteria.SaveToString() + value.substr(value.find(';'));
  };
  dlg.EditRulesBtn->click();
  // The changed set alone must not touch the comparison; OK brings it into the session.
  EXPECT_EQ(status(), static_cast<int>(TPairStatus::Mismatch)) << "not before OK";
  dlg.OKBtn->click();
  EXPECT_FALSE(CurrentSession.FolderRules.CheckSize());
  // Same time and no size check leave nothing to tell the two files apart.
  EXPECT_EQ(status(), static_cast<int>(TPairStatus::Match)) << "compared again without sizes";
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// A name already in use, in any letter case, or one of blanks only would
// replace a stored set (the file finds its keys ignoring case and trims them):
// it is refused before the rules dialog opens, and memory and file keep the set.
TEST_F(MainPropertiesTest, ANewRulesSetNeverTakesANameInUseOrABlankOne) {
  // File and memory start with the same two sets, so a loss in either one would show.
  test::WriteFileBytes(cfg.IniPath(),
                       "[Directory Window]\nAutoPick=0\nCutoff=0\n[Rules]\n<default>=a;b\nQuick=c;d\n");
  NamedRules = TNameValueList({"<default>=a;b", "Quick=c;d"});
  TMainForm form;
  TScriptedProperties dlg(form);
  // The edit would succeed if it were reached, so a name let through would leave a visible change.
  dlg.RulesEdit = [](std::string& v) { v = "x;y"; };
  // Five of the names are taken, by case, by surrounding blanks or exactly, and two are blank or
  // empty.
  for (const char* name : {"Quick", "quick", "QUICK", " Quick ", "<DEFAULT>", "   ", ""}) {
    dlg.NewName = name;
    dlg.NewRulesBtn->click();
    EXPECT_TRUE(dlg.Edited.empty()) << "the rules dialog opened for \"" << name << "\"";
    ASSERT_FALSE(prompt.Texts().empty()) << name;
    const std::string told = prompt.Texts().back();
    // No character other than a blank is found in "   " or in "", so both get the message about a
    // missing name.
    if (std::string(name).find_first_not_of(' ') == std::string::npos)
      EXPECT_EQ(told, "A rules set needs a name.");
    else EXPECT_NE(told.find("already exist"), std::string::npos) << told;
  }
  // One message for each of the seven names.
  EXPECT_EQ(prompt.Texts().size(), 7u);
  EXPECT_EQ(NamedRules.Lines(), (std::vector<std::string>{"<default>=a;b", "Quick=c;d"}));
  EXPECT_EQ(Items(dlg.RulesList), (std::vector<std::string>{"<default>", "Quick"}));
  EXPECT_EQ(Ini("Rules", "Quick"), "c;d");

  // A new name is taken, trimmed, and a later Delete of "Quick" leaves it.
  dlg.NewName = " Quicker ";
  dlg.NewRulesBtn->click();
  EXPECT_EQ(NamedRules.Lines().back(), "Quicker=x;y");
  // Row 1 is "Quick", the set whose name "Quicker" begins with.
  dlg.RulesList->setCurrentRow(1);
  prompt.Then(Answer::Yes);
  dlg.DeleteRulesBtn->click();
  EXPECT_EQ(NamedRules.Lines(), (std::vector<std::string>{"<default>=a;b", "Quicker=x;y"}));
}

// One click on a set selects it: Modify and Delete follow.
TEST_F(MainPropertiesTest, AMouseClickSelectsARulesSet) {
  NamedRules = TNameValueList({"<default>=a;b", "Web=c;d"});
  TMainForm form;
  TScriptedProperties dlg(form);
  // The list has to be on the page shown for its rows to have a place to click on.
  dlg.Pages->setCurrentIndex(1);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // Row 1 comes first and row 0 after it, so each click has to move the selection, and Delete must
  // go on and then off again.
  for (int row : {1, 0}) {
    const QRect r = dlg.RulesList->visualItemRect(dlg.RulesList->item(row));
    // visualItemRect gives viewport coordinates, so the click is sent to the viewport.
    QTest::mouseClick(dlg.RulesList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(dlg.EditRulesBtn->isEnabled()) << row;
    EXPECT_EQ(dlg.DeleteRulesBtn->isEnabled(), row == 1) << "<default> is never deleted";
  }
  dlg.reject();
}

// The applications memo: Ctrl+Enter starts a line, Tab leaves it, Enter is OK.
TEST_F(MainPropertiesTest, TheApplicationsMemoKeepsEnterAndTabForTheDialog) {
  TMainForm form;
  TScriptedProperties dlg(form);
  dlg.Pages->setCurrentIndex(5);
  dlg.show();
  // The focus checks below need an active window.
  QApplication::setActiveWindow(&dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  QPlainTextEdit* memo = dlg.ExternalAppsEdit;
  memo->setFocus();
  memo->clear();
  QTest::keyClicks(memo, QStringLiteral("Editor=gedit %f"));
  // Plain Enter would close the dialog, so a line break takes Ctrl.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(memo, QStringLiteral("Meld=meld %f %f"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Editor=gedit %f\nMeld=meld %f %f"));
  // Tab must move the focus on and leave no tab character in the text.
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), memo);
  EXPECT_FALSE(memo->toPlainText().contains(QLatin1Char('\t')));
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), memo);
  memo->setFocus();
  // Enter in the memo acts as OK: the dialog closes, and both lines reach the list and the file.
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(SendToList.Lines(), (std::vector<std::string>{"Editor=gedit %f", "Meld=meld %f %f"}));
  EXPECT_EQ(Ini("Send To", "Meld"), "meld %f %f");
}

// Each font button opens the font dialog on the stored font, a face that is
// not installed shown as the one drawn in its place; OK without a change
// stores exactly what was stored.
TEST_F(MainPropertiesTest, AnUntouchedFontDialogKeepsTheStoredFont) {
  // Two fields only, without character set, so any field added or face replaced on the way back
  // would show.
  test::WriteFileBytes(cfg.IniPath(),
                       "[Directory Window]\nAutoPick=0\nCutoff=0\nFont=Arial;10\n"
                       "ReportFont=Courier;10\n");
  TMainForm form;
  form.show();
  QTest::qWait(20);
  // The plain dialog, so that a real font dialog opens.
  TMainProperties dlg(form);
  for (QPushButton* button : {dlg.FontBtn, dlg.ReportFont1Btn}) {
    const QString stored = button == dlg.FontBtn ? QStringLiteral("Arial") : QStringLiteral("Courier");
    QString shown;
    // The handler is set up before the click, which waits for the font dialog to close. It notes
    // the face offered and accepts without a change.
    test::WhenOpens<QFontDialog>([&shown](QFontDialog* d) {
      shown = d->currentFont().family();
      d->accept();
    });
    button->click();
    // QFontInfo gives the face really used for a name, which is another one where the named face
    // is not installed.
    EXPECT_EQ(shown, QFontInfo(QFont(stored)).family()) << "the face drawn for " << stored.toStdString();
  }
  dlg.OKBtn->click();
  EXPECT_EQ(Ini("Directory Window", "Font"), "Arial;10");
  EXPECT_EQ(Ini("Directory Window", "ReportFont"), "Courier;10");
  // The window's font keeps the stored name, even if a substitute is drawn for it.
  EXPECT_EQ(form.ListBox->font().family(), QStringLiteral("Arial"));

  // A face chosen in the dialog is stored.
  TMainProperties again(form);
  test::WhenOpens<QFontDialog>([](QFontDialog* d) {
    d->setCurrentFont(QFont(QStringLiteral("Liberation Serif"), 14));
    d->accept();
  });
  again.ReportFont1Btn->click();
  again.OKBtn->click();
  EXPECT_EQ(Ini("Directory Window", "ReportFont"), "Liberation Serif;14");
}

}  // namespace
}  // namespace qv::gui
