// Binary form files in the viewer: shown and compared as their text, saved
// back in binary.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "session/core/Session.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {
namespace {

using namespace std::string_literals;

// A form as a desktop tool stores it: a resource header, then the stream.
std::string BinaryForm(const std::string& caption) {
  std::string stream =
      "TPF0\x06TForm1\x05"
      "Form1"s;
  stream += "\x04Left\x02\x08"s;
  stream +=
      "\x07"
      "Caption\x06"s +
      static_cast<char>(caption.size()) + caption;
  stream += "\x05Width\x03\x2C\x01"s;
  stream += "\x00\x07TButton\x02OK\x03Tag\x02\x01\x00\x00\x00"s;
  std::string file = "\xFF\x0A\x00TFORM1\x00\x30\x10"s;
  for (int i = 0; i < 4; ++i) file += static_cast<char>((stream.size() >> (8 * i)) & 0xFF);
  return file + stream;
}

class ViewerFormFileTest : public ::testing::Test {
 protected:
  test::ScopedConfigDir cfg;
  test::TempDir dir;
  test::TScriptedPrompt prompt;

  std::unique_ptr<TViewerForm> Open(const std::string& left, const std::string& right) {
    auto v = std::make_unique<TViewerForm>();
    v->FileName[TSide::Left] = left;
    v->FileName[TSide::Right] = right;
    v->Settings.MakeBackups = false;
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    return v;
  }
  // The rows that differ, as "left | right".
  static std::vector<std::string> Differences(TViewerForm& v) {
    std::vector<std::string> out;
    TTextComparison& c = v.Comparison();
    for (int32_t r = 0; r < c.RowCount(); ++r) {
      if (c.RowKind(r) == lkMatch) continue;
      const char* l = c.LeftText(r);
      const char* rt = c.RightText(r);
      out.push_back(std::string(l ? l : "-") + " | " + (rt ? rt : "-"));
    }
    return out;
  }
  static void SelectRow(TViewerForm& v, int32_t row) {
    v.ListBox->selectionModel()->clearSelection();
    for (size_t i = 0; i < v.Items().size(); ++i)
      if (v.Items()[i].Row == row)
        v.ListBox->selectionModel()->select(v.Model->index(static_cast<int>(i), 0),
                                            QItemSelectionModel::Select);
  }
};

TEST_F(ViewerFormFileTest, TwoBinaryFormsDifferInTheirOneProperty) {
  const std::string a = dir.Write("a.dfm", BinaryForm("Left side"));
  const std::string b = dir.Write("b.DFM", BinaryForm("Right side"));
  auto v = Open(a, b);
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(v->Comparison().RowCount(), 8);
  EXPECT_EQ(Differences(*v),
            (std::vector<std::string>{"  Caption = 'Left side' |   Caption = 'Right side'"}));
  EXPECT_STREQ(v->Comparison().LeftText(0), "object Form1: TForm1");
  EXPECT_EQ(v->SectionCount(), 1);

  // Copying the line over and saving writes the right file in binary.
  int32_t row = 0;
  while (v->Comparison().RowKind(row) == lkMatch) ++row;
  SelectRow(*v, row);
  v->MarkRows(leToRight);
  prompt.Then(Answer::Yes);
  v->SaveBtnClick();
  EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Save changes to " + b + "?"}));
  EXPECT_EQ(test::ReadFileBytes(b), BinaryForm("Left side"));
  EXPECT_EQ(test::ReadFileBytes(a), BinaryForm("Left side"));
  EXPECT_TRUE(Differences(*v).empty());
  v->reject();
}

TEST_F(ViewerFormFileTest, TextThatIsNoLongerAFormIsNotSaved) {
  const std::string a = dir.Write("a.dfm", BinaryForm("x"));
  const std::string b = dir.Write("b.~df", BinaryForm("y"));
  auto v = Open(a, b);
  // Deleting the right side's last "end" leaves a text that is no form.
  SelectRow(*v, v->Comparison().RowCount() - 1);
  v->MarkRows(leDelRight);
  prompt.Then(Answer::Yes).Then(Answer::OK);
  v->SaveBtnClick();
  ASSERT_EQ(prompt.Asked().size(), 2u);
  const test::PromptRecord& refusal = prompt.Asked()[1];
  EXPECT_EQ(refusal.kind, MsgKind::Error);
  EXPECT_NE(refusal.text.find("line 8"), std::string::npos) << refusal.text;
  EXPECT_NE(refusal.text.find(b), std::string::npos) << refusal.text;
  EXPECT_EQ(test::ReadFileBytes(b), BinaryForm("y"));
  EXPECT_TRUE(v->Modified[TSide::Right]);  // the edit stays for another try
  v->Comparison().SetRowEdit(v->Comparison().RowCount() - 1, leNone);
  v->reject();
}

TEST_F(ViewerFormFileTest, TextFormsAndBrokenOnesAreShownAsTheyAre) {
  const std::string text = "object Form1: TForm1\r\n  Caption = 'x'\r\nend\r\n";
  const std::string a = dir.Write("a.dfm", text);
  // A value of a kind no form has, where the width should be.
  std::string broken = BinaryForm("abc");
  const size_t at = broken.find("\x05Width\x03"s) + 6;
  broken[at] = '\x7F';
  const std::string b = dir.Write("b.dfm", broken);
  prompt.Then(Answer::OK);
  auto v = Open(a, b);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Warning);
  EXPECT_NE(prompt.Asked()[0].text.find(b), std::string::npos);
  EXPECT_NE(prompt.Asked()[0].text.find("offset " + std::to_string(at)), std::string::npos)
      << prompt.Asked()[0].text;
  EXPECT_STREQ(v->Comparison().LeftText(1), "  Caption = 'x'");
  // The broken side's own bytes, not a partial text.
  const char* first = v->Comparison().RightText(0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "\xFF");  // the first line end is the header's second byte
  v->reject();
}

}  // namespace
}  // namespace qv::gui
