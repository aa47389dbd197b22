// Times the file viewer opening a generated pair (reading, aligning, building
// the display, painting the first page, then every page down to the end)
// beside the headless differences report and `diff` on the same files, and
// the window's own start (opening it on two empty files). The viewer's goal
// is at most three times the report plus that start.
//
//   viewer_bench [LINES] [--identical]
//                               default 1,000,000; run with QT_QPA_PLATFORM=offscreen;
//                               --identical: the right file is a copy of the left
//   viewer_bench --one-line MB  a JSON pair of one line of MB megabytes each that
//                               differ in a few values; the pages are PageDown and End,
//                               and the row's end scrolled into view
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/core/DifferencesReport.h"
#include "shell/gui/QtPrompt.h"
#include "viewer/gui/ViewerForm.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Generate(const std::string& left, const std::string& right, int lines, bool identical) {
  std::mt19937 rng(7);
  std::ofstream l(left), r(right);
  for (int i = 0; i < lines; ++i) {
    std::string line =
        "    value_" + std::to_string(i) + " = compute(" + std::to_string(rng() % 1000) + ");";
    l << line << "\n";
    if (identical) {
      r << line << "\n";
      continue;
    }
    switch (rng() % 100) {
      case 0: r << line << " // changed\n"; break;  // a differing line
      case 1: break;                                // a line left out
      case 2:
        r << line << "\n"
          << "    inserted();\n";
        break;  // a line put in
      default: r << line << "\n";
    }
  }
}

// One line of JSON objects, `bytes` long; the right side has other values
// in three of them (a quarter, half and three quarters in).
void GenerateOneLine(const std::string& left, const std::string& right, size_t bytes) {
  std::string l = "{\"items\":[", r = l;
  for (int i = 0; l.size() < bytes; ++i) {
    const std::string item = "{\"id\":" + std::to_string(i) + ",\"name\":\"item" + std::to_string(i) +
                             "\",\"tags\":[\"a\",\"b\"],\"value\":" + std::to_string(i * 7 % 1000) +
                             "},";
    l += item;
    const size_t at = l.size();
    r += at > bytes / 4 && at <= bytes / 4 + item.size()
             ? "{\"id\":" + std::to_string(i) + ",\"changed\":1},"
         : at > bytes / 2 && at <= bytes / 2 + item.size()         ? item + "{\"inserted\":true},"
         : at > 3 * bytes / 4 && at <= 3 * bytes / 4 + item.size() ? std::string()
                                                                   : item;
  }
  l += "{}]}";
  r += "{}]}";
  std::ofstream(left) << l;
  std::ofstream(right) << r;
}

