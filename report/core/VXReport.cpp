/*
 * Turns lines of text into byte records, collects one page of them in memory, and writes each
 * finished page to an unnamed spool file that rendering reads back page by page. BeginReport
 * leaves the position just past the page limit, so the first line added opens page 1 through
 * EnsureRoom and NewPage, which runs the footer, flushes the old page and runs the heading.
 * Records hold only layout numbers, so rendering looks up layouts and fonts again, and these must
 * still be what they were when the lines were added. Fonts have to exist before the layouts that
 * use them, because a layout takes its line height from them.
 */
#include "report/core/VXReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// A layout number is also the tag byte of its line records, so this must stay below 'A' (65) or
// the renderer would confuse lines with the 'A' and 'U' records.
constexpr int kLayouts = 32;
// Starts a switch inside a column text: escape, 2, 1 turns bold on and escape, 2, 2 turns it off.
constexpr char kEscape = 27;

std::string SystemText(int err) { return std::strerror(err); }

}  // namespace

int FontHeightFromPoints(int points) {
  // Rounded as the classic MulDiv(points, 96, 72) does.
  const int px = (std::abs(points) * 96 + 36) / 72;
  // The sign is flipped: 10 points give (960 + 36) / 72 = 13 and so -13, while -10 gives 13.
  return points < 0 ? px : -px;
}

std::string PrintableFontName(const std::string& name) {
  // Lowered for the comparison only, and just A to Z whatever the locale; a name without a match
  // goes back in its own spelling.
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "arial" || lower == "helvetica" || lower == "ms sans serif") return "Liberation Sans";
  if (lower == "courier new" || lower == "courier") return "Liberation Mono";
  if (lower == "times new roman" || lower == "times") return "Liberation Serif";
  return name;
}

TVXReport::TVXReport() : layouts_(kLayouts) {}

TVXReport::~TVXReport() { ClearReport(); }

// With isSize the number is in points and gets converted; otherwise it is stored as the height,
// sign included. Layouts set earlier keep their line height.
int TVXReport::AddFont(const std::string& name, int sizeOrHeight, bool isSize, bool bold, bool italic,
                       uint32_t color, int pitch) {
  TReportFont f;
  f.Name = name;
  f.Height = isSize ? FontHeightFromPoints(sizeOrHeight) : sizeOrHeight;
  f.Bold = bold;
  f.Italic = italic;
  f.Color = color;
  f.Pitch = pitch;
  Fonts.push_back(f);
  return static_cast<int>(Fonts.size()) - 1;
}

// Fonts, layouts and the page counters stay as they are; BeginReport resets the last two.
void TVXReport::ClearReport() {
  spool_.reset();
  spoolFolder_.clear();
  pageStart_.clear();
  pageLength_.clear();
  current_.clear();
  current_.shrink_to_fit();
  pending_ = false;
  spoolEnd_ = 0;
}

void TVXReport::BeginReport() {
  ClearReport();
  layouts_.assign(kLayouts, TReportLayout{});
  widthsResolved_ = false;
  // Each of the first 32 fonts gets a layout of its own number, one left-aligned column over the
  // full line, which the caller may replace.
  for (int n = 1; n <= std::min<int>(static_cast<int>(Fonts.size()), kLayouts); ++n)
    SetLayout(n, "F" + std::to_string(n) + "L*");
  PageCount = PageNumber = 0;
  InHeading = InFooter = false;
  // Measured from the top margin, as CurrentY is: 1100 - 50 - 50 with no footer gives 1000.
  PageLimit = PageHeight - TopMargin - BottomMargin - FooterHeight;
  CurrentY = PageLimit + 1;

  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  // The spool file never has a name, so nothing is left behind however the
  // run ends (Ctrl-C, SIGTERM, a crash): the open descriptor is all there is.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these errors mean that unnamed files are not supported here; others, such as a missing
  // folder, go straight to the exception.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a new private name, removed at once.
    std::string name = dir + "/quorva-report-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0)
    throw EReportError("Cannot create the report's spool file in " + dir + ": " + SystemText(errno));
  spool_.reset(fd);
  spoolFolder_ = dir;
}

