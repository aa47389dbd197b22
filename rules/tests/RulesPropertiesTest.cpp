/*
 * Drives the rules dialog as a user would, with clicks, keys and text in its edits, and checks the
 * two rules objects and the configuration file behind it. Showing the dialog fills the controls
 * from the objects; OK checks the input, writes one line to the file and updates the objects,
 * while Cancel or a failed OK leaves them alone. The fixture therefore sets the file name and both
 * objects before the first show. The text helpers for numbers, weight lines and rules names are
 * also tested directly, without going through the controls.
 */
#include "rules/gui/RulesProperties.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <sstream>

#include "fileops/tests/DialogTestSupport.h"
#include "shell/core/IniFile.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv::gui {
namespace {

// A file that cannot be opened gives an empty string, so a comparison of two results means
// something only if the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Provides a dialog already on screen with known rules, a configuration folder of its own and a
// prompt whose questions can be read back through Asked().
class RulesPropertiesTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TScriptedPrompt prompt;
  TFolderCompareRules criteria;
  TRulesObject rules;
  // Declared last so that it is destroyed first: the dialog holds plain pointers to criteria and
  // rules above.
  std::unique_ptr<TRulesProperties> dlg;

  void SetUp() override {
    rules.Name = "Pascal";
    // Both objects read the same line and pick out their own entries. s2581400 means a skew
    // tolerance of 0x258 = 600 and an initial match of 0x14 = 20, and w14 is a weight of 20.
    const std::string value = "f30;t4;s2581400;m701E;w14/procedure;w14/function;w1/begin;w1/end";
    criteria.LoadFromString(value);
    rules.LoadFromString(value);
    dlg = std::make_unique<TRulesProperties>();
    dlg->IniFileName = cfg.IniPath();
    dlg->Criteria = &criteria;
    dlg->Rules = &rules;
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  std::string Stored() const { return TIniFile(cfg.IniPath()).ReadString("Rules", "Pascal", "<none>"); }
  void Ok() { QTest::mouseClick(dlg->OKBtn, Qt::LeftButton); }
};

TEST_F(RulesPropertiesTest, ShowsTheObjectsOnTheFirstPage) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("File Comparison Rules - Pascal"));
  EXPECT_EQ(dlg->Notebook->currentIndex(), 0);
  QStringList tabs;
  for (int i = 0; i < dlg->Notebook->count(); ++i) tabs << dlg->Notebook->tabText(i);
  EXPECT_EQ(tabs,
            QStringList({"Criteria", "Text Sync", "Define Minor", "Line Weights", "Miscellaneous"}));
  EXPECT_TRUE(dlg->CheckTimestamp->isChecked());
  EXPECT_TRUE(dlg->CheckExtension->isChecked()) << "f30 compares the extension";
  EXPECT_EQ(dlg->TabStopEdit->text(), QStringLiteral("4"));
  EXPECT_EQ(dlg->MinMatchEdit->text(), QStringLiteral("20"));
  EXPECT_EQ(dlg->ToleranceEdit->text(), QStringLiteral("600"));
  // Weights are decimal in the memo and hexadecimal in the file: w14/procedure is shown as
  // 20/procedure.
  EXPECT_EQ(dlg->EditWeights->toPlainText(),
            QStringLiteral("20/procedure\n20/function\n1/begin\n1/end"));
  EXPECT_TRUE(dlg->ConsistentTerm->isChecked());
  EXPECT_EQ(dlg->StartColEdit->text(), QStringLiteral("1"));
  EXPECT_EQ(dlg->StopColEdit->text(), QStringLiteral("0"));
  EXPECT_TRUE(dlg->OKBtn->isDefault());
  test::Grab(dlg.get(), QStringLiteral("rules-criteria"));
  const char* names[] = {"rules-textsync", "rules-minor", "rules-weights", "rules-misc"};
  for (int i = 1; i < 5; ++i) {
    dlg->Notebook->setCurrentIndex(i);
    test::Grab(dlg.get(), QString::fromLatin1(names[i - 1]));
  }
}

