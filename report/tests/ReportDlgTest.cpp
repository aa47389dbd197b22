/*
 * Drives the dialog that asks where a report goes, and the clipboard and file outputs behind it,
 * with clicks and keys on the real widgets. The handler for a dialog is registered with WhenOpens
 * before the call that opens it, and a dialog opened from another gets its handler inside the
 * first one's. What arrives is compared with FolderReportLines for the same tree and filter, less
 * the date line. The later tests call WriteReportFile directly: a failure must be shown as an
 * error and leave the earlier file as it was, a success must keep links, mode and owner.
 */
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "fileops/tests/DialogTestSupport.h"
#include "fileops/tests/FileOpsFixture.h"
#include "platform/FileSystem.h"
#include "report/core/FolderReport.h"
#include "report/gui/ReportDlg.h"
#include "shell/testsupport/FullFileSystem.h"

namespace qv::test {
namespace {

using namespace qv::gui;

TEST(ReportDlg, EachDestinationButtonGivesItsChoice) {
  struct Case {
    // The button's object name, by which findChild looks it up; its caption is compared
    // separately.
    const char* button;  // nullptr: Escape
    TReportDest choice;
  } cases[] = {{"PrinterBtn", TReportDest::Printer},
               {"FileBtn", TReportDest::File},
               {"ClipboardBtn", TReportDest::Clipboard},
               {"CancelBtn", TReportDest::None},
               {nullptr, TReportDest::None}};
  for (const Case& c : cases) {
    QStringList captions;
    bool printerEnabled = true;
    WhenOpens<TReportDlg>([&](TReportDlg* d) {
      // The captions are gathered in a fixed order with the title last, so one joined string
      // checks them together.
      for (QPushButton* b : {d->PrinterBtn, d->FileBtn, d->ClipboardBtn, d->CancelBtn})
        captions << b->text();
      captions << d->windowTitle();
      printerEnabled = d->PrinterBtn->isEnabled();
      // The choice starts as None, so closing the dialog without a destination has nothing to
      // undo: Cancel and Escape both end with it.
      EXPECT_EQ(d->Choice, TReportDest::None);
      Grab(d, QStringLiteral("ReportDlg"));
      if (c.button) d->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
      else QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteReportDlg(nullptr, QStringLiteral("Folder Compare Report")), c.choice);
    EXPECT_EQ(captions.join('|'), QStringLiteral("Send to &Printer...|Save As &File...|"
                                                 "&Copy to Clipboard|Cancel|Folder Compare Report"));
    EXPECT_TRUE(printerEnabled);
  }
  // A dialog built without a caption has a title of its own, which ExecuteReportDlg replaces with
  // the one it is given.
  EXPECT_EQ(TReportDlg().windowTitle(), QStringLiteral("Differences Report"));
}

class FolderReportCmdTest : public FileOpsTest {
 protected:
  // The tree is loaded here, so files that a test writes later are not part of the report.
  void SetUp() override {
    File(L("a.txt"), "a");
    File(R("a.txt"), "a");
    File(L("only-left"), "l");
    Load();
  }
  // The report's lines but its date line, which is the moment it was made.
  static std::vector<std::string> WithoutDate(std::vector<std::string> lines) {
    // The date is the second line. Shorter lists are left as they are, so an empty result fails
    // the comparison instead of erasing past the end.
    if (lines.size() > 1) lines.erase(lines.begin() + 1);
    return lines;
  }
  // The clipboard's lines end with CR LF, a file's with LF.
  static std::vector<std::string> Split(const std::string& text, const std::string& eol = "\n") {
    std::vector<std::string> lines;
    // A line counts only when its end is found: "a\nb" gives just "a". A report that lacks its
    // last line end therefore comes out one line short. The step is the length of the line end, 2
    // for CR LF.
    for (size_t at = 0, end; (end = text.find(eol, at)) != std::string::npos; at = end + eol.size())
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // The filter has to be the one the tests pass to ExecuteFolderReport, since it is part of the
  // report's heading.
  std::vector<std::string> Expected() const {
    return WithoutDate(FolderReportLines(tree, {"*.txt"}, 0));
  }
};

TEST_F(FolderReportCmdTest, ClipboardGetsEveryListedRow) {
  WhenOpens<TReportDlg>([](TReportDlg* d) { d->ClipboardBtn->click(); });
  EXPECT_TRUE(ExecuteFolderReport(nullptr, tree, {"*.txt"}));
  const std::string text = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(WithoutDate(Split(text, "\r\n")), Expected());
  // The full count, date line included: four lines of heading and one for each row of the display
  // list.
  EXPECT_EQ(Split(text, "\r\n").size(), 4u + tree.Display.Count());
}

TEST_F(FolderReportCmdTest, FileGoesWhereTheSaveDialogSays) {
  const std::string out = dir_.path() + "/out.prn";
  QString preset;
  WhenOpens<TReportDlg>([&](TReportDlg* d) {
    // The click below opens the save dialog and returns after it is closed, so this handler must
    // be in place before the click.
    WhenOpens<QFileDialog>([&](QFileDialog* f) {
      // Read before selectFile replaces it: this is the name the dialog proposed.
      preset = f->selectedFiles().value(0);
      EXPECT_EQ(f->acceptMode(), QFileDialog::AcceptSave);
      f->selectFile(QString::fromStdString(out));
      // QFileDialog's accept() is protected; as a slot it can still be called by its name.
      QMetaObject::invokeMethod(f, "accept");
    });
    d->FileBtn->click();
  });
  EXPECT_TRUE(ExecuteFolderReport(nullptr, tree, {"*.txt"}));
  // Only the end is checked, because the folder proposed depends on where the test runs.
  EXPECT_TRUE(preset.endsWith(QStringLiteral("/Report.prn"))) << preset.toStdString();
  EXPECT_EQ(WithoutDate(Split(ReadFileBytes(out))), Expected());

  // Cancelling the save dialog writes nothing.
  WhenOpens<TReportDlg>([&](TReportDlg* d) {
    WhenOpens<QFileDialog>([](QFileDialog* f) { f->reject(); });
    d->FileBtn->click();
  });
  ::unlink(out.c_str());
  // The first half's file was removed just before, so its absence now shows that the cancelled
  // dialog wrote nothing.
  EXPECT_FALSE(ExecuteFolderReport(nullptr, tree, {"*.txt"}));
  EXPECT_FALSE(platform::FileExists(out));
}

TEST_F(FolderReportCmdTest, FailedWriteIsShownAndKeepsTheEarlierFile) {
  // A plain file in the place of a folder makes the path fail for root too, which taking away a
  // folder's permissions would not.
  const std::string notFolder = dir_.Write("plain", "x");
  EXPECT_FALSE(WriteReportFile(QString::fromStdString(notFolder + "/r.prn"), {"line"}));
  // The assertion guards the two accesses to element 0 that follow.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].kind, MsgKind::Error);
  EXPECT_THAT(prompt.Asked()[0].text, ::testing::StartsWith("Cannot write " + notFolder + "/r.prn"));

  const std::string earlier = dir_.Write("earlier.prn", "earlier report");
  {
    RlimitFsize limit(8);
    // Two lines of 100 letters are 202 bytes with their line ends, well past the limit of 8, so
    // the write fails after it has begun. The earlier text surviving means the new one was not
    // written over it in place.
    EXPECT_FALSE(WriteReportFile(QString::fromStdString(earlier),
                                 {std::string(100, 'x'), std::string(100, 'y')}));
  }
  EXPECT_EQ(ReadFileBytes(earlier), "earlier report");
  EXPECT_EQ(prompt.Asked().size(), 2u);
}

// A full disk is named by the system's text, not "Unknown error".
TEST_F(FolderReportCmdTest, FullDiskIsSaidInTheSystemsWords) {
  test::TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  // Written while there is still room; after Fill() the earlier file could not be made.
  WriteFileBytes(fs / "r.prn", "earlier");
  fs.Fill();
  EXPECT_FALSE(WriteReportFile(QString::fromStdString(fs / "r.prn"), {std::string(4000, 'x')}));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Cannot write " + (fs / "r.prn") + ": No space left on device");
  EXPECT_EQ(ReadFileBytes(fs / "r.prn"), "earlier");
}

// A report file replaced keeps what it was: a link stays a link (also to a
// file not yet written), a private file stays private, a long name works.
TEST_F(FolderReportCmdTest, ReplacedFileKeepsItsLinkModeAndName) {
  const std::string out = dir_.MakeDir("out");
  File(out + "/private.prn", "earlier");
  ASSERT_EQ(::chmod((out + "/private.prn").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("private.prn", (out + "/link.prn").c_str()), 0);
  // Both links name their target without a folder, so it is looked up beside the link and not in
  // the current folder. later.prn does not exist yet: writing through this link has to create it.
  ASSERT_EQ(::symlink("later.prn", (out + "/dangling.prn").c_str()), 0);
  // The third name has 250 letters, close to the 255 bytes that common file systems allow. A
  // temporary name made by adding more than a few letters to it would be refused.
  struct Case {
    std::string path, file;  // file: where the lines must land
  } cases[] = {
      {out + "/link.prn", out + "/private.prn"},
      {out + "/dangling.prn", out + "/later.prn"},
      {out + "/" + std::string(250, 'r'), out + "/" + std::string(250, 'r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(WriteReportFile(QString::fromStdString(c.path), {"one", "two"}));
    EXPECT_EQ(ReadFileBytes(c.file), "one\ntwo\n");
  }
  EXPECT_TRUE(prompt.Asked().empty());
  struct stat st;
  // lstat describes the link itself, where stat would follow it and report on the target.
  ASSERT_EQ(::lstat((out + "/dangling.prn").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat((out + "/link.prn").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((out + "/private.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The five are private.prn, link.prn, dangling.prn, later.prn and the long name.
  EXPECT_EQ(NamesIn(out).size(), 5u);  // no temporary file left

  // A new file gets what creating it would give; an owner is kept where allowed.
  const mode_t oldMask = ::umask(027);
  // Written under the mask 027, which is put back straight after because it holds for the whole
  // process. The usual 0666 less 027 is the 0640 expected below.
  EXPECT_TRUE(WriteReportFile(QString::fromStdString(out + "/new.prn"), {"x"}));
  ::umask(oldMask);
  ASSERT_EQ(::stat((out + "/new.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Giving a file to another owner takes root, so other users skip this part. A file newly made by
  // root would belong to root, so the owner 65534 after the second write shows that it was carried
  // over.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((out + "/new.prn").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(WriteReportFile(QString::fromStdString(out + "/new.prn"), {"y"}));
    ASSERT_EQ(::stat((out + "/new.prn").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

}  // namespace
}  // namespace qv::test
