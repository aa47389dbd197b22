#include "report/core/UnifiedPatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "folders/core/Folders.h"
#include "folders/core/TreeCompare.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "text/core/SameBytes.h"
#include "text/core/Streams.h"
#include "text/core/TextComparison.h"

namespace qv {

namespace {

// Reads bytes held elsewhere, for the alignment.
class TViewStream : public TStream {
 public:
  explicit TViewStream(std::string_view bytes) : bytes_(bytes) {}
  void Seek(uint64_t pos) override { pos_ = std::min<uint64_t>(pos, bytes_.size()); }
  size_t Read(void* buf, size_t n) override {
    const size_t got = std::min(n, bytes_.size() - static_cast<size_t>(pos_));
    std::memcpy(buf, bytes_.data() + pos_, got);
    pos_ += got;
    return got;
  }
  size_t Write(const void*, size_t) override { return 0; }

 private:
  std::string_view bytes_;
  uint64_t pos_ = 0;
};

// Where each LF-ended line starts, and the end as the last entry.
std::vector<size_t> LineStarts(std::string_view text) {
  std::vector<size_t> starts;
  starts.push_back(0);
  for (size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos;) starts.push_back(++at);
  if (starts.back() != text.size()) starts.push_back(text.size());
  return starts;
}

// The text as the alignment is to read it: the same lines, each ended by
// an LF alone. A CR would start lines of its own or change the line end the
// text is split at, so those of CR LF ends go and the others become blanks;
// a closing ^Z, which would end the text a byte early, is kept as another
// byte. Empty when the text can be read as it is.
std::string AlignedForm(std::string_view text, const std::vector<size_t>& starts) {
  const bool closingCtrlZ = !text.empty() && text.back() == '\x1a';
  if (!closingCtrlZ && text.find('\r') == std::string_view::npos) return {};
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    size_t s = starts[i], e = starts[i + 1];
    const bool lf = e > s && text[e - 1] == '\n';
    if (lf) --e;
    if (lf && e > s && text[e - 1] == '\r') --e;
    for (size_t k = s; k < e; ++k) t += text[k] == '\r' ? ' ' : text[k];
    if (lf) t += '\n';
  }
  if (!t.empty() && t.back() == '\x1a') t.back() = '\x1b';
  return t;
}

// A stretch of lines removed from the left text and put in from the right:
// [l0, l1) and [r0, r1).
struct TChange {
  int32_t l0, l1, r0, r1;
};

// The changes between context lines, from the alignment's rows; one change
// of everything when its rows do not go through both texts' lines in order
// (a line longer than the alignment holds in one piece).
std::vector<TChange> Changes(std::string_view left, std::string_view right,
                             const std::vector<size_t>& ls, const std::vector<size_t>& rs,
                             const TPatchOptions& opt) {
  const auto nl = static_cast<int32_t>(ls.size() - 1), nr = static_cast<int32_t>(rs.size() - 1);
  const std::string leftForm = AlignedForm(left, ls), rightForm = AlignedForm(right, rs);
  TViewStream lstream(leftForm.empty() ? left : std::string_view(leftForm));
  TViewStream rstream(rightForm.empty() ? right : std::string_view(rightForm));
  TTextComparison cmp;
  cmp.Rules = opt.rules;
  cmp.Rules.SetFlexibleTerm(false);
  cmp.MaxRows = 0;
  cmp.SetLeftStream(&lstream);
  cmp.SetRightStream(&rstream);
  std::vector<TChange> changes;
  auto same = [&](int32_t a, int32_t b) {
    const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
    return left.substr(ls[i], ls[i + 1] - ls[i]) == right.substr(rs[j], rs[j + 1] - rs[j]);
  };
  bool inOrder = cmp.Compare() == 0;
  int32_t nextL = 0, nextR = 0;
  for (int32_t row = 0, rows = cmp.RowCount(); inOrder && row < rows; ++row) {
    const TLineRow r = cmp.Row(row);
    if ((r.LeftLine >= 0 && r.LeftLine != nextL) || (r.RightLine >= 0 && r.RightLine != nextR) ||
        (r.LeftLine >= nl || r.RightLine >= nr)) {
      inOrder = false;
      break;
    }
    if (r.LeftLine >= 0 && r.RightLine >= 0 && same(r.LeftLine, r.RightLine)) {
      ++nextL, ++nextR;
      continue;
    }
    if (changes.empty() || changes.back().l1 != nextL || changes.back().r1 != nextR)
      changes.push_back({nextL, nextL, nextR, nextR});
    if (r.LeftLine >= 0) changes.back().l1 = ++nextL;
    if (r.RightLine >= 0) changes.back().r1 = ++nextR;
  }
  if (!inOrder || nextL != nl || nextR != nr) changes.assign(1, TChange{0, nl, 0, nr});
  return changes;
}

void AppendRange(std::string& out, char sign, int32_t from, int32_t count) {
  out += sign;
  out += std::to_string(count == 0 ? from : from + 1);
  if (count != 1) {
    out += ',';
    out += std::to_string(count);
  }
}

void AppendLines(std::string& out, char sign, std::string_view text, const std::vector<size_t>& starts,
                 int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const auto k = static_cast<size_t>(i);
    out += sign;
    out.append(text.substr(starts[k], starts[k + 1] - starts[k]));
    if (out.back() != '\n') out += "\n\\ No newline at end of file\n";
  }
}