TEST_F(RulesPropertiesTest, ClampsEveryNumberToItsLimits) {
  // An empty tab width counts as 0, and 0 is raised to 1 for all the others except the stop
  // column, where it is allowed. The number of twenty digits fits no integer type and must end at
  // the upper limit instead of wrapping.
  struct Case {
    const char *tab, *match, *skew, *start, *stop;
    int32_t tabWidth;
    uint32_t initial, skewTol, startCol, stopCol;
  } cases[] = {
      {"", "0", "0", "0", "0", 0, 1, 1, 1, 0},
      {"99", "99", "65535", "65535", "65535", 99, 50, 65535, 65535, 65535},
      {"8", "50", "65536", "70000", "99999999999999999999", 8, 50, 65535, 65535, 65535},
      {"1", "1", "1", "3", "80", 1, 1, 1, 3, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.match) + " " + c.skew + " " + c.start + " " + c.stop);
    dlg->TabStopEdit->setText(QString::fromLatin1(c.tab));
    dlg->MinMatchEdit->setText(QString::fromLatin1(c.match));
    dlg->ToleranceEdit->setText(QString::fromLatin1(c.skew));
    dlg->StartColEdit->setText(QString::fromLatin1(c.start));
    dlg->StopColEdit->setText(QString::fromLatin1(c.stop));
    // StoreRules is called directly to keep the dialog open for the next row. Clamping has to come
    // before the packed setter, which would turn 65536 into 0 by keeping only 16 bits.
    ASSERT_TRUE(dlg->StoreRules());
    EXPECT_EQ(rules.TabWidth, c.tabWidth);
    EXPECT_EQ(rules.InitialMatch(), c.initial);
    EXPECT_EQ(rules.SkewTolerance(), c.skewTol);
    EXPECT_EQ(rules.StartCol(), c.startCol);
    EXPECT_EQ(rules.StopCol(), c.stopCol);
  }
  // Text that is not a number gives the lower limit.
  EXPECT_EQ(ClampNumber(QStringLiteral("x1"), 5, 9), 5);
  EXPECT_EQ(ClampNumber(QStringLiteral("7"), 5, 9), 7);
  EXPECT_EQ(ClampNumber(QStringLiteral("12"), 5, 9), 9);
}

TEST_F(RulesPropertiesTest, NumericEditsTakeOnlyDigits) {
  dlg->Notebook->setCurrentIndex(1);
  dlg->MinMatchEdit->setFocus();
  dlg->MinMatchEdit->clear();
  // Of the six keys only 1 and 2 are accepted; the letter, the minus, the space and the point each
  // cause one beep.
  QTest::keyClicks(dlg->MinMatchEdit, QStringLiteral("1a-2 ."));
  EXPECT_EQ(dlg->MinMatchEdit->text(), QStringLiteral("12"));
  EXPECT_EQ(dlg->MinMatchEdit->Beeps, 4);
  QTest::keyClick(dlg->MinMatchEdit, Qt::Key_Backspace);
  EXPECT_EQ(dlg->MinMatchEdit->text(), QStringLiteral("1"));
  dlg->TabStopEdit->clear();
  QTest::keyClicks(dlg->TabStopEdit, QStringLiteral("123"));
  EXPECT_EQ(dlg->TabStopEdit->text(), QStringLiteral("12")) << "two characters at most";
}

TEST_F(RulesPropertiesTest, WeightLines) {
  // The first slash divides weight and match, so "5/a/b" keeps "a/b" together. Without a slash the
  // whole line is the match with weight 0. Digits are read up to the first other character, making
  // "7x" 7, and a number too large stops at the highest 32-bit value.
  struct Case {
    const char* line;
    int32_t weight;
    const char* match;
  } cases[] = {
      {"20/function", 20, "function"},
      {"abc", 0, "abc"},
      {"5/a/b", 5, "a/b"},
      {"", 0, ""},
      {"7x/y", 7, "y"},
      {"99999999999/big", 2147483647, "big"},
  };
  for (const Case& c : cases) {
    const TLineWeight w = ParseWeightLine(QString::fromLatin1(c.line));
    EXPECT_EQ(w.Weight, c.weight) << c.line;
    EXPECT_EQ(w.Match, c.match) << c.line;
  }
  // The final line break leaves an empty last line, which must not become a fourth weight.
  dlg->EditWeights->setPlainText(QStringLiteral("20/function\nabc\n5/a/b\n"));
  Ok();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  ASSERT_EQ(rules.Weights.size(), 3u);
  EXPECT_EQ(Stored(), "f30;t4;s2581400;m701E;w14/function;w0/abc;w5/a/b");
  TRulesObject back;
  back.LoadFromString(Stored());
  ASSERT_EQ(back.Weights.size(), 3u);
  EXPECT_EQ(back.Weights[2].Match, "a/b");
  EXPECT_EQ(back.Weights[2].Weight, 5);
}

