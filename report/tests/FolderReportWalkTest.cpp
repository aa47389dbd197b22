// The headless folder report walked folder by folder against the same report
// of the whole tree opened first: over trees of many shapes, with each
// display filter, listing hidden entries or not, as text and as PDF, the
// bytes, the warnings and the exit code are the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "folders/tests/FolderTestSupport.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "report/core/FolderReport.h"
#include "report/core/VXReport.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::TempDir;

// Files meant to match carry exactly this time on both sides; the shapes add 60, 3600 or 7200
// seconds to make one side newer.
constexpr int64_t kT = 915107430;

// The time is set after the write, since writing stamps the file with the current time.
void File(const TempDir& d, const std::string& name, const std::string& bytes, int64_t t) {
  d.Write(name, bytes);
  test::SetMTime(d / name, t);
}

// A run's text, standard error, the prompt's messages and the exit code.
struct TRun {
  // `pages` stays empty for a text run; `rc` is -1 until the run returns.
  std::string text, err, prompts, pages;
  int rc = -1;
};

// KeepPages has no parameter to hand the pages back through, so they pass through this global,
// which Report clears before a run and copies after it.
std::string gPages;
std::string KeepPages(TVXReport& report, const std::string&) {
  gPages.clear();
  // Pages count from 1. The form feed after each makes a page break in another place show as a
  // difference even when the records are the same.
  for (int n = 1; n <= report.PageCount; ++n) gPages += report.PageRecords(n) + "\f";
  return {};
}

// The request is taken by value, so the two fields changed here do not reach the caller's copy,
// which serves both runs.
TRun Report(FolderReportRequest rq, bool wholeTree, bool pdf) {
  test::TScriptedPrompt prompt;
  rq.wholeTree = wholeTree;
  // A small bound sends the streamed rows through the temporary file.
  rq.keepRows = wholeTree ? rq.keepRows : 100;
  std::ostringstream out, err;
  TPdfOutput output{"unused.pdf", &KeepPages};
  // Without this, a text run, or one that fails before it gets to KeepPages, would show the pages
  // of the run before.
  gPages.clear();
  TRun r;
  r.rc = RunFolderReport(rq, out, err, pdf ? &output : nullptr);
  r.text = out.str();
  r.err = err.str();
  for (const std::string& t : prompt.Texts()) r.prompts += t + "\n";
  r.pages = gPages;
  return r;
}

// `make` fills both trees and may also change the request, such as its criteria or masks; the test
// sets the display filter and hidden flag afterwards.
struct TShape {
  const char* name;
  std::function<void(const TempDir& l, const TempDir& r, FolderReportRequest& rq)> make;
};

