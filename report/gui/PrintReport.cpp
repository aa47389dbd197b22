#include "report/gui/PrintReport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIODevice>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringDecoder>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "folders/core/TreeCompare.h"
#include "platform/FileTime.h"
#include "platform/ReplaceFile.h"
#include "report/core/DifferencesReport.h"
#include "report/core/FolderReport.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"

namespace qv::gui {

// The choice is made for the whole text: a byte E9 followed by a plain letter is not valid UTF-8,
// so all the bytes are read as Latin-1 and E9 becomes "é".
QString ReportText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString s = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) s = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return s;
}

void TQtPaintTarget::BeginPage() {
  // Starting the painter already opens the first page; another newPage there would leave a blank
  // sheet in front.
  if (!first_) device_.newPage();
  first_ = false;
}

void TQtPaintTarget::SetFont(const TReportFont& font, int pixelHeight, bool bold) {
  // Every column sets its font: building the same one again is most of the drawing time.
  if (fontSet_ && lastFont_ == &font && lastPixels_ == pixelHeight && lastBold_ == bold) return;
  fontSet_ = true;
  lastFont_ = &font;
  lastPixels_ = pixelHeight;
  lastBold_ = bold;
  QFont f(QString::fromStdString(PrintableFontName(font.Name)));
  f.setPixelSize(std::max(1, pixelHeight));
  f.setBold(bold);
  f.setItalic(font.Italic);
  if (font.Pitch == 2) f.setStyleHint(QFont::Monospace);
  p_.setFont(f);
  const uint32_t c = font.Color & 0x80000000u ? 0 : font.Color;
  const QColor color(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                     static_cast<int>((c >> 16) & 0xFF));
  if (color != textColor_ || linePen_ != 0) {
    textColor_ = color;
    linePen_ = 0;
    p_.setPen(color);
  }
}

int TQtPaintTarget::TextWidth(const std::string& text) {
  // Kept for the drawing that mostly follows: a text of a column kept
  // whole is measured before it is drawn.
  measured_ = text;
  measuredFace_ = {lastFont_, lastPixels_, lastBold_};
  measuredWidth_ = p_.fontMetrics().horizontalAdvance(ReportText(text));
  return measuredWidth_;
}

const TQtPaintTarget::TFace* TQtPaintTarget::Face(const std::string& text) {
  if (!lastFont_ || text.size() > 4096) return nullptr;
  for (char c : text)
    if (c < ' ' || c > '~') return nullptr;
  TFace& face = faces_[{lastFont_, lastPixels_, lastBold_}];
  if (!face.known) {
    const QFontMetricsF m(p_.font(), p_.device());
    face.known = true;
    face.descent = m.descent();
    for (char c = ' '; c <= '~'; ++c) {
      const auto i = static_cast<size_t>(c - ' ');
      const QRectF ink = m.boundingRect(QLatin1Char(c));
      face.advance[i] = m.horizontalAdvance(QLatin1Char(c));
      // A blank has no ink: nothing of it can be cut.
      const bool blank = ink.isEmpty();
      face.inkLeft[i] = blank ? face.advance[i] : ink.left();
      face.inkRight[i] = blank ? 0 : ink.right();
      face.inkUp[i] = blank ? 0 : -ink.top();
      face.inkDown[i] = blank ? 0 : ink.bottom();
    }
  }
  return &face;
}

double TQtPaintTarget::WidestWidth(const TFace& face, const std::string& text) {
  // The sum of the letters' advances, with room to spare for kerning and rounding.
  double sum = 0;
  for (char c : text) sum += face.advance[static_cast<size_t>(c - ' ')];
  return sum * 1.02 + 2.0 * static_cast<double>(text.size()) + 4;
}

bool TQtPaintTarget::SurelyFits(const std::string& text, int room) {
  // Numbers and dates are ASCII: their letters' advances tell without
  // shaping the text.
  const TFace* face = Face(text);
  return face && WidestWidth(*face, text) <= room;
}