TEST_F(RulesPropertiesTest, AMatchStringWithASemicolonIsRefused) {
  // A semicolon separates the entries of the stored line, so "w3/a;b" would be read back as a
  // match of "a" followed by a stray entry "b".
  dlg->EditWeights->setPlainText(QStringLiteral("20/function\n3/a;b"));
  Ok();
  EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
  // Page 3 is Line Weights: the refusal brings up the page holding the text to correct.
  EXPECT_EQ(dlg->Notebook->currentIndex(), 3);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_NE(prompt.Asked()[0].text.find("cannot contain \";\""), std::string::npos)
      << prompt.Asked()[0].text;
  EXPECT_EQ(rules.Weights.size(), 4u) << "the object is untouched";
  EXPECT_EQ(Stored(), "<none>");
  EXPECT_EQ(dlg->EditWeights->toPlainText(), QStringLiteral("20/function\n3/a;b"));
}

TEST_F(RulesPropertiesTest, OkStoresEveryControlAndItReadsBack) {
  dlg->CheckTimestamp->setChecked(false);
  dlg->CheckContents->setChecked(true);
  dlg->UseTextBasedQC->setChecked(true);
  dlg->CheckExtension->setChecked(false);
  dlg->TabStopEdit->setText(QStringLiteral("8"));
  dlg->SuppressRecursion->setChecked(true);
  dlg->IgnoreMinorDiff->setChecked(true);
  dlg->TokenComments->setChecked(true);
  dlg->CommentToken->setText(QStringLiteral("REM"));
  dlg->FortranComments->setChecked(true);
  dlg->LiteralsInQuotes->setChecked(true);
  dlg->FlexibleTerm->setChecked(true);
  dlg->StartColEdit->setText(QStringLiteral("1"));
  dlg->StopColEdit->setText(QStringLiteral("80"));
  dlg->EditWeights->setPlainText(QStringLiteral("20/function"));
  Ok();
  ASSERT_FALSE(dlg->isVisible());
  const std::string value = Stored();
  // The mask starts as 701E, which already includes 0x4000 for token comments. Ignoring minor
  // differences adds 0x1, literals in quotes 0x100 and Fortran comments 0x10000, giving 1711F. The
  // token REM is 52 45 4D, and stop column 80 with start column 1 is 500001.
  EXPECT_EQ(value, "f9420;t8;s2581401;m1711F/52454D;c500001;o1;w14/function");
  EXPECT_EQ(value, StoredRulesValue(criteria, rules));
  TFolderCompareRules f;
  TRulesObject r;
  f.LoadFromString(value);
  r.LoadFromString(value);
  EXPECT_FALSE(f.CheckTimestamp());
  EXPECT_TRUE(f.CheckContents());
  EXPECT_FALSE(f.CheckExtension());
  EXPECT_EQ(r.CommentToken, "REM");
  EXPECT_TRUE(r.FortranComments());
  EXPECT_TRUE(r.FlexibleTerm());
  EXPECT_EQ(r.StopCol(), 80u);

  // Shown again, the dialog shows what it stored.
  dlg->show();
  EXPECT_EQ(dlg->CommentToken->text(), QStringLiteral("REM"));
  EXPECT_TRUE(dlg->FlexibleTerm->isChecked());
  EXPECT_FALSE(dlg->CheckTimestamp->isChecked());
}

