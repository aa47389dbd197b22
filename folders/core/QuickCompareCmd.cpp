/*
 * Quick Compare walks the selected rows in display order and sorts what it finds into one summary.
 * QuickCompareSelection hands each row to TRun::Visit, which compares a file pair at once and
 * descends a closed folder pair through CompareFolderContents, whose merge calls Visit again for
 * the entries below. The results gather in the TQuickCompareSummary that TRun holds by reference,
 * and SummaryLines turns them into text after the walk. The global CancelRequested is the stop
 * signal, so it is cleared before the walk and looked at after messages are processed.
 */
#include "folders/core/QuickCompareCmd.h"

#include <cctype>

#include "folders/core/Folders.h"
#include "folders/core/QuickCompare.h"
#include "folders/core/SideStore.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "shell/core/Prompt.h"

namespace qv {

namespace {

// Pads with zeros but never cuts: Digits(7, 2) gives "07" and Digits(2024, 2) stays "2024", so a
// two-digit year must be reduced by the caller.
std::string Digits(int v, size_t width) {
  std::string s = std::to_string(v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// Writes a calendar time under a date or time picture (d, dd, M, MM, MMM,
// yy, yyyy, h, hh, H, HH, m, mm, s, ss, AMPM); other characters stand.
std::string FormatPicture(const std::string& picture, const platform::CalendarTime& c,
                          const platform::RegionalSettings& rs) {
  // Looked up before the loop, because the hour usually stands ahead of AMPM in the picture and
  // must already know which clock to use.
  const bool twelveHour = picture.find("AMPM") != std::string::npos;
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    // Tested ahead of the letter runs; otherwise the M of "AMPM" would be taken for a month.
    if (picture.compare(i, 4, "AMPM") == 0) {
      out += c.hour >= 12 ? rs.afternoon : rs.morning;
      i += 4;
      continue;
    }
    char ch = picture[i];
    // The length of the run of one letter picks the form, so "d" and "dd" differ only in padding.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == ch) ++run;
    switch (ch) {
      case 'd': out += Digits(c.day, run >= 2 ? 2 : 1); break;
      case 'M':
        // Months count from 1 and the abbreviations from 0.
        out += run >= 3 ? rs.monthAbbrev[static_cast<size_t>(c.month - 1)]
                        : Digits(c.month, run >= 2 ? 2 : 1);
        break;
      // Year 2005 gives "2005" for yyyy and "05" for a shorter run.
      case 'y': out += run >= 4 ? Digits(c.year, 4) : Digits(c.year % 100, 2); break;
      case 'h':
      case 'H': {
        int h = c.hour;
        // On the twelve-hour clock 0 and 12 both read 12, and 13 reads 1.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out += Digits(h, run >= 2 ? 2 : 1);
        break;
      }
      case 'm': out += Digits(c.minute, run >= 2 ? 2 : 1); break;
      case 's': out += Digits(c.second, run >= 2 ? 2 : 1); break;
      default: out.append(run, ch); break;
    }
    i += run;
  }
  return out;
}

// The state of one run. It holds references only, so the tree, view and summary must outlive it.
class TRun {
 public:
  TRun(TTreeCompare& tree, IQuickCompareView& view, TQuickCompareSummary& s)
      : tree_(tree), view_(view), s_(s) {}

  // Compares one pair of entries; false when the run is to stop.
  bool Visit(TEntryCompare* pair, TEntry* left, TEntry* right) {
    Prompt().ProcessMessages();
    if (CancelRequested) return false;
    if (!left) {
      s_.Missing.push_back("   " + CounterpartPath(right));
    } else if (!right) {
      s_.Missing.push_back("   " + CounterpartPath(left));
    } else if (left->IsFolder() || right->IsFolder()) {
      // An open folder pair's rows are selectable themselves.
      bool open = pair && static_cast<TFolderCompare*>(pair)->Expanded;
      // A closed pair is walked here because its contents have no rows of their own. A file facing
      // a folder is neither compared nor listed.
      if (!open && left->IsFolder() && right->IsFolder())
        return CompareFolderContents(static_cast<TFolder*>(left), static_cast<TFolder*>(right));
    } else {
      CompareFiles(pair, left, right);
    }
    return !CancelRequested;
  }

  // A folder that is one of its own ancestors is never read, as Expand All
  // leaves it: the walk would not end. Its partner is still compared, with
  // the loop's side empty.
  bool CompareFolderContents(TFolder* left, TFolder* right) {
    if (LeadsUpTree(left)) left = nullptr;
    if (LeadsUpTree(right)) right = nullptr;
    if (!left && !right) return true;
    if (left) ReadContents(left, false);
    if (right) ReadContents(right, false);
    // MergePairs stops on true while Visit stops on false, hence the negations. Entries below a
    // closed folder get a null pair, so their results reach the summary but no row's status.
    bool stopped = MergePairs(nullptr, left, right, [this](TFolderCompare*, TEntry* l, TEntry* r) {
      return !Visit(nullptr, l, r);
    });
    return !stopped;
  }

 private:
  void CompareFiles(TEntryCompare* pair, TEntry* left, TEntry* right) {
    const std::string rel = RelativePath(left);
    view_.ShowFile(rel);
    // Counted before the outcome is known, so Compared is the sum of matches, mismatches and
    // skipped files.
    ++s_.Compared;
    // A snapshot holds checksums, not contents; a side off the disk is
    // read through its store.
    TContentsAnswer r = TContentsAnswer::Same;
    if (!CompareOffDisk(left, right, tree_.Criteria, tree_.TextRules, r))
      r = QuickCompareFiles(FullPath(left), FullPath(right), tree_.Criteria, tree_.TextRules);
    // A skipped pair keeps the status it had.
    if (r == TContentsAnswer::Skipped) {
      s_.Skipped.push_back("  " + rel);
    } else if (r == TContentsAnswer::Different) {
      s_.Mismatched.push_back("   " + rel);
      if (pair) pair->Status = TPairStatus::Mismatch;
    } else {
      ++s_.Matches;
      if (pair) pair->Status = TPairStatus::Match;
    }
  }

  TTreeCompare& tree_;
  IQuickCompareView& view_;
  TQuickCompareSummary& s_;
};

}  // namespace

std::string NowText() {
  platform::CalendarTime c;
  // A clock value that cannot be converted shows as "?" in the summary.
  if (!platform::FileTimeToCalendar(platform::NowLocalFileTime(), c)) return "?";
  const platform::RegionalSettings& rs = platform::Regional();
  return FormatPicture(rs.shortDate, c, rs) + " " + FormatPicture(rs.longTime, c, rs);
}

std::string QuickCompareCaption(const TTreeCompare& tree) {
  return tree.Criteria.UseTextBasedQC() ? "Text-Based Compare" : "Binary Compare";
}

std::vector<std::string> SummaryLines(const TTreeCompare& tree, const TQuickCompareSummary& s,
                                      const std::string& caption, const std::string& date) {
  std::vector<std::string> lines;
  lines.push_back(caption + " on " + date);
  lines.push_back("   " + tree.LeftBase());
  lines.push_back("   " + tree.RightBase());
  std::string filters = "   Filters:";
  for (const auto& f : tree.Filters) filters += "  " + f;
  lines.push_back(filters);
  lines.push_back("");
  lines.push_back("Total of " + std::to_string(s.Compared) + " files compared");
  lines.push_back("");
  // Skipped files break the equality too, but missing entries do not: 5 matches of 5 with 2
  // missing still reads "All 5 files match".
  lines.push_back(s.Matches == s.Compared ? "All " + std::to_string(s.Matches) + " files match"
                                          : std::to_string(s.Matches) + " matching files found");
  lines.push_back("");
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"Mismatched Files:", &s.Mismatched},
      {"Skipped Files:", &s.Skipped},
      {"Missing Files/Folders:", &s.Missing}};
  for (const auto& [heading, list] : lists) {
    if (list->empty()) continue;
    lines.push_back("");
    lines.push_back(heading);
    lines.insert(lines.end(), list->begin(), list->end());
  }
  return lines;
}