bool TQtPaintTarget::InkInside(const std::string& text, const QRect& r, TColumnAlign align) {
  // The clip Qt sets around a text that might pass its rectangle costs more
  // than the text (a state saved, set and written again). Where each
  // letter's ink is known to lie inside, there is nothing to cut.
  constexpr double kSpare = 2;  // device pixels, for rounding and hinting
  const TFace* face = text.empty() ? nullptr : Face(text);
  if (!face) return false;
  const bool known = measured_ == text && measuredFace_ == std::tuple{lastFont_, lastPixels_, lastBold_};
  // A measured width is rounded to a pixel.
  const double room = r.width() - (known ? measuredWidth_ + 1.0 : WidestWidth(*face, text));
  if (room < 0) return false;
  // What the text's box leaves on either side at the least: the first
  // letter's ink may reach left of its origin by that much, the last one's
  // right of its advance.
  const double before = align == TColumnAlign::Right    ? room
                        : align == TColumnAlign::Center ? room / 2
                                                        : 0,
               after = align == TColumnAlign::Right    ? 0
                       : align == TColumnAlign::Center ? room / 2
                                                       : room;
  const auto first = static_cast<size_t>(text.front() - ' '),
             last = static_cast<size_t>(text.back() - ' ');
  if (face->inkLeft[first] + before < kSpare ||
      face->inkRight[last] - face->advance[last] > after - kSpare)
    return false;
  const double baseline = r.y() + r.height() - face->descent;
  for (char c : text) {
    const auto i = static_cast<size_t>(c - ' ');
    if (baseline - face->inkUp[i] < r.y() + kSpare ||
        baseline + face->inkDown[i] > r.y() + r.height() - kSpare)
      return false;
  }
  return true;
}

void TQtPaintTarget::DrawText(int left, int top, int right, int bottom, TColumnAlign align,
                              const std::string& text) {
  if (right <= left) return;
  const int h = align == TColumnAlign::Center  ? Qt::AlignHCenter
                : align == TColumnAlign::Right ? Qt::AlignRight
                                               : Qt::AlignLeft;
  if (linePen_ != 0) {
    linePen_ = 0;
    p_.setPen(textColor_);
  }
  // Clipped to the column, one line, "&" as it is.
  const QRect r(left, top, right - left, bottom - top + 1);
  const int flags =
      h | Qt::AlignBottom | Qt::TextSingleLine | (InkInside(text, r, align) ? Qt::TextDontClip : 0);
  p_.drawText(r, flags, ReportText(text));
}

void TQtPaintTarget::DrawLine(int x1, int y1, int x2, int y2, int penWidth) {
  // The pen changes only between texts and lines: each change is a state
  // written into the page.
  if (linePen_ != std::max(1, penWidth)) {
    linePen_ = std::max(1, penWidth);
    QPen pen(Qt::black);
    pen.setWidth(linePen_);
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
  }
  p_.drawLine(x1, y1, x2, y2);
}

void TQtPaintTarget::DrawLogo(int left, int top, int right, int bottom) {
  if (!Logo.isNull()) p_.drawImage(QRect(left, top, right - left, bottom - top), Logo);
}

std::function<bool(QWidget*, QPrinter&, int, int, int&, int&)> PrintDialogHook;

// On cancel, from and to are left as they were. A maxPage of 0 offers no range, and both then come
// back as minPage and maxPage.
bool ExecutePrintDialog(QWidget* owner, QPrinter& printer, int minPage, int maxPage, int& from,
                        int& to) {
  if (PrintDialogHook) return PrintDialogHook(owner, printer, minPage, maxPage, from, to);
  QPrintDialog dlg(&printer, owner);
  dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (maxPage > 0) {
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(minPage, maxPage);
    printer.setFromTo(minPage, maxPage);
  }
  if (dlg.exec() != QDialog::Accepted) return false;
  // The full range is the answer unless the user picked pages; the printer's own numbers are read
  // only in that case.
  from = minPage;
  to = maxPage;
  if (printer.printRange() == QPrinter::PageRange) {
    from = printer.fromPage();
    to = printer.toPage();
  }
  return true;
}