// Replaces the whole layout; a number outside 1 to 32 throws std::out_of_range. "F2W5|L*|R100"
// means font 2, line weight 5, a rule at the left edge, a left-aligned column taking the rest, a
// rule after it, and a right-aligned column 100 wide. An unknown character ends the reading, and
// what came before it stands.
void TVXReport::SetLayout(int layout, const std::string& s) {
  TReportLayout& lay = layouts_.at(static_cast<size_t>(layout - 1));
  lay = TReportLayout{};
  widthsResolved_ = false;
  // Holds for the columns that follow until the next F.
  int font = 1;
  size_t i = 0;
  auto number = [&] {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == 'F' || c == 'W') {
      ++i;
      const int v = number();
      (c == 'F' ? font : lay.LineWeight) = v;
    } else if (c == 'L' || c == 'C' || c == 'R' || c == 'S') {
      ++i;
      TReportColumn col;
      col.FontNo = font;
      col.Align = c == 'L'   ? TColumnAlign::Left
                  : c == 'C' ? TColumnAlign::Center
                  : c == 'R' ? TColumnAlign::Right
                             : TColumnAlign::Spacer;
      if (i < s.size() && s[i] == '*') {
        col.Width = -1;
        ++i;
      } else {
        // Widths may be written as sums: "L100+50" is one column of 150.
        if (i < s.size() && s[i] == '+') ++i;
        col.Width = number();
        while (i < s.size() && s[i] == '+') {
          ++i;
          col.Width += number();
        }
      }
      lay.Columns.push_back(col);
    } else if (c == '|') {
      ++i;
      if (lay.Columns.empty()) lay.LeftRule = true;
      else lay.Columns.back().RightRule = true;
    } else {
      break;
    }
  }
  // The tallest font among the columns sets the height, plus 2: a font of -13 gives 15. Font
  // numbers not yet in Fonts count for nothing.
  int height = 0;
  for (const TReportColumn& col : lay.Columns)
    if (col.FontNo >= 1 && col.FontNo <= static_cast<int>(Fonts.size()))
      height = std::max(height, std::abs(Fonts[static_cast<size_t>(col.FontNo - 1)].Height));
  lay.LineHeight = height + 2;
}

// Must follow SetLayout, which builds the columns anew with the mark off. Column numbers the
// layout lacks are ignored.
void TVXReport::KeepWhole(int layout, std::initializer_list<int> columns) {
  TReportLayout& lay = layouts_.at(static_cast<size_t>(layout - 1));
  for (int c : columns)
    if (c >= 1 && c <= static_cast<int>(lay.Columns.size()))
      lay.Columns[static_cast<size_t>(c - 1)].Whole = true;
}

void TVXReport::Write(const void* data, size_t n) { current_.append(static_cast<const char*>(data), n); }

void TVXReport::EnsureRoom(int layout, int lines) {
  // A footer never breaks its own page: that would start a footer again.
  if (InHeading || InFooter) return;
  // A line that ends exactly on the limit still fits: with limit 1000 and height 15 it stays at
  // 985 and breaks at 986. Asking for several lines at once keeps a block together.
  if (CurrentY + lines * Layout(layout).LineHeight > PageLimit) NewPage();
}

void TVXReport::AddLine(int layout, const std::string& text) {
  const TReportLayout& lay = Layout(layout);
  // Has to come before CurrentY moves, since a new page sets it to 0 and the heading then advances
  // it.
  EnsureRoom(layout, 1);
  CurrentY += lay.LineHeight;
  const char n = static_cast<char>(layout);
  Write(&n, 1);
  // A NUL byte would end the record; the line ends there.
  Write(text.data(), std::min(text.size(), std::strlen(text.c_str())));
  // The single byte written is the NUL of the empty literal, which ends the record.
  Write("", 1);
}

void TVXReport::AddRule(int layout, int first, int last) {
  if (PageCount == 0) return;
  const int count = static_cast<int>(Layout(layout).Columns.size());
  // Negative columns count from the end: of 4 columns, -1 is 4 and -2 is 3. The clamp makes the
  // result fit its one byte.
  auto resolve = [&](int c) { return std::clamp(c < 0 ? count + c + 1 : c, 0, 255); };
  // RenderPage moves down by the same 1; the two must agree or drawn lines drift from the
  // positions the page breaks were based on.
  CurrentY += 1;
  const char rec[5] = {'U', static_cast<char>(layout), static_cast<char>(resolve(first)),
                       static_cast<char>(resolve(last)), 0};
  Write(rec, sizeof rec);
}

