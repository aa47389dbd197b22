#include "report/core/FolderReport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "folders/core/EntryCompare.h"
#include "folders/core/Folders.h"
#include "folders/core/SnapshotSide.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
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
  // A sequence that runs past the end of the string, or has a wrong continuation byte, counts as a
  // single byte. The result is therefore always greater than i, which is what lets the callers'
  // loops end.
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
  // i moves in whole letters, so a cut never splits a UTF-8 sequence, and n stops at w, so the
  // padding cannot go negative. A two-byte letter followed by "a" is three bytes but two letters,
  // so with w = 3 it gets one blank.
  size_t i = 0;
  int n = 0;
  while (i < text.size() && n < w) {
    i = LetterEnd(text, i);
    ++n;
  }
  line.append(text, 0, i);
  line.append(static_cast<size_t>(w - n), ' ');
}

// An entry is indented by its parent's depth, and one without a parent by nothing.
int DepthOf(const TEntryCompare* p) { return p->Parent ? p->Parent->Depth : 0; }

std::string Lower(std::string s) {
  // Only A to Z change; the bytes of UTF-8 sequences lie outside that range and pass through
  // untouched.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Printable(std::string s) {
  // Tabs are replaced too, since keepTabs stays off. The printed form relies on this: a tab inside
  // a name would shift every later field of the row.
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

std::string FileMarker(const TTreeCompare& tree, const TEntryCompare* p) {
  if (p->IsFolderPair()) return "";
  if (!p->Left) return "<<";
  if (!p->Right) return ">>";
  if (p->Status == TPairStatus::Match) return "=";
  const int c = tree.ComparePairTimes(p->Left, p->Right);
  return c > 0 ? ">>" : c < 0 ? "<<" : "<>";
}

// A row of the text form as the walk leaves it, before the widths of all
// rows are known: a 4-byte length, the flags (kLeft, kRight, and the
// folder bits), the depth, the marker, then for each side present its name
// (printable, with its "(hs)"), size and date, each a 4-byte length and the
// bytes. The whole-tree path and the streaming one both go through it.
constexpr unsigned char kLeft = 1, kRight = 2, kLeftFolder = 4, kRightFolder = 8;

void PutU32(std::string& rec, size_t v) {
  const auto n = static_cast<uint32_t>(v);
  rec.append(reinterpret_cast<const char*>(&n), sizeof n);
}

uint32_t GetU32(std::string_view& in) {
  uint32_t n;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  return n;
}

void PutText(std::string& rec, std::string_view text) {
  PutU32(rec, text.size());
  rec.append(text);
}

std::string_view GetText(std::string_view& in) {
  const uint32_t n = GetU32(in);
  std::string_view t = in.substr(0, n);
  in.remove_prefix(n);
  return t;
}

// Appends the record of row `p` to `rec` and widens `w` for it.
void EncodeRow(std::string& rec, const TTreeCompare& tree, const TEntryCompare* p, TColumnWidths& w) {
  const size_t at = rec.size();
  PutU32(rec, 0);
  const int depth = DepthOf(p);
  int flags = 0;
  if (p->Left) flags |= p->Left->IsFolder() ? kLeft | kLeftFolder : kLeft;
  if (p->Right) flags |= p->Right->IsFolder() ? kRight | kRightFolder : kRight;
  rec += static_cast<char>(flags);
  PutU32(rec, static_cast<size_t>(depth));
  PutText(rec, FileMarker(tree, p));
  for (const TEntry* e : {p->Left, p->Right}) {
    if (!e) continue;
    w.name = std::max(w.name, Letters(e->Name.str()) + 2 * depth);
    std::string name = Printable(e->Name.str());
    const bool hidden = e->Attributes & platform::kAttrHidden,
               system = e->Attributes & platform::kAttrSystem;
    if (hidden || system) name += std::string("  (") + (hidden ? "h" : "") + (system ? "s" : "") + ")";
    PutText(rec, name);
    if (e->IsFolder()) continue;
    const std::string size = std::to_string(e->Size), date = FormatFileTime(e->Time);
    w.size = std::max(w.size, static_cast<int>(size.size()) + 1);
    w.date = std::max(w.date, Letters(date) + 1);
    PutText(rec, size);
    PutText(rec, Lower(date));
  }
  const size_t bytes = rec.size() - at - 4;
  std::memcpy(rec.data() + at, &bytes, 4);
}

// The line of one record (which `in` starts with, and loses) under the
// widths of all rows.
void RowLine(std::string_view& in, const TColumnWidths& w, std::string& line) {
  line.clear();
  const uint32_t bytes = GetU32(in);
  std::string_view rec = in.substr(0, bytes);
  in.remove_prefix(bytes);
  const auto flags = static_cast<unsigned char>(rec[0]);
  rec.remove_prefix(1);
  const auto indent = static_cast<size_t>(2 * GetU32(rec));
  const std::string marker(GetText(rec));
  auto side = [&](bool folder) {
    std::string name(indent, ' ');
    name += GetText(rec);
    Column(line, name, w.name);
    if (folder) {
      Column(line, "<DIR>", 5);
      Column(line, "", w.size + w.date - 5);
      return;
    }
    Column(line, std::string(GetText(rec)), w.size);
    Column(line, std::string(GetText(rec)), w.date);
  };
  if (flags & kLeft) side(flags & kLeftFolder);
  else line.append(static_cast<size_t>(w.Side()), ' ');
  Column(line, marker, 3);
  if (flags & kRight) side(flags & kRightFolder);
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

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Writes one picture ("M/d/yy", "h:mm:ss AMPM") for a calendar time.
std::string Picture(const std::string& pic, const platform::CalendarTime& c,
                    const platform::RegionalSettings& rs) {
  std::string out;
  size_t i = 0;
  // Counts the repeats of ch from i and steps over them. Each letter case has to call it exactly
  // once, as nothing else there moves i forward.
  auto run = [&](char ch) {
    size_t n = 0;
    while (i + n < pic.size() && pic[i + n] == ch) ++n;
    i += n;
    return n;
  };
  while (i < pic.size()) {
    const char ch = pic[i];
    // Tested before the single letters, or the M's of the mark would be taken for months. Hour 12
    // already counts as afternoon.
    if (pic.compare(i, 4, "AMPM") == 0 || pic.compare(i, 4, "ampm") == 0) {
      out += c.hour >= 12 ? rs.afternoon : rs.morning;
      i += 4;
      continue;
    }
    switch (ch) {
      // For 2007, "yyyy" gives 2007 and "yy" gives 07.
      case 'y': out += run('y') >= 3 ? std::to_string(c.year) : Two(c.year % 100); break;
      case 'M': {
        size_t n = run('M');
        // Three or more M's give the abbreviated month name; the table starts at 0, so the month
        // must be 1 to 12.
        out += n >= 3 ? rs.monthAbbrev[c.month - 1] : n == 2 ? Two(c.month) : std::to_string(c.month);
        break;
      }
      case 'd': out += run('d') >= 2 ? Two(c.day) : std::to_string(c.day); break;
      case 'H': out += run('H') >= 2 ? Two(c.hour) : std::to_string(c.hour); break;
      case 'h': {
        // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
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

// The records of the text rows in their order: kept in memory up to a
// bound, the rest in an unnamed temporary file, so a report of any size
// holds little.
class TRowSpool {
 public:
  explicit TRowSpool(size_t keep) : keep_(keep) {}
  void Add(const TTreeCompare& tree, const TEntryCompare* p, TColumnWidths& w) {
    EncodeRow(buf_, tree, p, w);
    if (buf_.size() >= keep_ && !error_) Spill();
  }
  // Hands `each` the records in their order, each at the start of a view
  // it takes it from. 0, or the errno of a spool that failed.
  template <class Each>
  int ForEach(Each each) {
    if (error_) return error_;
    if (fd_.get() >= 0) {
      Spill();
      if (error_) return error_;
      std::string chunk;  // what is left of the last reading, then the next
      for (off_t at = 0; at < written_;) {
        const size_t old = chunk.size();
        chunk.resize(old + kChunk);
        const ssize_t n = ::pread(fd_.get(), chunk.data() + old, kChunk, at);
        if (n <= 0) return n < 0 ? errno : EIO;
        chunk.resize(old + static_cast<size_t>(n));
        at += n;
        std::string_view in = chunk;
        while (Whole(in)) each(in);
        chunk.erase(0, chunk.size() - in.size());
      }
      return 0;
    }
    std::string_view in = buf_;
    while (Whole(in)) each(in);
    return 0;
  }
  const std::string& Folder() const { return folder_; }

 private:
  static constexpr size_t kChunk = 1 << 20;
  static bool Whole(std::string_view in) {
    if (in.size() < 4) return false;
    uint32_t n;
    std::memcpy(&n, in.data(), 4);
    return in.size() - 4 >= n;
  }
  void Spill() {
    if (fd_.get() < 0) {
      const int fd = platform::OpenUnnamedTemporary(folder_);
      if (fd < 0) {
        // Without a temporary file the rows stay in memory.
        keep_ = SIZE_MAX;
        return;
      }
      fd_.reset(fd);
    }
    if (const int e = platform::WriteAll(fd_.get(), buf_)) error_ = e;
    written_ += static_cast<off_t>(buf_.size());
    buf_.clear();
  }
  size_t keep_;
  std::string buf_;
  platform::TFd fd_;
  off_t written_ = 0;
  int error_ = 0;
  std::string folder_;
};

void Heading(const TTreeCompare& tree, const std::vector<std::string>& filters, int64_t now,
             const std::function<void(const std::string&)>& sink);

}  // namespace

std::string DateTimeText(int64_t localFileTime) {
  platform::CalendarTime c;
  // A time that cannot be converted shows as "?" rather than stopping the report.
  if (!platform::FileTimeToCalendar(localFileTime, c)) return "?";
  const platform::RegionalSettings& rs = platform::Regional();
  return Picture(rs.shortDate, c, rs) + " " + Picture(rs.longTime, c, rs);
}

namespace {

void Heading(const TTreeCompare& tree, const std::vector<std::string>& filters, int64_t now,
             const std::function<void(const std::string&)>& sink) {
  sink("Directory Comparison of " + Printable(tree.LeftBase()) + " and " + Printable(tree.RightBase()));
  sink(DateTimeText(now));
  sink(FiltersText(filters));
  sink("");
}

}  // namespace

void WriteFolderReport(const TTreeCompare& tree, const std::vector<std::string>& filters, int64_t now,
                       const std::function<void(const std::string&)>& sink) {
  Heading(tree, filters, now, sink);

  TColumnWidths w, ignored;
  std::string rec;
  for (const TEntryCompare* p : tree.Display.Rows()) {
    rec.clear();
    EncodeRow(rec, tree, p, w);
  }
  w.name = std::min(w.name, kMaxNameWidth);
  std::string line;
  for (const TEntryCompare* p : tree.Display.Rows()) {
    rec.clear();
    EncodeRow(rec, tree, p, ignored);
    std::string_view in = rec;
    RowLine(in, w, line);
    sink(line);
  }
}

namespace {

void StartPrinted(TVXReport& r, const TTreeCompare& tree, const std::vector<std::string>& filters,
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
}

void PrintedRow(TVXReport& r, const TTreeCompare& tree, const TEntryCompare* p, std::string& line) {
  line.clear();
  const int depth = DepthOf(p);
  if (p->Left) PrintedEntry(line, p->Left, depth);
  else line += "\t\t\t";
  line += FileMarker(tree, p) + "\t";
  if (p->Right) PrintedEntry(line, p->Right, depth);
  r.AddLine(p->IsFolderPair() ? 5 : 2, line);
}

void EndPrinted(TVXReport& r) {
  r.AddRule(2, 1, -1);
  r.AddLine(3, "Quorva Compare");
}

}  // namespace

void PrintFolderReport(TVXReport& r, const TTreeCompare& tree, const std::vector<std::string>& filters,
                       int64_t now, const std::string& reportFont) {
  StartPrinted(r, tree, filters, now, reportFont);
  std::string line;
  for (const TEntryCompare* p : tree.Display.Rows()) PrintedRow(r, tree, p, line);
  EndPrinted(r);
}

std::vector<std::string> FolderReportLines(const TTreeCompare& tree,
                                           const std::vector<std::string>& filters, int64_t now) {
  std::vector<std::string> lines;
  // The 4 stands for the heading lines.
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
  const int64_t now = rq.now ? rq.now : platform::NowLocalFileTime();
  TVXReport report;
  std::string error;
  bool printing = pdf != nullptr;
  if (pdf) {
    try {
      StartPrinted(report, tree, rq.filters, now, rq.reportFont);
    } catch (const EReportError& e) {
      error = e.what();
      printing = false;
    }
  }
  std::string line;
  auto print = [&](const TEntryCompare* p) {
    if (!printing) return;
    try {
      PrintedRow(report, tree, p, line);
    } catch (const EReportError& e) {
      error = e.what();
      printing = false;
    }
  };
  // The text rows wait for the widths of all of them.
  TRowSpool spool(rq.keepRows);
  TColumnWidths w;
  bool anyDifference = false;
  int hiddenDifferences = 0;
  if (rq.wholeTree) {
    tree.ExpandAll();
    for (const TEntryCompare* p : tree.Display.Rows()) {
      print(p);
      if (!pdf) spool.Add(tree, p, w);
    }
    anyDifference = AnyDifference(tree.Root.get());
    hiddenDifferences = HiddenDifferences(tree.Root.get(), false);
  } else {
    // Whether each open folder pair is hidden or lies below a hidden one, by
    // its depth.
    std::vector<char> hiddenAt(1, 0);
    tree.WalkAll([&](const TEntryCompare* p, bool shown) {
      const bool differs = p->Status != TPairStatus::Match;
      anyDifference = anyDifference || differs;
      const auto depth = static_cast<size_t>(DepthOf(p));
      const bool hidden = hiddenAt[depth] || HasHiddenEntry(p);
      if (hidden && differs) ++hiddenDifferences;
      if (p->IsFolderPair()) {
        const auto below = static_cast<size_t>(static_cast<const TFolderCompare*>(p)->Depth);
        if (hiddenAt.size() <= below) hiddenAt.resize(below + 1);
        hiddenAt[below] = hidden;
      }
      if (!shown) return;
      print(p);
      if (!pdf) spool.Add(tree, p, w);
    });
  }
  if (pdf) {
    if (printing) {
      try {
        EndPrinted(report);
        error = pdf->write(report, pdf->path);
      } catch (const EReportError& e) {
        error = e.what();
      }
    }
    if (!error.empty()) {
      err << "quorva: " << error << "\n";
      return 2;
    }
  }
  std::string text;
  auto sink = [&](const std::string& l) {
    text += l;
    text += '\n';
    if (text.size() > (1 << 20)) {
      out << text;
      text.clear();
    }
  };
  if (!pdf) {
    Heading(tree, rq.filters, now, sink);
    w.name = std::min(w.name, kMaxNameWidth);
    const int spoolError = spool.ForEach([&](std::string_view& in) {
      RowLine(in, w, line);
      sink(line);
    });
    if (spoolError) {
      err << "quorva: the report's rows could not be kept in " << spool.Folder() << ": "
          << std::strerror(spoolError) << "\n";
      return 2;
    }
  }
  out << text;
  out.flush();
  if (const int n = rq.showHidden ? 0 : hiddenDifferences)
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
  return anyDifference ? 1 : 0;
}

}  // namespace qv