namespace {

// The offset is the distance from the paper's corner to the printable area, where the painter has
// its origin. With 150 pixels of unprintable edge at 1200 dpi, a report position of 1 inch is
// drawn at 1200 - 150 = 1050.
TDeviceMetrics Metrics(QPagedPaintDevice& device, QPoint offset) {
  TDeviceMetrics m;
  m.DpiX = device.logicalDpiX();
  m.DpiY = device.logicalDpiY();
  m.OffsetX = offset.x();
  m.OffsetY = offset.y();
  return m;
}

QPageLayout::Orientation QtOrientation(const TVXReport& r) {
  return r.Orientation == TPageOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

namespace {
std::string WritePdfPages(TVXReport& report, const std::string& path, const QPageLayout& layout, int dpi,
                          int from, int to, const QString& title, const QString& creator);
}  // namespace

bool PrintReport(QWidget* owner, TVXReport& report, bool dialog) {
  try {
    report.Finish();
    QPrinter printer(QPrinter::HighResolution);
    // The paper the report is laid out for (Letter for the reports), which
    // the dialog may change; then the orientation.
    const double w = std::min(report.PageWidth, report.PageHeight) / 100.0,
                 h = std::max(report.PageWidth, report.PageHeight) / 100.0;
    printer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Inch));
    printer.setPageOrientation(QtOrientation(report));
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (report.DefaultPrinter >= 0 && report.DefaultPrinter < printers.size())
      printer.setPrinterName(printers[report.DefaultPrinter].printerName());
    int from = 1, to = report.PageCount;
    if (dialog && !ExecutePrintDialog(owner, printer, 1, std::max(1, report.PageCount), from, to))
      return false;
    if (to < from || report.PageCount == 0) return false;
    printer.setDocName(QString::fromStdString(report.Title));
    // "Print to file" goes through the replace routine like the command
    // line's PDF: a failure or a kill leaves no part of the file. Qt's own
    // engine (kept where the dialog asked for grey) writes to the name as it goes.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
        printer.colorMode() == QPrinter::Color) {
      const std::string error =
          WritePdfPages(report, printer.outputFileName().toStdString(), printer.pageLayout(),
                        printer.resolution(), from, to, printer.docName(), printer.creator());
      if (error.empty()) return true;
      ShowError(error);
      return false;
    }
    // A printer error at the end prints the whole range again, 20 attempts in all.
    for (int attempt = 0; attempt < 20; ++attempt) {
      QPainter painter;
      if (!painter.begin(&printer)) return false;
      const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
      const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
      TQtPaintTarget target(painter, printer);
      report.RenderRange(target, Metrics(printer, page.topLeft() - paper.topLeft()), from, to);
      if (painter.end() && printer.printerState() != QPrinter::Error) return true;
      if (printer.printerState() != QPrinter::Error) return false;
    }
    return false;
  } catch (const EReportError& e) {
    ShowError(e.what());
    return false;
  }
}

double MeasureReportText(const TReportFont& font, const std::string& text) {
  constexpr int kScale = 12;  // device pixels a report unit at 1200 dpi
  QFont f(QString::fromStdString(PrintableFontName(font.Name)));
  f.setPixelSize(std::max(1, std::abs(font.Height) * kScale));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  if (font.Pitch == 2) f.setStyleHint(QFont::Monospace);
  return QFontMetricsF(f).horizontalAdvance(ReportText(text)) / kScale;
}

namespace {

// The PDF's way to its file: written through in blocks as the pages are
// drawn, so the document is never held whole. The first failure of a
// write is kept for the end; what follows it is dropped.
class TFdOutput : public QIODevice {
 public:
  explicit TFdOutput(int fd) : fd_(fd) { buffer_.reserve(kBlock); }
  // Writes what is left and answers the first failure (an errno value) or 0.
  int Finish() {
    Drain();
    return error_;
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 n) override {
    if (error_) return -1;
    buffer_.append(data, static_cast<size_t>(n));
    if (buffer_.size() >= kBlock) Drain();
    return error_ ? -1 : n;
  }