// Here y counts from the top of the paper, but CurrentY from the top margin: 300 with a margin of
// 50 gives 250. The record holds y as a signed 16-bit number, low byte first, so 300 becomes 2C
// 01.
void TVXReport::SetY(int y) {
  if (PageCount == 0) NewPage();
  CurrentY = y - TopMargin;
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(y, -32768, 32767)));
  const char rec[3] = {'A', static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  Write(rec, sizeof rec);
}

void TVXReport::NewPage() {
  // The footer belongs to the page being left, so it runs before the flush and before the counters
  // move; there is none to run ahead of page 1.
  if (PageCount > 0 && FooterHeight != 0 && OnFooter) {
    InFooter = true;
    PageLimit = PageHeight - TopMargin - BottomMargin;
    SetY(PageHeight - BottomMargin - FooterHeight);
    OnFooter(*this);
    InFooter = false;
  }
  FlushPage();
  ++PageCount;
  ++PageNumber;
  CurrentY = 0;
  PageLimit = PageHeight - TopMargin - BottomMargin - FooterHeight;
  Write("\0\0", 2);
  pending_ = true;
  // Stops EnsureRoom from breaking the page while the heading adds its lines, which would call
  // NewPage again from within.
  InHeading = true;
  if (OnHeading) OnHeading(*this);
  InHeading = false;
}