std::string ErrnoText(int code) { return std::strerror(code ? code : EIO); }

}  // namespace

bool AppendUnifiedHunks(std::string_view left, std::string_view right, const std::string& headers,
                        const TPatchOptions& opt, std::string& out) {
  if (left == right) return false;
  const std::vector<size_t> ls = LineStarts(left), rs = LineStarts(right);
  const std::vector<TChange> changes = Changes(left, right, ls, rs, opt);
  const int32_t ctx = std::max(0, opt.context);
  const auto nl = static_cast<int32_t>(ls.size() - 1);
  out += headers;
  for (size_t first = 0; first < changes.size();) {
    // Changes whose context would meet go in one hunk.
    size_t last = first;
    while (last + 1 < changes.size() && static_cast<int64_t>(changes[last + 1].l0) - changes[last].l1 <=
                                            2 * static_cast<int64_t>(ctx))
      ++last;
    const TChange& a = changes[first];
    const TChange& z = changes[last];
    const int32_t before = std::min(ctx, a.l0), after = std::min(ctx, nl - z.l1);
    out += "@@ ";
    AppendRange(out, '-', a.l0 - before, z.l1 + after - (a.l0 - before));
    out += ' ';
    AppendRange(out, '+', a.r0 - before, z.r1 + after - (a.r0 - before));
    out += " @@\n";
    int32_t at = a.l0 - before;
    for (size_t c = first; c <= last; ++c) {
      AppendLines(out, ' ', left, ls, at, changes[c].l0);
      AppendLines(out, '-', left, ls, changes[c].l0, changes[c].l1);
      AppendLines(out, '+', right, rs, changes[c].r0, changes[c].r1);
      at = changes[c].l1;
    }
    AppendLines(out, ' ', left, ls, at, at + after);
    first = last + 1;
  }
  return true;
}

std::string PatchFileTime(const std::string& path) {
  struct timespec ts = {0, 0};
  struct stat st;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) ts = st.st_mtim;
  struct tm tm;
  if (!::localtime_r(&ts.tv_sec, &tm)) return "1970-01-01 00:00:00.000000000 +0000";
  char date[64], zone[16], nanos[16];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
  std::strftime(zone, sizeof zone, "%z", &tm);
  std::snprintf(nanos, sizeof nanos, ".%09ld ", static_cast<long>(ts.tv_nsec));
  return std::string(date) + nanos + zone;
}

