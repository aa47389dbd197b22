#include "report/core/FolderReport.h"

#include <algorithm>
#include <ostream>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "report/core/ReportText.h"
#include "report/core/VXReport.h"
#include "session/core/Session.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "sides/core/Sides.h"

namespace qv {

namespace {

constexpr int kMinNameWidth = 18;
constexpr int kMaxNameWidth = 30;

// Columns count letters: a UTF-8 sequence is one, any other byte one.
size_t LetterEnd(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + len > s.size()) return i + 1;
  for (int k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i + 1;
  return i + len;
}

int Letters(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); i = LetterEnd(s, i)) ++n;
  return n;
}

// The text cut to w letters and padded with blanks to w.
void Column(std::string& line, const std::string& text, int w) {
  size_t i = 0;
  int n = 0;
  while (i < text.size() && n < w) {
    i = LetterEnd(text, i);
    ++n;
  }
  line.append(text, 0, i);
  line.append(static_cast<size_t>(w - n), ' ');
}

int DepthOf(const TEntryCompare* p) { return p->Parent ? p->Parent->Depth : 0; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Printable(std::string s) {
  MakePrintable(s);
  return s;
}

// The widths of the text form's columns. Size and date are never cut: past
// their usual 8 and 21 letters they grow, all rows alike, to keep one blank
// after the widest (a size of 8 digits or more; a locale's longer date).
struct TColumnWidths {
  int name = kMinNameWidth, size = 8, date = 21;
  int Side() const { return name + size + date; }
};

void EntryText(std::string& line, const TEntry* e, int depth, const TColumnWidths& w) {
  const int nameWidth = w.name;
  std::string name = std::string(static_cast<size_t>(2 * depth), ' ') + Printable(e->Name.str());
  const bool hidden = e->Attributes & platform::kAttrHidden,
             system = e->Attributes & platform::kAttrSystem;
  if (hidden || system) name += std::string("  (") + (hidden ? "h" : "") + (system ? "s" : "") + ")";
  Column(line, name, nameWidth);
  if (e->IsFolder()) {
    Column(line, "<DIR>", 5);
    Column(line, "", w.size + w.date - 5);
    return;
  }
  Column(line, std::to_string(e->Size), w.size);
  Column(line, Lower(FormatFileTime(e->Time)), w.date);
}

// The printed form of one side: each column text followed by a tab.
void PrintedEntry(std::string& line, const TEntry* e, int depth) {
  line += std::string(static_cast<size_t>(2 * depth), ' ') + Printable(e->Name.str());
  const bool hidden = e->Attributes & platform::kAttrHidden,
             system = e->Attributes & platform::kAttrSystem;
  if (hidden || system) line += std::string("  (") + (hidden ? "h" : "") + (system ? "s" : "") + ")";
  line += '\t';
  if (e->IsFolder()) {
    line += "<DIR>\t\t";
    return;
  }
  line += std::to_string(e->Size) + "\t" + Lower(FormatFileTime(e->Time)) + "\t";
}

std::string FileMarker(const TTreeCompare& tree, const TEntryCompare* p) {
  if (p->IsFolderPair()) return "";
  if (!p->Left) return "<<";
  if (!p->Right) return ">>";
  if (p->Status == TPairStatus::Match) return "=";
  const int c = tree.CompareTimes(p->Left->Time, p->Right->Time);
  return c > 0 ? ">>" : c < 0 ? "<<" : "<>";
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Writes one picture ("M/d/yy", "h:mm:ss AMPM") for a calendar time.
std::string Picture(const std::string& pic, const platform::CalendarTime& c,
                    const platform::RegionalSettings& rs) {
  std::string out;
  size_t i = 0;
  auto run = [&](char ch) {
    size_t n = 0;
    while (i + n < pic.size() && pic[i + n] == ch) ++n;
    i += n;
    return n;
  };
  while (i < pic.size()) {
    const char ch = pic[i];
    if (pic.compare(i, 4, "AMPM") == 0 || pic.compare(i, 4, "ampm") == 0) {
      out += c.hour >= 12 ? rs.afternoon : rs.morning;
      i += 4;
      continue;
    }
    switch (ch) {
      case 'y': out += run('y') >= 3 ? std::to_string(c.year) : Two(c.year % 100); break;
      case 'M': {
        size_t n = run('M');
        out += n >= 3 ? rs.monthAbbrev[c.month - 1] : n == 2 ? Two(c.month) : std::to_string(c.month);
        break;
      }
      case 'd': out += run('d') >= 2 ? Two(c.day) : std::to_string(c.day); break;
      case 'H': out += run('H') >= 2 ? Two(c.hour) : std::to_string(c.hour); break;
      case 'h': {
        int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
        out += run('h') >= 2 ? Two(h12) : std::to_string(h12);
        break;
      }
      case 'm': out += run('m') >= 2 ? Two(c.minute) : std::to_string(c.minute); break;
      case 's': out += run('s') >= 2 ? Two(c.second) : std::to_string(c.second); break;
      default:
        out += ch;
        ++i;
        break;
    }
  }
  return out;
}

std::string FiltersText(const std::vector<std::string>& filters) {
  std::string f = "Filters:";
  for (const auto& m : filters) f += "  " + Printable(m);
  return f;
}

bool AnyDifference(const TFolderCompare* pair) {
  for (const auto& c : pair->Children) {
    if (c->Status != TPairStatus::Match) return true;
    if (c->IsFolderPair() && AnyDifference(static_cast<const TFolderCompare*>(c.get()))) return true;
  }
  return false;
}

// The pairs that differ among those that are hidden or lie below a hidden
// folder.
int HiddenDifferences(const TFolderCompare* pair, bool below) {
  int n = 0;
  for (const auto& c : pair->Children) {
    const bool hidden = below || HasHiddenEntry(c.get());
    if (hidden && c->Status != TPairStatus::Match) ++n;
    if (c->IsFolderPair()) n += HiddenDifferences(static_cast<const TFolderCompare*>(c.get()), hidden);
  }
  return n;
}

}  // namespace

std::string DateTimeText(int64_t localFileTime) {
  platform::CalendarTime c;
  if (!platform::FileTimeToCalendar(localFileTime, c)) return "?";
  const platform::RegionalSettings& rs = platform::Regional();
  return Picture(rs.shortDate, c, rs) + " " + Picture(rs.longTime, c, rs);
}

void WriteFolderReport(const TTreeCompare& tree, const std::vector<std::string>& filters, int64_t now,
                       const std::function<void(const std::string&)>& sink) {
  sink("Directory Comparison of " + Printable(tree.LeftBase()) + " and " + Printable(tree.RightBase()));
  sink(DateTimeText(now));
  sink(FiltersText(filters));
  sink("");

  const auto& rows = tree.Display.Rows();
  TColumnWidths w;
  for (const TEntryCompare* p : rows) {
    const int indent = 2 * DepthOf(p);
    for (const TEntry* e : {p->Left, p->Right}) {
      if (!e) continue;
      w.name = std::max(w.name, Letters(e->Name.str()) + indent);
      if (e->IsFolder()) continue;
      w.size = std::max(w.size, static_cast<int>(std::to_string(e->Size).size()) + 1);
      w.date = std::max(w.date, Letters(FormatFileTime(e->Time)) + 1);
    }
  }
  w.name = std::min(w.name, kMaxNameWidth);

  std::string line;
  for (const TEntryCompare* p : rows) {
    line.clear();
    const int depth = DepthOf(p);
    if (p->Left) EntryText(line, p->Left, depth, w);
    else line.append(static_cast<size_t>(w.Side()), ' ');
    Column(line, FileMarker(tree, p), 3);
    if (p->Right) EntryText(line, p->Right, depth, w);
    sink(line);
  }
}

void PrintFolderReport(TVXReport& r, const TTreeCompare& tree, const std::vector<std::string>& filters,
                       int64_t now, const std::string& reportFont) {
  r.LeftMargin = r.RightMargin = 75;
  r.TildeForTab = false;
  r.Title = "Folder Compare Report";
  TStoredFont f;
  f.Name = "Arial";
  f.Size = 10;
  StrToFont(reportFont, f);
  r.Fonts.clear();
  r.AddFont(f.Name, f.Size, true, f.Bold, f.Italic, f.Color);
  r.AddFont("Arial", 6, true, false, false);
  const std::string date = DateTimeText(now);
  const std::string filterText = FiltersText(filters);
  // A tab in a base folder's name would split it into the other's column.
  const std::string bases = Printable(tree.LeftBase()) + "\t" + Printable(tree.RightBase());
  r.OnHeading = [date, filterText, bases](TVXReport& rep) {
    rep.AddLine(4, date + "\tDIRECTORY COMPARISON\tPage " + std::to_string(rep.PageNumber));
    rep.AddLine(4, "\t" + filterText);
    rep.AddLine(1, "");
    rep.AddLine(1, bases);
    rep.AddRule(2, 1, -1);
  };
  r.BeginReport();
  r.SetLayout(1, "F1L*S30L*");
  r.SetLayout(2, "F1|L*R70L120|C30|L*R70L120|");
  r.SetLayout(3, "F2R*");
  r.SetLayout(4, "F1L*C400R*");
  r.SetLayout(5, "F1|L*L90L120|C30|L*L90L120|");
  // Sizes and dates (and the heading's date and page) are never cut.
  r.KeepWhole(2, {2, 3, 6, 7});
  r.KeepWhole(4, {1, 3});
  std::string line;
  for (const TEntryCompare* p : tree.Display.Rows()) {
    line.clear();
    const int depth = DepthOf(p);
    if (p->Left) PrintedEntry(line, p->Left, depth);
    else line += "\t\t\t";
    line += FileMarker(tree, p) + "\t";
    if (p->Right) PrintedEntry(line, p->Right, depth);
    r.AddLine(p->IsFolderPair() ? 5 : 2, line);
  }
  r.AddRule(2, 1, -1);
  r.AddLine(3, "Quorva Compare");
}

std::vector<std::string> FolderReportLines(const TTreeCompare& tree,
                                           const std::vector<std::string>& filters, int64_t now) {
  std::vector<std::string> lines;
  lines.reserve(tree.Display.Rows().size() + 4);
  WriteFolderReport(tree, filters, now, [&](const std::string& l) { lines.push_back(l); });
  return lines;
}

FolderReportRequest FolderReportRequest::FromSession(const TSession& s) {
  FolderReportRequest r;
  r.left = s.LeftFolder;
  r.right = s.RightFolder;
  r.filters = s.Filters;
  r.leaveOutGitIgnored = s.LeaveOutGitIgnored();
  r.criteria.Assign(s.FolderRules);
  r.textRules = s.TextRules;
  r.leftTimeZone = s.GetTimeZone(TSide::Left);
  r.rightTimeZone = s.GetTimeZone(TSide::Right);
  r.displayFilter = DisplayFilterOf(s.DisplayFilter());
  return r;
}

int RunFolderReport(const FolderReportRequest& rq, std::ostream& out, std::ostream& err,
                    const TPdfOutput* pdf) {
  // Either side may be a snapshot file, an archive, a revision or a remote,
  // told by what is there.
  TSides<std::shared_ptr<const TSnapshotImage>> snapshots;
  TSides<uint32_t> records;
  TSides<TSideKind> kinds;
  for (TSide side : kSides) {
    const std::string& base = side == TSide::Left ? rq.left : rq.right;
    if (!base.empty() && platform::IsDirectory(base)) continue;
    kinds[side] = base.empty() ? TSideKind::Folder : KindOfPlace(base);
    if (kinds[side] != TSideKind::Folder && kinds[side] != TSideKind::Snapshot) continue;
    if (kinds[side] == TSideKind::Folder) {
      err << "quorva: folder not found: " << base << "\n";
      return 2;
    }
    std::string error;
    snapshots[side] = LoadSnapshotPlace(base, records[side], error);
    if (!snapshots[side]) {
      err << "quorva: " << error << "\n";
      return 2;
    }
  }
  TTreeCompare tree;
  tree.Filters = rq.filters;
  tree.LeaveOutGitIgnored = rq.leaveOutGitIgnored;
  tree.Criteria.Assign(rq.criteria);
  tree.TextRules = rq.textRules;
  tree.LeftTimeZone = rq.leftTimeZone;
  tree.RightTimeZone = rq.rightTimeZone;
  // Hidden entries are always compared, so that the answer covers them; they
  // are listed only when shown.
  tree.ShowHidden = true;
  tree.HiddenWithoutRows = !rq.showHidden;
  tree.ShowFolders = rq.showFolders;
  tree.CutoffDisabled = true;
  tree.SetDisplayFilter(rq.displayFilter.value_or(TDisplayFilter::AnyFiles));
  tree.SetBases(rq.left, rq.right);
  for (TSide side : kSides) {
    if (snapshots[side]) UseSnapshotSide(tree, side, snapshots[side], records[side]);
    std::string error;
    if (!snapshots[side] && !OpenSideOfKind(tree, side, kinds[side], error)) {
      err << "quorva: " << error << "\n";
      return 2;
    }
  }
  tree.ExpandAll();

  const int64_t now = rq.now ? rq.now : platform::NowLocalFileTime();
  if (pdf) {
    TVXReport report;
    std::string error;
    try {
      PrintFolderReport(report, tree, rq.filters, now, rq.reportFont);
      error = pdf->write(report, pdf->path);
    } catch (const EReportError& e) {
      error = e.what();
    }
    if (!error.empty()) {
      err << "quorva: " << error << "\n";
      return 2;
    }
  }
  std::string text;
  if (!pdf)
    WriteFolderReport(tree, rq.filters, now, [&](const std::string& l) {
      text += l;
      text += '\n';
      if (text.size() > (1 << 20)) {
        out << text;
        text.clear();
      }
    });
  out << text;
  out.flush();
  if (const int n = rq.showHidden ? 0 : HiddenDifferences(tree.Root.get(), false))
    err << "quorva: " << n << (n == 1 ? " hidden pair differs" : " hidden pairs differ")
        << " (not listed; --hidden lists them)\n";
  for (TSide side : kSides)
    if (ReliesOnWeakChecksum(tree, side))
      err << "quorva: " << WeakChecksumNotice(*snapshots[side]) << "\n";
  if (int n = tree.SkippedComparisons()) {
    err << "quorva: " << n << (n == 1 ? " pair" : " pairs") << " could not be compared\n";
    return 2;
  }
  // The whole comparison answers, not only the rows the display filter let through.
  return AnyDifference(tree.Root.get()) ? 1 : 0;
}

}  // namespace qv