TEST_F(RulesPropertiesTest, CancelLeavesObjectsAndFileUntouched) {
  // Writes a value different from the loaded rules, so that a Cancel which stored anything would
  // change the file.
  TIniFile(cfg.IniPath()).WriteString("Rules", "Pascal", "f30;t4");
  const std::string before = Slurp(cfg.IniPath());
  dlg->CheckSize->setChecked(false);
  dlg->TabStopEdit->setText(QStringLiteral("9"));
  dlg->EditWeights->setPlainText(QStringLiteral("1/x"));
  QTest::mouseClick(dlg->CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_TRUE(criteria.CheckSize());
  EXPECT_EQ(rules.TabWidth, 4);
  EXPECT_EQ(rules.Weights.size(), 4u);
  EXPECT_EQ(Slurp(cfg.IniPath()), before);
}

TEST_F(RulesPropertiesTest, ARefusedWriteKeepsTheDialogAndTheObjects) {
  dlg->IniFileName = cfg.path();  // a folder: every write is refused
  dlg->TabStopEdit->setText(QStringLiteral("9"));
  Ok();
  EXPECT_TRUE(dlg->isVisible());
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Unable to write to " + cfg.path());
  // The object may take over the edits only after the write has succeeded; otherwise the program
  // would work with rules that the file does not hold.
  EXPECT_EQ(rules.TabWidth, 4);
  EXPECT_EQ(dlg->TabStopEdit->text(), QStringLiteral("9"));
}

TEST_F(RulesPropertiesTest, CtrlTabWrapsThroughThePages) {
  dlg->EditWeights->setFocus();  // keys reach the form from any control, the memo too
  dlg->Notebook->setCurrentIndex(0);
  // No widget has the focus while the application's window is inactive, and the keys then go to
  // the dialog itself.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
  // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier, so the dialog has to
  // recognise both keys.
  QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dlg->Notebook->currentIndex(), 4) << "Ctrl+Shift+Tab on the first page shows Miscellaneous";
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(), Qt::Key_Tab,
                  Qt::ControlModifier);
  EXPECT_EQ(dlg->Notebook->currentIndex(), 0);
  for (int i = 1; i <= 4; ++i) {
    QTest::keyClick(dlg->Notebook->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dlg->Notebook->currentIndex(), i);
  }
  dlg->Notebook->setCurrentIndex(3);
  // A plain text edit normally inserts a tab character for this key, so the dialog must take it
  // before the memo does.
  dlg->EditWeights->setFocus();
  const QString text = dlg->EditWeights->toPlainText();
  QTest::keyClick(dlg->EditWeights, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(dlg->Notebook->currentIndex(), 4);
  EXPECT_EQ(dlg->EditWeights->toPlainText(), text) << "no tab typed into the memo";
}

TEST_F(RulesPropertiesTest, EnabledFollowsTheirBoxes) {
  dlg->CommentToken->setText(QStringLiteral("//"));
  dlg->CheckTimestamp->setChecked(false);
  dlg->CheckContents->setChecked(false);
  dlg->TokenComments->setChecked(false);
  EXPECT_FALSE(dlg->UseTimeTolerance->isEnabled());
  EXPECT_FALSE(dlg->UseBinaryCompare->isEnabled());
  EXPECT_FALSE(dlg->UseCRCCompare->isEnabled());
  EXPECT_FALSE(dlg->CommentToken->isEnabled());
  EXPECT_EQ(dlg->CommentToken->palette().color(QPalette::Base), dlg->palette().color(QPalette::Button));
  dlg->CheckTimestamp->setChecked(true);
  dlg->CheckContents->setChecked(true);
  dlg->TokenComments->setChecked(true);
  EXPECT_TRUE(dlg->UseTimeTolerance->isEnabled());
  EXPECT_TRUE(dlg->UseBinaryCompare->isEnabled());
  // Stays disabled although contents are compared, unlike the binary choice beside it.
  EXPECT_FALSE(dlg->UseCRCCompare->isEnabled());
  EXPECT_TRUE(dlg->CommentToken->isEnabled());
  dlg->TokenComments->setChecked(false);
  ASSERT_TRUE(dlg->StoreRules());
  EXPECT_EQ(rules.CommentToken, "//") << "a disabled token keeps its text, which is stored";
  EXPECT_FALSE(rules.TokenComments());
}

TEST(NewRulesTest, AsksForANameAndStoresItWithoutSeparators) {
  TNewRules d;
  d.ExistingRules->addItems({QStringLiteral("<default>"), QStringLiteral("Pascal")});
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Name for Rules"));
  EXPECT_EQ(QApplication::focusWidget(), d.NameEdit);
  EXPECT_TRUE(d.OKBtn->isDefault());
  // These characters have a meaning where names are stored. TSession::Encode writes the rules name
  // as one field between slashes, so Decode would cut "Web/HTML" in two and look up rules named
  // "Web".
  EXPECT_EQ(StorableRulesName("Web/HTML"), "Web_HTML");
  EXPECT_EQ(StorableRulesName("a;b=c"), "a_b_c");
  test::Grab(&d, QStringLiteral("rules-newname"));
}

}  // namespace
}  // namespace qv::gui