 private:
  static constexpr size_t kBlock = 1 << 20;
  void Drain() {
    if (!error_ && !buffer_.empty()) error_ = platform::WriteAll(fd_, buffer_);
    buffer_.clear();
  }
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace

namespace {

// Writes pages `from` to `to` of the report to `path` as a PDF on `layout`
// at `dpi`, through the replace routine's unnamed temporary as they are
// drawn; empty, or why it could not.
std::string WritePdfPages(TVXReport& report, const std::string& path, const QPageLayout& layout, int dpi,
                          int from, int to, const QString& title, const QString& creator) {
  std::string failure;
  int err = 0;
  try {
    report.Finish();
    platform::TReplaceOptions options;
    // A run that is ended half way leaves neither a part of the file nor a temporary.
    options.unnamedTemporary = true;
    err = platform::ReplaceFile(
        path,
        [&](int fd) {
          TFdOutput out(fd);
          out.open(QIODevice::WriteOnly);
          {
            QPdfWriter pdf(&out);
            pdf.setResolution(dpi);
            pdf.setTitle(title);
            pdf.setCreator(creator);
            pdf.setPageLayout(layout);
            QPainter painter;
            if (!painter.begin(&pdf)) {
              failure = "Cannot start the PDF document";
            } else {
              // Device pixels start at the printable area, inside the margins.
              const QPoint offset = layout.paintRectPixels(pdf.resolution()).topLeft() -
                                    layout.fullRectPixels(pdf.resolution()).topLeft();
              TQtPaintTarget target(painter, pdf);
              if (report.PageCount > 0) report.RenderRange(target, Metrics(pdf, offset), from, to);
              if (!painter.end()) failure = "Cannot finish the PDF document";
            }
          }
          const int rc = out.Finish();
          return !failure.empty() ? EIO : rc;
        },
        options);
  } catch (const EReportError& e) {
    return e.what();
  }
  if (!failure.empty()) return failure;
  if (err) return "Cannot write " + path + ": " + std::strerror(err);
  return {};
}

}  // namespace

std::string WriteReportPdf(TVXReport& report, const std::string& path) {
  const double w = std::min(report.PageWidth, report.PageHeight) / 100.0,
               h = std::max(report.PageWidth, report.PageHeight) / 100.0;
  return WritePdfPages(report, path,
                       QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Inch), QtOrientation(report),
                                   QMarginsF(0, 0, 0, 0)),
                       1200, 1, report.PageCount, QString::fromStdString(report.Title),
                       QStringLiteral("Quorva Compare"));
}

namespace {

// Lays a report out under the wait cursor and prints it; a layout that
// fails (its spool file) is shown and nothing is printed.
bool LayOutAndPrint(QWidget* owner, const std::function<void(TVXReport&)>& layOut) {
  TVXReport report;
  report.Measure = &MeasureReportText;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    layOut(report);
  } catch (const EReportError& e) {
    QApplication::restoreOverrideCursor();
    ShowError(e.what());
    return false;
  }
  QApplication::restoreOverrideCursor();
  return PrintReport(owner, report, true);
}

}  // namespace

bool PrintFolderReportTo(QWidget* owner, const TTreeCompare& tree,
                         const std::vector<std::string>& filters) {
  // Capturing by reference works because the layout runs inside this call, before the arguments go
  // out of scope.
  return LayOutAndPrint(owner, [&](TVXReport& report) {
    PrintFolderReport(report, tree, filters, platform::NowLocalFileTime(),
                      ConfigIni().ReadString("Directory Window", "ReportFont", "Arial;10"));
  });
}

bool PrintDifferencesReportTo(QWidget* owner, TTextComparison& cmp, const std::string& leftName,
                              const std::string& rightName, const DifferencesReportOptions& opt,
                              int maxWidth) {
  return LayOutAndPrint(owner, [&](TVXReport& report) {
    PrintDifferencesReport(report, cmp, leftName, rightName, opt, maxWidth);
  });
}