namespace {

bool ReadWhole(const std::string& path, std::string& data, std::ostream& err) {
  TMemoryStream s;
  if (!s.LoadFromFile(path)) {
    err << "quorva: " << path << ": " << ErrnoText(errno) << "\n";
    return false;
  }
  data = std::move(s.Data);
  return true;
}

// One file pair of the folder patch; a null side is a file on the other
// side only. Answers 0, 1 or 2 as FolderPatch.
int AppendFilePair(const std::string& rel, const std::string* leftPath, const std::string* rightPath,
                   const TPatchOptions& opt, std::string& out, std::ostream& err) {
  std::string left, right;
  if ((leftPath && !ReadWhole(*leftPath, left, err)) ||
      (rightPath && !ReadWhole(*rightPath, right, err)))
    return 2;
  if (leftPath && rightPath && left == right) return 0;
  const std::string a = leftPath ? "a/" + rel : "/dev/null", b = rightPath ? "b/" + rel : "/dev/null";
  if (LooksBinary(left) || LooksBinary(right)) {
    out += "Binary files " + a + " and " + b + " differ\n";
    return 1;
  }
  std::string headers = "diff --git a/" + rel + " b/" + rel + "\n";
  if (!leftPath || !rightPath) {
    struct stat st;
    const bool exec =
        ::stat((leftPath ? *leftPath : *rightPath).c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
    headers += leftPath ? "deleted file mode " : "new file mode ";
    headers += exec ? "100755\n" : "100644\n";
    // An empty file is made or removed by the lines above alone.
    if (left.empty() && right.empty()) {
      out += headers;
      return 1;
    }
  }
  headers += "--- " + a + (leftPath ? "\t" + PatchFileTime(*leftPath) : "") + "\n";
  headers += "+++ " + b + (rightPath ? "\t" + PatchFileTime(*rightPath) : "") + "\n";
  AppendUnifiedHunks(left, right, headers, opt, out);
  return 1;
}

// The file pairs of the folder patch, in the walk's order; their patches
// are made on several threads, a batch at a time, and written in order.
struct TPatchWalk {
  struct TJob {
    std::string rel, left, right;  // empty: no file on that side
    std::string text, errors;
    int code = 0;
  };
  std::vector<TJob> jobs;

  // A regular file of the pair's side, or null: folders, pipes and devices
  // have no text to patch.
  static const TEntry* FileOf(const TEntryCompare& pair, TSide side) {
    const TEntry* e = pair.Entry(side);
    return e && !e->IsFolder() && !(e->Attributes & platform::kAttrSystem) ? e : nullptr;
  }

  void Walk(const TFolderCompare& folder, const std::string& relFolder) {
    for (const auto& child : folder.Children) {
      const TEntry* any = child->Left ? child->Left : child->Right;
      if (!any) continue;
      const std::string rel = relFolder.empty() ? any->Name.str() : relFolder + "/" + any->Name.str();
      const TEntry* l = FileOf(*child, TSide::Left);
      const TEntry* r = FileOf(*child, TSide::Right);
      // Both files and judged the same by their contents: nothing to read.
      if ((l || r) && !(l && r && child->Status == TPairStatus::Match))
        jobs.push_back({rel, l ? FullPath(l) : "", r ? FullPath(r) : "", {}, {}, 0});
      if (child->IsFolderPair()) Walk(static_cast<const TFolderCompare&>(*child), rel);
    }
  }

  static void Run(TJob& job, const TPatchOptions& opt) {
    std::ostringstream err;
    job.code = AppendFilePair(job.rel, job.left.empty() ? nullptr : &job.left,
                              job.right.empty() ? nullptr : &job.right, opt, job.text, err);
    job.errors = err.str();
  }

  int Write(const TPatchOptions& opt, std::ostream& out, std::ostream& err) {
    constexpr size_t kBatch = 256;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    int code = 0;
    for (size_t from = 0; from < jobs.size(); from += kBatch) {
      const size_t to = std::min(jobs.size(), from + kBatch);
      std::atomic<size_t> next{from};
      auto work = [&] {
        for (size_t k; (k = next++) < to;) Run(jobs[k], opt);
      };
      std::vector<std::thread> pool;
      for (unsigned t = 1; t < threads && t < to - from; ++t) pool.emplace_back(work);
      work();
      for (std::thread& t : pool) t.join();
      for (size_t k = from; k < to; ++k) {
        out << jobs[k].text;
        err << jobs[k].errors;
        code = std::max(code, jobs[k].code);
        jobs[k] = TJob{};
      }
    }
    return code;
  }
};

}  // namespace

int FilePatch(const std::string& left, const std::string& right, const TPatchOptions& opt,
              std::ostream& out, std::ostream& err) {
  std::string l, r;
  if (!ReadWhole(left, l, err) || !ReadWhole(right, r, err)) return 2;
  if (l == r) return 0;
  std::string text;
  if (LooksBinary(l) || LooksBinary(r)) {
    text = "Binary files " + left + " and " + right + " differ\n";
  } else {
    const std::string headers = "--- " + left + "\t" + PatchFileTime(left) + "\n+++ " + right + "\t" +
                                PatchFileTime(right) + "\n";
    AppendUnifiedHunks(l, r, headers, opt, text);
  }
  out << text;
  out.flush();
  return 1;
}

int FolderPatch(const FolderReportRequest& rq, const TPatchOptions& opt, std::ostream& out,
                std::ostream& err) {
  for (const std::string* base : {&rq.left, &rq.right})
    if (base->empty() || !platform::IsDirectory(*base)) {
      err << "quorva: folder not found: " << *base << "\n";
      return 2;
    }
  TTreeCompare tree;
  tree.Filters = rq.filters;
  // The sizes, then the bytes, decide; a pair found the same is not read again.
  tree.Criteria.Flags = TFolderCompareRules::kCheckSize | TFolderCompareRules::kCheckContents;
  tree.TextRules = rq.textRules;
  tree.ShowHidden = true;
  tree.HiddenWithoutRows = true;
  tree.ShowFolders = true;
  tree.CutoffDisabled = true;
  tree.SetBases(rq.left, rq.right);
  tree.ExpandAll();
  TPatchWalk walk;
  if (tree.Root) walk.Walk(*tree.Root, "");
  const int code = walk.Write(opt, out, err);
  out.flush();
  if (int n = tree.SkippedComparisons()) {
    err << "quorva: " << n << (n == 1 ? " pair" : " pairs") << " could not be compared\n";
    return 2;
  }
  return code;
}

int RunUnifiedReport(const FolderReportRequest& rq, const TPatchOptions& opt, std::ostream& out,
                     std::ostream& err) {
  const bool leftFolder = platform::IsDirectory(rq.left), rightFolder = platform::IsDirectory(rq.right);
  if (leftFolder && rightFolder) return FolderPatch(rq, opt, out, err);
  if (leftFolder || rightFolder) {
    err << "quorva: --report=unified needs two files or two folders\n";
    return 2;
  }
  return FilePatch(rq.left, rq.right, opt, out, err);
}

}  // namespace qv