namespace qv::gui {
namespace {

// What the edits cannot show survives an OK that changed nothing: a tab
// width of 100 (the edit holds two digits) and a token of four characters
// that are not all ASCII (more bytes than the old 32-bit form holds). Typing
// in the edit stores what was typed.
TEST_F(RulesPropertiesTest, AnUntouchedOkKeepsWhatTheEditsCannotShow) {
  struct Case {
    const char* stored;
    const char* typedTab;    // null: the edit left alone
    const char* typedToken;  // null: the edit left alone
    const char* tabEntry;
    std::string token;
  } cases[] = {
      {"t64;m4000/6162C280C280", nullptr, nullptr, "t64", "ab\xC2\x80\xC2\x80"},
      {"t64;m4000/6162E282ACE282AC", nullptr, nullptr, "t64", "ab\xE2\x82\xAC\xE2\x82\xAC"},
      {"t64;m4000/2F2F", "99", nullptr, "t63", "//"},
      {"t4;m4000/2F2F", nullptr, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "t4",
       "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
  };
  for (const Case& c : cases) {
    // m4000 sets just the token comments bit, which keeps the token edit enabled; a disabled one
    // would ignore the keys typed below.
    rules.LoadFromString(c.stored);
    dlg->show();
    if (c.typedTab) {
      dlg->TabStopEdit->clear();
      QTest::keyClicks(dlg->TabStopEdit, QString::fromUtf8(c.typedTab));
    }
    if (c.typedToken) {
      dlg->CommentToken->clear();
      // Typed as characters: QTest only spells ASCII keys.
      for (QChar ch : QString::fromUtf8(c.typedToken)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(dlg->CommentToken, &press);
      }
    }
    Ok();
    ASSERT_FALSE(dlg->isVisible()) << c.stored;
    const std::string value = Stored();
    // The f entry is written first, so the tab entry has a semicolon on both sides. Searching for
    // both keeps "t4" from matching a longer number such as t40.
    EXPECT_NE(value.find(std::string(";") + c.tabEntry + ";"), std::string::npos)
        << c.stored << " gave " << value;
    TRulesObject back;
    back.LoadFromString(value);
    EXPECT_EQ(back.CommentToken, c.token) << c.stored << " " << value;
    // More than four bytes means that some characters take several. QString counts UTF-16 units,
    // and the characters used here need one unit each, so the size is the number of characters.
    if (c.token.size() > 4) {
      EXPECT_EQ(QString::fromStdString(back.CommentToken).size(), 4) << "four whole characters";
    }
  }
}

// The weights memo: Ctrl+Enter starts a line, Tab and Shift+Tab leave it,
// Enter is OK.
TEST_F(RulesPropertiesTest, TheWeightsMemoKeepsEnterAndTabForTheDialog) {
  // Focus moves only inside the active window, and the checks on focusWidget below depend on it.
  QApplication::setActiveWindow(dlg.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  dlg->Notebook->setCurrentIndex(3);
  QPlainTextEdit* memo = dlg->EditWeights;
  memo->setFocus();
  memo->clear();
  QTest::keyClicks(memo, QStringLiteral("20/function"));
  QTest::keyClick(memo, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClicks(memo, QStringLiteral("1/end"));
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    // The key before has moved the focus away, so each round starts in the memo again.
    memo->setFocus();
    QTest::keyClick(memo, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_NE(QApplication::focusWidget(), memo) << key;
  }
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("20/function\n1/end"));
  memo->setFocus();
  // Return is the main key and Enter above the one on the keypad. Without Ctrl it must press OK
  // instead of adding a line, and the two weights then arrive in the rules and the file.
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  ASSERT_EQ(rules.Weights.size(), 2u);
  EXPECT_EQ(rules.Weights[1].Match, "end");
  EXPECT_NE(Stored().find(";w14/function;w1/end"), std::string::npos) << Stored();
}

}  // namespace
}  // namespace qv::gui