TQuickCompareSummary QuickCompareSelection(TTreeCompare& tree, const TRowSelection& selection,
                                           IQuickCompareView& view) {
  TQuickCompareSummary s;
  CancelRequested = false;
  const std::string caption = QuickCompareCaption(tree);
  IDisplayObserver* window = tree.Display.Observer();
  // Visit lets messages through, so the folder window is disabled to keep the user from acting on
  // the rows being walked.
  if (window) window->WindowEnabled(false);
  view.Start(caption);
  TRun run(tree, view, s);
  for (int row = 0; row < tree.Display.Count(); ++row) {
    if (!selection.IsSelected(row)) continue;
    TEntryCompare* pair = tree.Display.Row(row);
    if (!run.Visit(pair, pair->Left, pair->Right)) break;
  }
  // Must be taken before ShowResult, since closing the finished window also sets CancelRequested.
  s.Cancelled = CancelRequested;
  if (view.IsVisible() && !s.Cancelled) {
    // Missing entries alone are enough for the warning, even when all compared files match.
    s.Warning = !s.Mismatched.empty() || !s.Skipped.empty() || !s.Missing.empty();
    s.Label = s.Warning ? "File mismatch(es)" : "All " + std::to_string(s.Matches) + " file(s) match";
    s.Lines = SummaryLines(tree, s, caption, NowText());
    CancelRequested = false;
    view.ShowResult(s);
  }
  if (window) window->WindowEnabled(true);
  view.Hide();
  return s;
}

}  // namespace qv
