// Times the file viewer opening a generated pair (reading, aligning, building
// the display, painting the first page, then every page down to the end)
// beside `diff` on the same files. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "shell/gui/QtPrompt.h"
#include "viewer/gui/ViewerForm.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Generate(const std::string& left, const std::string& right, int lines) {
  std::mt19937 rng(7);
  std::ofstream l(left), r(right);
  for (int i = 0; i < lines; ++i) {
    std::string line = "    value_" + std::to_string(i) + " = compute(" + std::to_string(rng() % 1000) + ");";
    l << line << "\n";
    switch (rng() % 100) {
      case 0: r << line << " // changed\n"; break;           // a differing line
      case 1: break;                                         // a line left out
      case 2: r << line << "\n" << "    inserted();\n"; break;  // a line put in
      default: r << line << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qv::gui::TQtPrompt prompt;
  qv::SetPrompt(&prompt);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 30000;
  const std::string left = "/tmp/quorva-viewer-bench-left.txt", right = "/tmp/quorva-viewer-bench-right.txt";
  Generate(left, right, lines);

  auto t0 = std::chrono::steady_clock::now();
  std::string cmd = "diff " + left + " " + right + " > /dev/null";
  if (std::system(cmd.c_str()) < 0) return 2;
  const double diffTime = Seconds(t0);

  qv::gui::TViewerForm viewer;
  viewer.Comparison().MaxRows = 0;
  viewer.FileName[qv::TSide::Left] = left;
  viewer.FileName[qv::TSide::Right] = right;
  viewer.resize(1000, 700);
  t0 = std::chrono::steady_clock::now();
  viewer.show();
  viewer.ListBox->viewport()->repaint();
  const double openTime = Seconds(t0);

  t0 = std::chrono::steady_clock::now();
  QScrollBar* bar = viewer.ListBox->verticalScrollBar();
  const int page = std::max(1, bar->pageStep());
  for (int v = 0; v <= bar->maximum(); v += page) {
    bar->setValue(v);
    viewer.ListBox->viewport()->repaint();
  }
  const double pagingTime = Seconds(t0);

  std::printf("%d lines, %d rows, %d sections\n", lines, viewer.Comparison().RowCount(), viewer.SectionCount());
  std::printf("diff:                     %.3f s\n", diffTime);
  std::printf("viewer open + first page: %.3f s (%.1fx diff)\n", openTime, openTime / diffTime);
  std::printf("viewer every page:        %.3f s\n", pagingTime);
  viewer.Comparison().SetRowEdit(0, qv::leNone);
  qv::SetPrompt(nullptr);
  return 0;
}