void TVXReport::FlushPage() {
  if (!pending_) return;
  if (!spool_) throw EReportError("The report was not begun");
  size_t done = 0;
  while (done < current_.size()) {
    // Written at an explicit offset, and spoolEnd_ moves only once the whole page is out, so a
    // failed write adds no page to the index.
    const ssize_t n = ::pwrite(spool_.get(), current_.data() + done, current_.size() - done,
                               static_cast<off_t>(spoolEnd_ + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk.
    if (n <= 0)
      throw EReportError("Cannot write the report's spool file in " + spoolFolder_ + ": " +
                         SystemText(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  pageStart_.push_back(spoolEnd_);
  pageLength_.push_back(static_cast<int64_t>(current_.size()));
  spoolEnd_ += static_cast<int64_t>(current_.size());
  current_.clear();
  pending_ = false;
}

void TVXReport::Finish() { FlushPage(); }

std::string TVXReport::PageRecords(int n) {
  // Puts the page still being filled into the file, so that it can be read as well.
  Finish();
  if (n < 1 || n > static_cast<int>(pageStart_.size())) return {};
  std::string page(static_cast<size_t>(pageLength_[static_cast<size_t>(n - 1)]), '\0');
  size_t done = 0;
  while (done < page.size()) {
    const ssize_t r =
        ::pread(spool_.get(), page.data() + done, page.size() - done,
                static_cast<off_t>(pageStart_[static_cast<size_t>(n - 1)] + static_cast<int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    // End of file before the recorded length means the spool is short, reported as an I/O error.
    if (r <= 0)
      throw EReportError("Cannot read the report's spool file in " + spoolFolder_ + ": " +
                         SystemText(r < 0 ? errno : EIO));
    done += static_cast<size_t>(r);
  }
  return page;
}

// Replaces the -1 widths for good, so margins and page width must be final before the first
// rendering.
void TVXReport::ResolveWidths() {
  if (widthsResolved_) return;
  widthsResolved_ = true;
  for (TReportLayout& lay : layouts_) {
    int free = (PageWidth - RightMargin) - LeftMargin, stars = 0;
    for (const TReportColumn& c : lay.Columns) {
      if (c.Width < 0) ++stars;
      else free -= c.Width;
    }
    for (TReportColumn& c : lay.Columns) {
      if (c.Width >= 0) continue;
      // Dividing what is left by the stars left uses up every unit: 550 over three stars gives
      // 183, 183 and 184.
      c.Width = free / stars;
      free -= c.Width;
      --stars;
    }
  }
}

namespace {

// Converts report units to device pixels; sx and sy are tenths of a pixel per unit. At 1200 dpi sx
// is 120, so 100 units become 12005 / 10 = 1200 pixels, and a pen of weight 10 is 1205 / 100 = 12
// pixels wide.
struct TScale {
  const TDeviceMetrics& d;
  int sx, sy;
  explicit TScale(const TDeviceMetrics& dm) : d(dm), sx(dm.DpiX / 10), sy(dm.DpiY / 10) {}
  int X(int x) const { return (sx == 10 ? x : (x * sx + 5) / 10) - d.OffsetX; }
  int Y(int y) const { return (sy == 10 ? y : (y * sy + 5) / 10) - d.OffsetY; }
  int Pen(int weight) const { return std::max(1, (weight * sx + 5) / 100); }
};

}  // namespace

void TVXReport::RenderRange(IReportPaintTarget& target, const TDeviceMetrics& device, int first,
                            int last) {
  Finish();
  const int count = static_cast<int>(pageStart_.size());
  if (count == 0) return;
  first = std::clamp(first, 1, count);
  last = std::clamp(last, 1, count);
  ResolveWidths();
  for (int p = first; p <= last; ++p) {
    const std::string page = PageRecords(p);
    // Left at the last page drawn when the loop ends.
    PageNumber = p;
    target.BeginPage();
    RenderPage(target, device, page);
    target.EndPage();
  }
}

void TVXReport::RenderPage(IReportPaintTarget& t, const TDeviceMetrics& d, const std::string& page) {
  const TScale sc(d);
  if (LogoWidth > 0 && LogoHeight > 0) {
    const int s = LogoShrink <= 0 ? 1 : LogoShrink;
    const int w = LogoWidth / s, h = LogoHeight / s;
    const int left = LogoAlignment == TLogoAlign::Left ? LeftMargin
                     : LogoAlignment == TLogoAlign::Right
                         ? PageWidth - RightMargin - w
                         : (PageWidth - RightMargin + LeftMargin - w) / 2;
    const int top = TopMargin + LogoOffset;
    t.DrawLogo(sc.X(left), sc.Y(top), sc.X(left + w), sc.Y(top + h));
  }
  int y = TopMargin;
  // Skips the two zero bytes NewPage puts at the start of each page.
  size_t i = 2;
  while (i < page.size()) {
    const unsigned char c = static_cast<unsigned char>(page[i]);
    // The fixed-length records are told by tag and skipped by length, since their fields may
    // contain zero bytes.
    if (c == 'A' && i + 2 < page.size()) {
      y = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(page[i + 1]) |
                                                     (static_cast<unsigned char>(page[i + 2]) << 8)));
      i += 3;
    } else if (c == 'U' && i + 4 < page.size()) {
      const TReportLayout& lay = Layout(static_cast<unsigned char>(page[i + 1]));
      const int first = static_cast<unsigned char>(page[i + 2]),
                last = static_cast<unsigned char>(page[i + 3]);
      const int pen = sc.Pen(lay.LineWeight);
      int x = LeftMargin;
      for (size_t k = 0; k < lay.Columns.size(); ++k) {
        const TReportColumn& col = lay.Columns[k];
        const int n = static_cast<int>(k) + 1;
        // Drawn column by column so that spacers leave gaps in the rule.
        if (n >= first && n <= last && col.Align != TColumnAlign::Spacer)
          t.DrawLine(sc.X(x), sc.Y(y), sc.X(x + col.Width), sc.Y(y), pen);
        x += col.Width;
      }
      y += 1;
      i += 5;
    } else if (c >= 1 && c <= kLayouts) {
      const size_t end = page.find('\0', i + 1);
      const size_t stop = end == std::string::npos ? page.size() : end;
      const TReportLayout& lay = Layout(c);
      DrawLine(t, d, lay, page.substr(i + 1, stop - i - 1), y, y + lay.LineHeight - 1);
      y += lay.LineHeight;
      i = stop + 1;
    } else {
      ++i;  // not a record this program writes
    }
  }
}

// Texts keep 4 units from both column edges: for a column of width 100 starting at 100, x is 104,
// the text ends at 196 and the right rule stands at 200.
void TVXReport::DrawLine(IReportPaintTarget& t, const TDeviceMetrics& d, const TReportLayout& lay,
                         const std::string& text, int top, int bottom) {
  const TScale sc(d);
  auto separator = [&](char ch) { return ch == '\t' || (TildeForTab && ch == '~'); };
  const int pen = sc.Pen(lay.LineWeight);
  int x = LeftMargin + 4;
  size_t pos = 0;
  bool more = true;  // texts left in the line
  const TReportFont* font = nullptr;
  int pixels = 0;
  for (size_t k = 0; k < lay.Columns.size(); ++k) {
    const TReportColumn& col = lay.Columns[k];
    std::string piece;
    // Spacers take no text, so the next text goes to the column after them. Columns beyond the
    // last text stay empty but still get their rules.
    if (col.Align != TColumnAlign::Spacer && more) {
      size_t end = pos;
      while (end < text.size() && !separator(text[end])) ++end;
      piece = text.substr(pos, end - pos);
      if (end < text.size()) pos = end + 1;
      else more = false;
    }
    if (lay.LeftRule && k == 0)
      t.DrawLine(sc.X(x - 4), sc.Y(top - 1), sc.X(x - 4), sc.Y(bottom + 1), pen);
    bool bold = font && font->Bold;
    if (col.FontNo >= 1 && col.FontNo <= static_cast<int>(Fonts.size())) {
      font = &Fonts[static_cast<size_t>(col.FontNo - 1)];
      pixels = (std::abs(font->Height) * sc.sy + 5) / 10;
      bold = font->Bold;
      t.SetFont(*font, pixels, bold);
    }
    // A text with bold switches is drawn in parts, so it cannot be shrunk as one piece and takes
    // the other branch.
    if (!piece.empty() && col.Whole && font && piece.find(kEscape) == std::string::npos) {
      const int right = sc.X(x + col.Width - 8), left = sc.X(x);
      DrawWhole(t, *font, pixels, bold, left, sc.Y(top), right, sc.Y(bottom), col.Align, piece);
    } else if (!piece.empty()) {
      const int right = sc.X(x + col.Width - 8), T = sc.Y(top), B = sc.Y(bottom);
      int left = sc.X(x);
      size_t from = 0;
      while (from <= piece.size()) {
        const size_t esc = piece.find(kEscape, from);
        const std::string part =
            piece.substr(from, esc == std::string::npos ? std::string::npos : esc - from);
        if (!part.empty()) t.DrawText(left, T, right, B, col.Align, part);
        if (esc == std::string::npos) break;
        // Measured before the font changes below, so the width is that of the part just drawn.
        left += t.TextWidth(part);
        if (left > right) break;
        if (esc + 2 < piece.size() && piece[esc + 1] == 2 &&
            (piece[esc + 2] == 1 || piece[esc + 2] == 2)) {
          bold = piece[esc + 2] == 1;
          if (font) t.SetFont(*font, pixels, bold);
          from = esc + 3;
        } else {
          // Any other code is dropped along with its escape.
          from = esc + 2;
        }
      }
    }
    if (col.RightRule)
      t.DrawLine(sc.X(x + col.Width - 4), sc.Y(top - 1), sc.X(x + col.Width - 4), sc.Y(bottom + 1), pen);
    x += col.Width;
  }
}

void TVXReport::DrawWhole(IReportPaintTarget& t, const TReportFont& font, int pixels, bool bold,
                          int left, int top, int right, int bottom, TColumnAlign align,
                          const std::string& text) {
  const int room = right - left;
  if (room > 0 && t.SurelyFits(text, room)) {
    t.DrawText(left, top, right, bottom, align, text);
    return;
  }
  int width = t.TextWidth(text);
  if (width <= room || room <= 0) {
    t.DrawText(left, top, right, bottom, align, text);
    return;
  }
  // Widths do not shrink quite in proportion (hinting, rounding): step down
  // from the proportional size until the text fits.
  int px = std::max(1, static_cast<int>(static_cast<int64_t>(pixels) * room / width));
  // A text 800 wide in a room of 600 starts at 117 pixels instead of 156; if that is still too
  // wide, 114 comes next. Each round loses at least one pixel, so the loop ends at 1 at the
  // latest, where the text is drawn whatever its width.
  for (;;) {
    t.SetFont(font, px, bold);
    width = t.TextWidth(text);
    if (width <= room || px == 1) break;
    px = std::max(1, std::min(px - 1, px * 49 / 50));
  }
  t.DrawText(left, top, right, bottom, align, text);
  // A following column whose font number is unknown goes on with the font set here, so the full
  // size must be back.
  t.SetFont(font, pixels, bold);
}

}  // namespace qv