// Counts the paint events of the progress windows (every window but the
// viewer), to show they are kept painted while the viewer works.
struct TPaintCounter : QObject {
  QWidget* viewer = nullptr;
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType() && viewer &&
        static_cast<QWidget*>(o)->window() != viewer)
      ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qv::gui::TQtPrompt prompt;
  qv::SetPrompt(&prompt);
  const bool oneLine = argc > 2 && std::string(argv[1]) == "--one-line";
  const int lines = oneLine ? 1 : argc > 1 ? std::atoi(argv[1]) : 1000000;
  const bool identical = argc > 2 && std::string(argv[2]) == "--identical";
  const std::string left = "/tmp/quorva-viewer-bench-left.txt",
                    right = "/tmp/quorva-viewer-bench-right.txt";
  if (oneLine) GenerateOneLine(left, right, static_cast<size_t>(std::atof(argv[2]) * 1e6));
  else Generate(left, right, lines, identical);

  auto t0 = std::chrono::steady_clock::now();
  std::string cmd = "diff " + left + " " + right + " > /dev/null";
  if (std::system(cmd.c_str()) < 0) return 2;
  const double diffTime = Seconds(t0);

  // The headless report reads, aligns and formats the same pair.
  t0 = std::chrono::steady_clock::now();
  {
    qv::DifferencesReportOptions opt;
    opt.maxRows = 0;
    std::ostringstream out;
    qv::RunDifferencesReport(left, right, qv::TRulesObject(), opt, out);
  }
  const double reportTime = Seconds(t0);

  // The window's start: the same window on two empty files.
  const std::string empty = "/tmp/quorva-viewer-bench-empty.txt";
  std::ofstream(empty).close();
  double startTime = 0;
  {
    t0 = std::chrono::steady_clock::now();
    qv::gui::TViewerForm blank;
    blank.FileName[qv::TSide::Left] = blank.FileName[qv::TSide::Right] = empty;
    blank.resize(1000, 700);
    blank.show();
    QCoreApplication::sendPostedEvents(&blank);
    QApplication::processEvents();  // the list lays out its rows
    blank.ListBox->viewport()->repaint();
    startTime = Seconds(t0);
    blank.hide();
  }

  t0 = std::chrono::steady_clock::now();
  qv::gui::TViewerForm viewer;
  TPaintCounter counter;
  counter.viewer = &viewer;
  app.installEventFilter(&counter);
  viewer.FileName[qv::TSide::Left] = left;
  viewer.FileName[qv::TSide::Right] = right;
  viewer.resize(1000, 700);
  viewer.show();
  QCoreApplication::sendPostedEvents(&viewer);
  QApplication::processEvents();
  viewer.ListBox->viewport()->repaint();
  const double openTime = Seconds(t0);
  app.removeEventFilter(&counter);

  if (oneLine) {
    // Each key, and the rows it shows painted, timed alone.
    viewer.SetCurrentItem(0, true);
    std::vector<double> keys;
    auto press = [&](int key) {
      const auto k0 = std::chrono::steady_clock::now();
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(viewer.ListBox, &down);
      viewer.ListBox->viewport()->repaint();
      keys.push_back(Seconds(k0) * 1000);
    };
    for (int i = 0; i < 8; ++i) press(Qt::Key_PageDown);
    press(Qt::Key_End);
    press(Qt::Key_Home);
    // The end of the rows' lines scrolled into view.
    const auto k0 = std::chrono::steady_clock::now();
    viewer.ScrollRight(viewer.MaxWidth);
    viewer.ListBox->viewport()->repaint();
    keys.push_back(Seconds(k0) * 1000);
    press(Qt::Key_PageDown);
    std::printf("%d rows of %.1f MB lines\n", viewer.Comparison().RowCount(),
                static_cast<double>(QFileInfo(QString::fromStdString(left)).size()) / 1e6);
    std::printf("diff:                     %.3f s\n", diffTime);
    std::printf("headless report:          %.3f s\n", reportTime);
    std::printf("window start (empty pair): %.3f s\n", startTime);
    std::printf("viewer open + first page: %.3f s (%.2fx report; goal 3: %s)\n", openTime,
                openTime / reportTime, openTime <= 3 * reportTime + startTime ? "met" : "missed");
    std::printf("keys (8 PageDown, End, Home, scrolled to the end, PageDown), ms:");
    for (double k : keys) std::printf(" %.1f", k);
    std::printf("\nslowest key: %.1f ms (goal 20: %s)\n", *std::max_element(keys.begin(), keys.end()),
                *std::max_element(keys.begin(), keys.end()) <= 20 ? "met" : "missed");
    qv::SetPrompt(nullptr);
    return 0;
  }

  t0 = std::chrono::steady_clock::now();
  QScrollBar* bar = viewer.ListBox->verticalScrollBar();
  const int page = std::max(1, bar->pageStep());
  // At most 2000 pages, spread over the whole pair.
  const int step = std::max(page, bar->maximum() / 2000);
  int pages = 0;
  for (int v = 0; v <= bar->maximum(); v += step, ++pages) {
    bar->setValue(v);
    viewer.ListBox->viewport()->repaint();
  }
  const double pagingTime = Seconds(t0);

  std::printf("%d lines, %d rows, %d sections\n", lines, viewer.Comparison().RowCount(),
              viewer.SectionCount());
  std::printf("diff:                     %.3f s\n", diffTime);
  std::printf("headless report:          %.3f s\n", reportTime);
  std::printf("window start (empty pair): %.3f s\n", startTime);
  std::printf(
      "viewer open + first page: %.3f s (%.2fx report; (open - start) / report %.2f; goal 3: %s)\n",
      openTime, openTime / reportTime, (openTime - startTime) / reportTime,
      openTime <= 3 * reportTime + startTime ? "met" : "missed");
  std::printf("progress windows painted %d times while it opened\n", counter.paints);
  std::printf("viewer %d pages:          %.3f s (%.2f ms a page)\n", pages, pagingTime,
              pages ? pagingTime * 1000 / pages : 0.0);
  viewer.Comparison().SetRowEdit(0, qv::leNone);
  qv::SetPrompt(nullptr);
  return 0;
}