const TShape kShapes[] = {
    {"every marker, nested and one-sided folders",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       for (const TempDir* d : {&l, &r}) {
         File(*d, "same.txt", "0123456789", kT);
         File(*d, "a/b/c/deep.txt", "x", kT);
         File(*d, "a/mid.txt", "m", kT);
       }
       File(l, "newer.txt", "n", kT + 3600);
       File(r, "newer.txt", "n", kT);
       File(l, "older.txt", "o", kT);
       File(r, "older.txt", "o", kT + 3600);
       // With equal times, only the sizes, 1 and 2 bytes, tell these two apart.
       File(l, "size.txt", "1", kT);
       File(r, "size.txt", "22", kT);
       File(l, "a/b/leftonly.txt", "l", kT);
       File(r, "a/rightonly/x.txt", "r", kT);
       File(l, "z/only/left/tree.txt", "t", kT);
       // Overwrites the right copy made in the loop above, so it must come after it: the folders
       // down to a/b/c then differ only through what lies below them.
       File(r, "a/b/c/deep.txt", "y", kT + 7200);
     }},
    {"hidden files and folders, with differences below them",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       File(l, "same", "1", kT);
       File(r, "same", "1", kT);
       File(l, ".gitignore", "a", kT);
       File(r, ".gitignore", "b", kT + 60);
       File(l, ".git/HEAD", "x", kT);
       File(l, ".git/refs/main", "x", kT);
       File(l, ".cfg/sub/one", "1", kT);
       File(r, ".cfg/sub/one", "2", kT + 60);
       // A hidden difference inside a visible folder: with hidden entries left out, `shown` holds
       // only the equal `plain`.
       File(l, "shown/.hid", "1", kT);
       File(r, "shown/.hid", "12", kT);
       File(l, "shown/plain", "1", kT);
       File(r, "shown/plain", "1", kT);
     }},
    {"a chain of 60 folders with the difference at the bottom",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       std::string path;
       for (int i = 0; i < 60; ++i) path += "level" + std::to_string(i) + "/";
       File(l, path + "bottom.txt", "left", kT);
       File(r, path + "bottom.txt", "right!", kT);
       File(l, "level0/level1/side.txt", "s", kT);
     }},
    {"long, wide and odd names, large sizes",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       File(l, std::string(40, 'n') + ".txt", "1", kT);
       File(r, std::string(40, 'n') + ".txt", "1", kT);
       File(l, "d/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt", "e", kT);
       File(r, "d/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt", "ee", kT);
       File(l, "d/tab\there", "t", kT);
       File(r, "d/bad\xff name", "b", kT);
       File(l, "BIG", "", kT);
       // Gives the file its size without writing the data. This changes the modification time, so
       // it is set again afterwards.
       ASSERT_EQ(::truncate((l / "BIG").c_str(), 12345678901), 0);
       test::SetMTime(l / "BIG", kT);
       File(r, "BIG", "", kT);
       File(l, "Case", "1", kT);
       File(r, "case", "1", kT);
     }},
    {"a link back up the tree on one side",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       File(l, "sub/f", "1", kT);
       File(r, "sub/f", "1", kT);
       // The target is resolved from `sub`, so `sub/up` is the left root again, and following it
       // would give sub/up/sub/up without end. On the right, `up` is a real folder.
       ASSERT_EQ(::symlink("..", (l / "sub/up").c_str()), 0);
       File(r, "sub/up/g", "2", kT);
     }},
    {"files paired by base name, sorted by contents",
     [](const TempDir& l, const TempDir& r, FolderReportRequest& rq) {
       rq.criteria.SetCheckExtension(false);
       rq.criteria.SetCheckContents(true);
       File(l, "a.txt", "same", kT);
       File(r, "a.doc", "same", kT);
       File(l, "b.c", "abcd", kT);
       File(r, "b.c", "abce", kT);
       for (int i = 0; i < 40; ++i) {
         const std::string f = "many/f" + std::to_string(i);
         File(l, f, "content " + std::to_string(i), kT);
         // Multiples of 7 differ: f7 holds "content 7" on the left and "content 8" on the right.
         // Sizes and times stay equal for all 40, so only reading the contents finds the six.
         File(r, f, "content " + std::to_string(i % 7 == 0 ? i + 1 : i), kT);
       }
     }},
    {"an unreadable folder",
     [](const TempDir& l, const TempDir& r, FolderReportRequest&) {
       // The file goes in before the folder's mode becomes 0, which would keep an ordinary user
       // from creating it. The test restores the mode after its runs so that the folder can be
       // removed.
       File(l, "locked/f", "1", kT);
       File(r, "locked/f", "1", kT);
       File(r, "open/g", "1", kT);
       ::chmod((l / "locked").c_str(), 0);
     }},
    {"masks leave files and folders out",
     [](const TempDir& l, const TempDir& r, FolderReportRequest& rq) {
       // `drop.o` fails the first mask; `build/x.txt` matches it but lies in the folder the second
       // one names.
       rq.filters = {"*.txt", "-build/"};
       File(l, "keep.txt", "1", kT);
       File(r, "keep.txt", "2", kT);
       File(l, "drop.o", "1", kT);
       File(l, "build/x.txt", "1", kT);
       File(r, "src/y.txt", "1", kT);
     }},
    {"two empty folders", [](const TempDir&, const TempDir&, FolderReportRequest&) {}},
};

class FolderReportWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed zone and default regional settings keep the printed dates independent of the
    // machine; tzset makes the new TZ take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    platform::SetRegionalSettings(platform::RegionalSettings{});
  }
  void TearDown() override { platform::ResetRegionalSettings(); }
};

// Each shape is built once and then reported in 32 combinations, 8 filters by 2 by 2, with two
// runs for each.
TEST_F(FolderReportWalk, SameBytesAsTheWholeTreeForEveryShapeAndFilter) {
  for (const TShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    TempDir l, r;
    FolderReportRequest base;
    base.left = l.path();
    base.right = r.path();
    // A constant, so that two runs made at different moments cannot differ by the clock.
    base.now = 1;
    shape.make(l, r, base);
    for (int filter = 0; filter < 8; ++filter)
      for (bool hidden : {false, true})
        for (bool pdf : {false, true}) {
          SCOPED_TRACE("filter " + std::to_string(filter) + (hidden ? " hidden" : "") +
                       (pdf ? " pdf" : ""));
          FolderReportRequest rq = base;
          rq.displayFilter = static_cast<TDisplayFilter>(filter);
          rq.showHidden = hidden;
          const TRun whole = Report(rq, true, pdf), walked = Report(rq, false, pdf);
          EXPECT_EQ(walked.text, whole.text);
          EXPECT_EQ(walked.err, whole.err);
          EXPECT_EQ(walked.prompts, whole.prompts);
          EXPECT_EQ(walked.pages, whole.pages);
          EXPECT_EQ(walked.rc, whole.rc);
          // Keeps the comparison of pages from passing on two empty strings: a PDF run must
          // deliver pages, and a text run none.
          EXPECT_EQ(whole.pages.empty(), !pdf);
        }
    ::chmod((l / "locked").c_str(), 0700);
  }
}

}  // namespace
}  // namespace qv
