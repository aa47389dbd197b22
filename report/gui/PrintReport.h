// Printing: the printed report drawn with QPainter on a printer or a PDF
// writer, the print dialog, and the printer destination of the reports.
#pragma once

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "report/core/VXReport.h"

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace qv {
class TTextComparison;
class TTreeCompare;
struct DifferencesReportOptions;
}  // namespace qv

namespace qv::gui {

// Draws on a painter open on a paged device; a page after the first starts a new sheet.
class TQtPaintTarget : public IReportPaintTarget {
 public:
  TQtPaintTarget(QPainter& painter, QPagedPaintDevice& device) : p_(painter), device_(device) {}
  QImage Logo;

  void BeginPage() override;
  void EndPage() override {}
  void SetFont(const TReportFont& font, int pixelHeight, bool bold) override;
  int TextWidth(const std::string& text) override;
  bool SurelyFits(const std::string& text, int room) override;
  void DrawText(int left, int top, int right, int bottom, TColumnAlign align,
                const std::string& text) override;
  void DrawLine(int x1, int y1, int x2, int y2, int penWidth) override;
  void DrawLogo(int left, int top, int right, int bottom) override;

 private:
  QPainter& p_;
  QPagedPaintDevice& device_;
  bool first_ = true;
  bool fontSet_ = false, lastBold_ = false;
  const TReportFont* lastFont_ = nullptr;
  int lastPixels_ = 0;
  QColor textColor_ = Qt::black;
  // The printable ASCII letters of a face in device pixels from their
  // origin on the baseline: advance and ink.
  struct TFace {
    bool known = false;
    double descent = 0;
    std::array<double, 95> advance{}, inkLeft{}, inkRight{}, inkUp{}, inkDown{};
  };
  // The face set, when `text` is printable ASCII; worked out when first wanted.
  const TFace* Face(const std::string& text);
  static double WidestWidth(const TFace& face, const std::string& text);
  // Whether the ink of `text` lies inside `r` with room to spare, as drawn.
  bool InkInside(const std::string& text, const QRect& r, TColumnAlign align);
  std::map<std::tuple<const TReportFont*, int, bool>, TFace> faces_;
  // The text measured last, in which face, and its width.
  std::string measured_;
  std::tuple<const TReportFont*, int, bool> measuredFace_{nullptr, 0, false};
  int measuredWidth_ = 0;
  int linePen_ = -1;  // the width of the line pen set, 0 for the text pen, -1 for none yet
};

// The report's bytes as Qt text: UTF-8 when valid, else one letter per byte.
QString ReportText(const std::string& bytes);

// The print dialog with pages `minPage` to `maxPage` offered (0, 0: no page
// range); false when cancelled, else the range chosen in from and to. Tests
// answer it through PrintDialogHook.
bool ExecutePrintDialog(QWidget* owner, QPrinter& printer, int minPage, int maxPage, int& from, int& to);
extern std::function<bool(QWidget* owner, QPrinter& printer, int minPage, int maxPage, int& from,
                          int& to)>
    PrintDialogHook;

// Prints the report, asking with the print dialog when `dialog`; true when
// printed. Spool file errors are shown as an error box.
bool PrintReport(QWidget* owner, TVXReport& report, bool dialog);

// The width of a text in a report font, in report units (the engine's
// TTextMeasure), measured at the size it has on a 1200 dpi page.
double MeasureReportText(const TReportFont& font, const std::string& text);

// The report's pages as a PDF file on Letter pages, written with the replace
// routine; empty, or why it could not be written.
std::string WriteReportPdf(TVXReport& report, const std::string& path);

// The printer destinations of the two reports.
bool PrintFolderReportTo(QWidget* owner, const TTreeCompare& tree,
                         const std::vector<std::string>& filters);
bool PrintDifferencesReportTo(QWidget* owner, TTextComparison& cmp, const std::string& leftName,
                              const std::string& rightName, const DifferencesReportOptions& opt,
                              int maxWidth);

// "Print Report" of the quick compare summary: the memo's lines, the first
// four as each page's header; `fontPixels` is the window font's height.
bool PrintMemo(QWidget* owner, const QStringList& lines, int fontPixels);

}  // namespace qv::gui
