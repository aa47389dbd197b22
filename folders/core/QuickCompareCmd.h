// The folder window's Quick Compare on the selected rows: the contents of
// every selected file pair, and of everything below a closed folder pair,
// compared; compared pairs take the result as their status; a summary of
// what matched, differed, was skipped or is missing on one side.
#pragma once

#include <string>
#include <vector>

#include "folders/core/RowSelection.h"

namespace qv {

class TFolder;
class TEntry;
class TTreeCompare;

struct TQuickCompareSummary {
  int Compared = 0, Matches = 0;
  std::vector<std::string> Mismatched, Skipped, Missing;  // lines as listed
  bool Cancelled = false;
  // The result once the run finished: the window's label, whether it shows
  // the warning icon (else the information icon), and the memo's lines.
  std::string Label;
  bool Warning = false;
  std::vector<std::string> Lines;
};

// The summary window as the run sees it. Its Cancel (later Close) button
// and closing it set CancelRequested.
class IQuickCompareView {
 public:
  virtual ~IQuickCompareView() = default;
  // Shown with its button captioned "Cancel", an empty memo and label.
  virtual void Start(const std::string& caption) = 0;
  // The file being compared.
  virtual void ShowFile(const std::string& relativePath) = 0;
  virtual bool IsVisible() const = 0;
  // Shows the result with the button captioned "Close" and waits, letting
  // messages through, until the user closes the window.
  virtual void ShowResult(const TQuickCompareSummary& summary) = 0;
  virtual void Hide() = 0;
};

// Runs Quick Compare on the selected rows of the tree's display list. The
// window refreshes its display afterwards.
TQuickCompareSummary QuickCompareSelection(TTreeCompare& tree, const TRowSelection& selection,
                                           IQuickCompareView& view);

// "Text-Based Compare" or "Binary Compare".
std::string QuickCompareCaption(const TTreeCompare& tree);
// The memo's lines for a finished run, with `date` as its date and time.
std::vector<std::string> SummaryLines(const TTreeCompare& tree, const TQuickCompareSummary& s,
                                      const std::string& caption, const std::string& date);
// Now in the short date and long time pictures of the regional settings.
std::string NowText();

}  // namespace qv
