#include "viewer/core/ViewerText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "folders/core/FoldMech.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"
#include "platform/FolderAt.h"
#include "platform/PathAt.h"

namespace qv {

namespace {

// Length of the UTF-8 sequence at p and its code point; 0 when it is not one.
int Utf8Sequence(const unsigned char* p, char32_t& code) {
  unsigned char c = p[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  int len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, code = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, code = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, code = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

char32_t UpperAscii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }

}  // namespace

TLineChars SplitLineChars(const char* text) {
  TLineChars out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  out.Codes.reserve(n);
  for (size_t i = 0; i < n;) {
    char32_t code;
    int len = Utf8Sequence(p + i, code);
    if (len == 0) {
      // Only this byte is stray; decoding starts again at the next one.
      out.Utf8 = false;
      out.Codes.push_back(kStrayByte + p[i]);
      ++i;
      continue;
    }
    out.Codes.push_back(code);
    i += static_cast<size_t>(len);
  }
  return out;
}

TCharRange SignificantRange(const std::u32string& codes, uint32_t startCol, uint32_t stopCol) {
  int first = startCol > 1 ? static_cast<int>(startCol) - 1 : 0;
  int last = static_cast<int>(codes.size()) - 1;
  if (stopCol >= startCol && stopCol > 0 && static_cast<int>(stopCol) - 1 < last)
    last = static_cast<int>(stopCol) - 1;
  while (first <= last && IsBlank(codes[static_cast<size_t>(first)])) ++first;
  while (last >= first && IsBlank(codes[static_cast<size_t>(last)])) --last;
  return {first, last};
}

TDifferingMiddle DifferingMiddle(const std::u32string& left, const std::u32string& right,
                                 uint32_t startCol, uint32_t stopCol) {
  TCharRange l = SignificantRange(left, startCol, stopCol);
  TCharRange r = SignificantRange(right, startCol, stopCol);
  int lf = l.First, rf = r.First;
  while (lf <= l.Last && rf <= r.Last &&
         UpperAscii(left[static_cast<size_t>(lf)]) == UpperAscii(right[static_cast<size_t>(rf)]))
    ++lf, ++rf;
  int ll = l.Last, rl = r.Last;
  while (ll >= lf && rl >= rf &&
         UpperAscii(left[static_cast<size_t>(ll)]) == UpperAscii(right[static_cast<size_t>(rl)]))
    --ll, --rl;
  return {lf, ll, rf, rl};
}

TSideLayout LayoutSideText(const TLineChars& line, const TSideLayoutParams& p) {
  TSideLayout out;
  const int tab = p.TabWidth <= 0 ? 1 : p.TabWidth;
  const int s = static_cast<int>(p.StartCol);
  const bool limited = p.StopCol >= p.StartCol && p.StopCol > 0;
  const int t = static_cast<int>(p.StopCol);
  using K = TSegmentKind;
  K seg = K::BeforeStart;
  int n = 0;  // display columns produced from the line start
  auto put = [&](char32_t c) {
    if (n >= p.ScrollCol) {
      int col = n - p.ScrollCol;
      if (out.Segments.empty() || out.Segments.back().Segment != seg || out.Segments.back().Stray)
        out.Segments.push_back({seg, col, {}});
      out.Segments.back().Text.push_back(c);
    }
    ++n;
  };
  for (size_t i = 0; i < line.Codes.size(); ++i) {
    const int ci = static_cast<int>(i);
    if (seg == K::BeforeStart && n >= s - 1) seg = K::Leading;
    if (ci == p.MiddleStart && seg < K::Middle) seg = K::Middle;
    if (p.MiddleStart >= 0 && ci == p.MiddleEnd + 1 && seg < K::Trailing) seg = K::Trailing;
    if (limited && n >= t) seg = K::PastStop;
    char32_t c = line.Codes[i];
    if (IsStrayByte(c)) {
      if (n + kStrayColumns > p.ScrollCol) {
        static const char kHex[] = "0123456789ABCDEF";
        const unsigned b = static_cast<unsigned>(c - kStrayByte);
        out.Segments.push_back(
            {seg, n - p.ScrollCol, {char32_t(kHex[b >> 4]), char32_t(kHex[b & 15])}, true});
      }
      n += kStrayColumns;
    } else if (c == '\t') {
      put(p.ShowWhitespace ? kPlaceholder : U' ');
      while (n % tab != 0) put(U' ');
    } else if (c == ' ') {
      put(p.ShowWhitespace ? U'~' : U' ');
    } else if (c < 32 || c == 0x7F) {
      put(kPlaceholder);
    } else {
      put(c);
    }
  }
  out.Columns = n;
  return out;
}

std::vector<TDisplayItem> BuildDisplayItems(const TTextComparison& cmp, TReportDisplay mode,
                                            int& sections,
                                            const std::function<bool(int32_t row)>& step) {
  std::vector<TDisplayItem> items;
  sections = 0;
  bool matching = true;
  const int32_t count = cmp.RowCount();
  items.reserve(static_cast<size_t>(count));
  for (int32_t row = 0; row < count; ++row) {
    const uint8_t kind = cmp.Row(row).Kind;
    const bool isMatch = kind == lkMatch;
    bool start = false;
    if (isMatch != matching) {
      matching = isMatch;
      start = true;
      if (!isMatch) ++sections;
    }
    bool hidden = (mode == TReportDisplay::JustChanges && kind == lkMatch) ||
                  (mode == TReportDisplay::JustMajorChanges && kind <= lkSimilar);
    if (!hidden) items.push_back({row, start});
    if (step && !step(row)) break;
  }
  return items;
}

bool LineContainsText(const char* line, const std::string& text, bool matchCase) {
  if (!line) return false;
  std::string_view hay(line);
  if (matchCase) return hay.find(text) != std::string_view::npos;
  auto up = [](std::string_view s) {
    std::string u(s);
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
  };
  return up(hay).find(up(text)) != std::string::npos;
}

std::string RowLimitNote(const TTextComparison& cmp) {
  if (!cmp.RowLimitReached()) return {};
  int32_t left = -1, right = -1;
  for (int32_t r = cmp.RowCount() - 1; r >= 0 && (left < 0 || right < 0); --r) {
    if (left < 0) left = cmp.Row(r).LeftLine;
    if (right < 0) right = cmp.Row(r).RightLine;
  }
  auto line = [](int32_t n) { return n < 0 ? std::string("-") : std::to_string(n + 1); };
  return "Too many lines: stopped at line " + line(left) + " | " + line(right);
}

std::string ClipboardRowsText(TTextComparison& cmp, const std::vector<int32_t>& rows,
                              TClipboardChoice choice) {
  std::string out;
  auto blanked = [](const char* t) {
    std::string s(t);
    for (char& c : s)
      if (c == '\t') c = ' ';
    return s;
  };
  for (int32_t row : rows) {
    const char* l = cmp.LeftText(row);
    const char* r = cmp.RightText(row);
    bool wrote = false;
    if (choice == TClipboardChoice::LeftSide && l) out += l, wrote = true;
    if (choice == TClipboardChoice::RightSide && r) out += r, wrote = true;
    if (choice == TClipboardChoice::BothSides) {
      if (l) out += blanked(l), wrote = true;
      out += '\t';
      if (r) out += blanked(r), wrote = true;
    }
    if (wrote) out += "\r\n";
    if (out.size() >= kClipboardLimit) break;
  }
  if (out.size() > kClipboardLimit) out.resize(kClipboardLimit);
  return out;
}

namespace {

std::string FolderPartOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

bool FolderOfFile(const std::string& file, platform::TReplaceOptions& where) {
  struct stat st;
  if (!platform::StatAnyPath(FolderPartOf(file), st)) return false;
  where.checkFolder = true;
  where.folderDevice = st.st_dev;
  where.folderInode = st.st_ino;
  return true;
}

std::string FolderChangedText(const std::string& file) {
  return "The folder of " + file +
         " is no longer the one the file was read from (it was replaced, moved or turned into a "
         "link), so nothing was written there.";
}

Answer MakeBackup(const std::string& target, const platform::TReplaceOptions& where) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Every step acts in the one folder opened here, checked when asked.
  platform::TFd dir(platform::OpenPath(FolderPartOf(target), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (dir && where.checkFolder &&
      (::fstat(dir.get(), &st) != 0 || st.st_dev != where.folderDevice ||
       st.st_ino != where.folderInode)) {
    ShowMessage(MsgKind::Error, "Cannot create backup file.\r" + FolderChangedText(target));
    return Answer::Cancel;
  }
  // The name no other file of the folder shares (x.ts and x.tsx).
  std::string chosen = dir ? ChooseBackupName(dir.get(), name) : std::string();
  if (chosen.empty()) chosen = BackupName(name);
  const std::string backup = prefix + chosen;
  Answer answer = Answer::Yes;
  if (dir && chosen != name && platform::StatEntryAt(dir.get(), chosen, st)) {
    // A symbolic link under the backup name is replaced as a name: the file
    // it reaches belongs to someone else, so neither its mode is asked about
    // nor changed.
    const bool link = S_ISLNK(st.st_mode);
    do {
      answer = Answer::Yes;
      struct stat now;
      if (!link && platform::StatEntryAt(dir.get(), chosen, now) && !(now.st_mode & S_IWUSR)) {
        answer = ShowMessage(MsgKind::Confirmation, "Existing backup file is readonly.  Replace anyway?",
                             MsgButtons::YesCancel);
        if (answer == Answer::Yes) platform::SetReadOnlyAt(dir.get(), chosen, false, false);
      }
      if (answer == Answer::Yes && !platform::RemoveFileAt(dir.get(), chosen))
        answer = ShowMessage(MsgKind::Warning, "Cannot delete old backup file.  Save anyway?" + backup,
                             MsgButtons::YesNoCancelRetry);
    } while (answer == Answer::Retry);
  }
  if (answer == Answer::Cancel) return Answer::Cancel;
  // Nothing to keep when the target does not exist yet (a new merge output).
  if (answer == Answer::Yes && dir && ::fstatat(dir.get(), name.c_str(), &st, 0) == 0) {
    while (chosen == name || !platform::KeepUnderSecondNameAt(dir.get(), name, chosen)) {
      answer = ShowMessage(MsgKind::Warning, "Cannot create backup file.  Save anyway?\r" + backup,
                           MsgButtons::YesNoCancelRetry);
      if (answer != Answer::Retry) break;
      answer = Answer::Yes;
    }
  }
  return answer;
}

bool FileIsReadOnly(const std::string& path) {
  struct stat st;
  return platform::StatAnyPath(path, st) && !(st.st_mode & S_IWUSR);
}

bool FileWriteTime(const std::string& path, int64_t& time) {
  struct stat st;
  if (!platform::StatAnyPath(path, st)) return false;
  time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace qv