bool PrintMemo(QWidget* owner, const QStringList& lines, int fontPixels) {
  QPrinter printer(QPrinter::HighResolution);
  int from = 0, to = 0;
  if (!ExecutePrintDialog(owner, printer, 0, 0, from, to)) return false;
  QPainter p;
  if (!p.begin(&printer)) return false;
  const int X = printer.logicalDpiX(), Y = printer.logicalDpiY();
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  const int W = page.width(), H = page.height();
  // Centres a block of 7 by 10 inches. For a printable area of 9600 by 12600 pixels at 1200 dpi,
  // left is (9600 - 8400) / 2 = 600 and top is 300; a smaller sheet starts at 0.
  const int top = std::max(0, (H - 10 * Y) / 2), left = std::max(0, (W - 7 * X) / 2);
  const int ruleEnd = left + 7 * X;
  // The window font's pixels are taken as hundredths of an inch: 13 at 1200 dpi gives (1560 + 5) /
  // 10 = 156 for small and 195 for large.
  const int small = (Y * fontPixels / 10 + 5) / 10, large = small * 5 / 4;
  QFont font(QString::fromStdString(PrintableFontName("Arial")));
  bool firstPage = true;
  auto line = [&](int& y, const QString& text) {
    // A leading space marks a detail line and selects the small size. The line then moves y down
    // by a quarter more than its height: 195 advances by 243.
    const int h = text.startsWith(QLatin1Char(' ')) ? small : large;
    font.setPixelSize(std::max(1, h));
    p.setFont(font);
    p.drawText(QRect(left, y, W - left, h * 5 / 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               text);
    y += h * 5 / 4;
  };
  // Where the print system makes the copies itself, one pass is all.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  for (int copy = 0; copy < copies; ++copy) {
    // Starting below the page makes the first body line open a page with its header, so each copy
    // begins on a fresh sheet.
    int y = H + 1;
    for (qsizetype i = 4; i < lines.size(); ++i) {
      if (y > H) {
        if (!firstPage) printer.newPage();
        // Kept across copies: only the very first page is already open, and the later ones need
        // newPage.
        firstPage = false;
        y = top;
        for (qsizetype k = 0; k < 4 && k < lines.size(); ++k) line(y, lines[k]);
        p.drawLine(left, y, ruleEnd, y);
        y += 4;
      }
      line(y, lines[i]);
    }
  }
  return p.end();
}

}  // namespace qv::gui

namespace qv::gui {
namespace {

// Whether Qt takes `dir` as its runtime folder: the user's own, private.
bool SuitableRuntimeFolder(const char* dir) {
  struct stat st;
  return dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 07777) == 0700;
}

// Qt looks into its runtime folder while its application starts; without a
// usable XDG_RUNTIME_DIR it makes "runtime-USER" in the temporary folder,
// which would outlive a command that opens no window. For that start it is
// given a private folder instead, removed at once; the signals that end a
// run wait meanwhile, so that none can leave the folder behind.
class TPrivateRuntimeFolder {
 public:
  TPrivateRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (SuitableRuntimeFolder(given)) return;
    if (given) old_ = given, hadOld_ = true;
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
    blocked_ = ::sigprocmask(SIG_BLOCK, &stop, &saved_) == 0;
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva-runtime-XXXXXX";
    if (::mkdtemp(folder_.data())) setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    else folder_.clear();
  }
  ~TPrivateRuntimeFolder() {
    if (!folder_.empty()) {
      ::rmdir(folder_.c_str());
      if (hadOld_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
      else unsetenv("XDG_RUNTIME_DIR");
    }
    if (blocked_) ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
  TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

 private:
  std::string folder_, old_;
  bool hadOld_ = false, blocked_ = false;
  sigset_t saved_{};
};

}  // namespace
}  // namespace qv::gui

// The command line's PDF output: found by name when the program loads this
// library for --pdf, so the engine needs no Qt. Qt's offscreen platform is
// forced before the application starts: no display is needed.
extern "C" __attribute__((visibility("default"))) qv::TPdfWriter QuorvaPdfWriter() {
  if (!QGuiApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own notes (a missing runtime folder) are no message of the command's.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "quorva: %s\n", qPrintable(text));
    });
    static int argc = 1;
    static char name[] = "quorva";
    static char* argv[] = {name, nullptr};
    qv::gui::TPrivateRuntimeFolder runtime;
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
  }
  return [](qv::TVXReport& report, const std::string& path) {
    // Qt compresses each page through two fresh 16 MiB buffers: mapped and
    // unmapped for every page they cost more than the page's drawing. From
    // the heap, kept between pages, only the few pages' worth they use is
    // touched. The command ends with the file.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return qv::gui::WriteReportPdf(report, path);
  };
}

// The measure of report texts for the command line's PDF output; only after
// QuorvaPdfWriter has started the application.
extern "C" __attribute__((visibility("default"))) qv::TTextMeasure QuorvaTextMeasure() {
  return &qv::gui::MeasureReportText;
}
