// The printed report: numbered line layouts, lines of tab-separated column
// texts broken into pages with a heading on each, the pages kept in a spool
// file (one page in memory), and the rendering of a range of pages onto a
// paint target the GUI layer provides. Units are 1/100 inch.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Fd.h"

namespace qv {

// A spool file that could not be created, written or read; the text says why.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TReportFont {
  std::string Name;
  int Height = -13;  // pixels at 96 dpi; negative: the character height without leading
  bool Bold = false, Italic = false;
  uint32_t Color = 0;  // 0x00BBGGRR
  int Pitch = 0;       // 0 default, 1 variable, 2 fixed
};

// The pixel height of a font of `points` at 96 dots per inch, as a negative
// character height: the same on every machine and screen, so page breaks are.
int FontHeightFromPoints(int points);
// The free font drawn for a font stored with a Windows name (the Liberation
// family has the same widths); other names unchanged.
std::string PrintableFontName(const std::string& name);

enum class TColumnAlign { Left, Center, Right, Spacer };

struct TReportColumn {
  int FontNo = 1;
  TColumnAlign Align = TColumnAlign::Left;
  int Width = 0;  // -1: a share of the rest of the line until resolved
  bool RightRule = false;
  // Its texts are never cut (numbers, dates): one wider than the column is
  // drawn in a smaller face of its font.
  bool Whole = false;
};

struct TReportLayout {
  int LineHeight = 2;
  int LineWeight = 10;  // tenths of a report unit
  bool LeftRule = false;
  std::vector<TReportColumn> Columns;
};

enum class TPageOrientation { Portrait, Landscape };

// What rendering draws on; coordinates are device pixels.
class IReportPaintTarget {
 public:
  virtual ~IReportPaintTarget() = default;
  virtual void BeginPage() = 0;
  virtual void EndPage() = 0;
  // The font of the following texts: `pixelHeight` is the character height.
  virtual void SetFont(const TReportFont& font, int pixelHeight, bool bold) = 0;
  virtual int TextWidth(const std::string& text) = 0;
  // Whether `text` is certainly no wider than `room` in the font set, told
  // without measuring it; false when unsure (then it is measured).
  virtual bool SurelyFits(const std::string& /*text*/, int /*room*/) { return false; }
  // One line of text in the rectangle, bottom-aligned, clipped to it.
  virtual void DrawText(int left, int top, int right, int bottom, TColumnAlign align,
                        const std::string& text) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2, int penWidth) = 0;
  virtual void DrawLogo(int left, int top, int right, int bottom) = 0;
};

// The width of `text` in `font` at the font's height, in report units; the
// GUI library provides it, for what must be decided before the pages are
// laid out.
using TTextMeasure = double (*)(const TReportFont& font, const std::string& text);

struct TDeviceMetrics {
  int DpiX = 100, DpiY = 100;
  int OffsetX = 0, OffsetY = 0;  // of the printable area, in device pixels
};

class TVXReport {
 public:
  TVXReport();
  ~TVXReport();
  TVXReport(const TVXReport&) = delete;
  TVXReport& operator=(const TVXReport&) = delete;

  int PageWidth = 850, PageHeight = 1100;
  int LeftMargin = 100, RightMargin = 100, TopMargin = 50, BottomMargin = 50;
  int FooterHeight = 0;
  TPageOrientation Orientation = TPageOrientation::Portrait;
  int DefaultPrinter = -1;
  std::string Title;
  bool TildeForTab = true;
  std::vector<TReportFont> Fonts;
  // The logo's size in pixels; the picture itself is the paint target's.
  int LogoWidth = 0, LogoHeight = 0;
  enum class TLogoAlign { Left, Right, Center } LogoAlignment = TLogoAlign::Left;
  int LogoOffset = 0, LogoShrink = 0;
  std::function<void(TVXReport&)> OnHeading, OnFooter;
  TTextMeasure Measure = nullptr;  // none: the callers estimate

  // The index of the new font in Fonts (0-based; the layout language counts from 1).
  int AddFont(const std::string& name, int sizeOrHeight, bool isSize, bool bold, bool italic,
              uint32_t color = 0, int pitch = 0);
  void BeginReport();
  void SetLayout(int layout, const std::string& text);
  // Marks columns (1-based) of a layout set before as never cut.
  void KeepWhole(int layout, std::initializer_list<int> columns);
  void AddLine(int layout, const std::string& text);
  void AddRule(int layout, int first, int last);
  void EnsureRoom(int layout, int lines);
  int RemainingHeight() const { return PageLimit - CurrentY; }
  void SetY(int y);
  void NewPage();
  // Ends the page being filled; rendering calls it itself.
  void Finish();
  void ClearReport();

  // Draws pages `first` to `last` (clamped to 1 .. PageCount), a page
  // begun and ended on the target for each.
  void RenderRange(IReportPaintTarget& target, const TDeviceMetrics& device, int first, int last);

  const TReportLayout& Layout(int n) const { return layouts_.at(static_cast<size_t>(n - 1)); }
  // The folder of the spool file, which has no name there (empty before BeginReport).
  const std::string& SpoolFolder() const { return spoolFolder_; }
  // The records of page n (its two leading zero bytes first).
  std::string PageRecords(int n);

  int PageCount = 0, PageNumber = 0;
  int CurrentY = 0, PageLimit = 0;
  bool InHeading = false, InFooter = false;

 private:
  void ResolveWidths();
  void RenderPage(IReportPaintTarget& t, const TDeviceMetrics& d, const std::string& page);
  void DrawLine(IReportPaintTarget& t, const TDeviceMetrics& d, const TReportLayout& lay,
                const std::string& text, int top, int bottom);
  // A text of a column marked whole, in a smaller face when it is wider than
  // the room from left to right.
  void DrawWhole(IReportPaintTarget& t, const TReportFont& font, int pixels, bool bold, int left,
                 int top, int right, int bottom, TColumnAlign align, const std::string& text);
  void FlushPage();
  void Write(const void* data, size_t n);

  std::vector<TReportLayout> layouts_;
  std::vector<int64_t> pageStart_;  // offset of each page in the spool file
  std::vector<int64_t> pageLength_;
  std::string current_;  // the records of the page being filled
  int64_t spoolEnd_ = 0;
  bool pending_ = false;  // a page is being filled
  platform::TFd spool_;
  std::string spoolFolder_;
  bool widthsResolved_ = false;
};

// Writes the report's pages to `path` as a PDF file on Letter pages; answers
// an empty text, or why it could not. The GUI library provides it.
using TPdfWriter = std::string (*)(TVXReport& report, const std::string& path);

struct TPdfOutput {
  std::string path;
  TPdfWriter write = nullptr;
  TTextMeasure measure = nullptr;
};

}  // namespace qv
