// The differences report of two aligned texts as lines of text: the blocks
// of rows that matter, one side after the other or side by side. The same
// lines go to a file, the clipboard or standard output.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "rules/core/RulesObject.h"
#include "text/core/TextComparison.h"

namespace qv {

class TVXReport;
struct TPdfOutput;

// The viewer's display mode buttons.
enum class TReportDisplay { ShowAll, JustChanges, JustMajorChanges };

// The stored ones come from "Viewer Window" (ReportOptionsFromConfig,
// viewer/core/ViewerSettings.h).
struct DifferencesReportOptions {
  bool sideBySide = false;  // ReportStyle bit 0
  bool lineNumbers = true;  // ReportStyle bit 1 clear
  TReportDisplay display = TReportDisplay::JustChanges;
  int32_t maxRows = TTextComparison::kDefaultMaxRows;  // 0: no limit
  // The date and time of the heading; empty: now, as the user's locale
  // writes a date and a time.
  std::string dateTime;
  // The printed report's header and body font strings.
  std::string headerFont = "Arial;10", bodyFont = "Courier;10";

  void SetReportStyle(long style) {
    sideBySide = style & 1;
    lineNumbers = !(style & 2);
  }
  int ReportStyle() const { return (sideBySide ? 1 : 0) | (lineNumbers ? 0 : 2); }
};

struct TDifferencesReport {
  std::vector<std::string> Lines;  // without line ends
  int DifferenceBlocks = 0;        // listed blocks that are not matching text
};

// Builds the report from the rows of an aligned comparison. `leftName` and
// `rightName` are the files' names as the heading shows them.
TDifferencesReport BuildDifferencesReport(TTextComparison& cmp, const std::string& leftName,
                                          const std::string& rightName,
                                          const DifferencesReportOptions& opt);

// Sets up `report` as the printed differences report (the three fonts; the
// page landscape side by side or when the widest line would not fit a
// portrait page: measured in the body font with `report.Measure` when set,
// else estimated from `maxWidth`, the widest line in columns; the six
// layouts, the heading of every page) and adds the blocks and the closing
// line. Answers the number of listed blocks of differences.
int PrintDifferencesReport(TVXReport& report, TTextComparison& cmp, const std::string& leftName,
                           const std::string& rightName, const DifferencesReportOptions& opt,
                           int maxWidth);

// The widest text of the rows in columns, tabs expanded.
int WidestRow(TTextComparison& cmp);

// The current date and time as the heading writes it.
std::string ReportDateTime();

// Writes every line followed by `eol`.
void WriteReportLines(std::ostream& out, const std::vector<std::string>& lines, const char* eol);

// Compares two files with `rules` and prints the report to `out` with "\n"
// line ends. Answers 0 when no block of differences was listed, 1 when one
// was, 2 on trouble (a file that cannot be read, an alignment stopped by the
// row limit); messages go through the prompt. With `pdf` the printed report
// is written there instead of `out` (2 when it could not be).
int RunDifferencesReport(const std::string& file1, const std::string& file2, const TRulesObject& rules,
                         const DifferencesReportOptions& opt, std::ostream& out,
                         const TPdfOutput* pdf = nullptr);

}  // namespace qv
