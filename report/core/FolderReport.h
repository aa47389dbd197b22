// The folder comparison report as text: the lines a "Save As File" or a
// copy to the clipboard writes for the rows of the folder window, and the
// headless report of two folders.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "folders/core/TreeCompare.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"

namespace qv {

class TTreeCompare;
class TSession;
class TVXReport;
struct TPdfOutput;

// The text lines of the report of every row of the comparison's display
// list: the four heading lines (title, `now` as date and time, the filters,
// an empty line), then one line per row.
std::vector<std::string> FolderReportLines(const TTreeCompare& tree,
                                           const std::vector<std::string>& filters, int64_t now);
// The same lines handed one by one to `sink`, without keeping them.
void WriteFolderReport(const TTreeCompare& tree, const std::vector<std::string>& filters, int64_t now,
                       const std::function<void(const std::string&)>& sink);

// Sets up `report` as the printed folder report (margins, the two fonts with
// `reportFont` a font string as ReportFont stores it, the five layouts, the
// heading of every page) and adds every row of the display list and the
// closing line. `now` is the heading's local file time.
void PrintFolderReport(TVXReport& report, const TTreeCompare& tree,
                       const std::vector<std::string>& filters, int64_t now,
                       const std::string& reportFont);

// A local file time in the short date and long time pictures of the
// regional settings, as the report's heading shows the current moment.
std::string DateTimeText(int64_t localFileTime);

struct FolderReportRequest {
  std::string left, right;
  std::vector<std::string> filters;
  bool leaveOutGitIgnored = false;
  TFolderCompareRules criteria;
  TRulesObject textRules;
  int leftTimeZone = 0, rightTimeZone = 0;
  std::optional<TDisplayFilter> displayFilter;  // as the folder window's filters; none: every row
  bool showHidden = false;  // list hidden and system entries (they are compared anyway)
  bool showFolders = true;
  int64_t now = 0;                      // local file time of the heading; 0 for the present moment
  std::string reportFont = "Arial;10";  // the printed report's font string
  // Open the whole tree first, as the window does, instead of walking it
  // folder by folder; the report is the same, byte for byte (the tests and
  // the benchmark compare the two).
  bool wholeTree = false;
  // Bytes of text rows kept in memory before the rest go to a temporary file.
  size_t keepRows = 4u << 20;

  // Folders, filters, criteria, text rules, time zones and the initial
  // display filter of a session.
  static FolderReportRequest FromSession(const TSession& s);
};

// Compares the two folders, opens every folder, applies the display filter
// and writes the report's lines to `out`, each ended by "\n". Hidden and
// system entries are compared too; unless `showHidden`, they are not listed
// and `err` tells how many of their pairs differ. Answers, for the whole
// comparison whatever the display filter shows or hidden: 0 when every pair
// matches, 1 when a pair is mismatched or one-sided, 2 when a base folder
// does not exist or the contents of a pair could not be compared (told on
// `err`). With `pdf` the printed report is written there instead of `out`;
// a PDF that could not be written answers 2.
int RunFolderReport(const FolderReportRequest& request, std::ostream& out, std::ostream& err,
                    const TPdfOutput* pdf = nullptr);

}  // namespace qv
