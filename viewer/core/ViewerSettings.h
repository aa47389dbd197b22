// The viewer's settings, kept in "Viewer Window" of the configuration file:
// the one reader and writer of that section. The differences report takes
// its layout, fonts and row limit from there too.
#pragma once

#include <cstdint>
#include <string>

#include "report/core/DifferencesReport.h"
#include "shell/core/QVProcs.h"
#include "text/core/TextComparison.h"

namespace qv {

// What shows where a side has no line. The numbers are the stored ones; any
// other stored number shows nothing, and is written back as it was read.
enum class TMissingStyle : int { Blank = 0, Hatched = 1, Filled = 2 };

struct TViewerSettings {
  TStoredFont Font{"Courier New", 9};
  uint32_t SimilarColor = 0xFF0000;
  uint32_t DifferentColor = 0x0000FF;
  uint32_t MissingColor = 0xC0C0C0;
  TMissingStyle MissingStyle = TMissingStyle::Filled;
  bool HorizLines = false;
  int DiffSelectStyle = 0;
  // A pair that differs opens at its first difference; off, at the top row.
  bool FirstDifference = true;
  bool Toolbar = true;
  bool Statusbar = true;
  bool MakeBackups = true;
  std::string ReportFont1 = "Arial;10";
  std::string ReportFont2 = "Courier;10";
  long ReportStyle = 0;
  std::string WindowPos;
  // The alignment's row limit (MaxRows), 0 for none. Written only when it
  // differs from what the file gives, so the built-in limit is not pinned
  // into every configuration file.
  int32_t MaxRows = TTextComparison::kDefaultMaxRows;

  void Read();
  void Write() const;
};

// The alignment's row limit from the "MaxRows" key of "Viewer Window"
// (default 2000000, 0 for no limit); the viewer and the differences report
// align by it.
int32_t ConfiguredMaxRows();

// ReportStyle, the report fonts and MaxRows as the viewer's settings hold
// them; the other options at their defaults.
DifferencesReportOptions ReportOptionsFromConfig();

}  // namespace qv
