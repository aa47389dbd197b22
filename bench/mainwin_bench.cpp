// Times the folder window's commands on a generated tree (Select All, Select
// Newer, Copy Right of every row, Delete of one side) beside `cp` and `rm` on
// the same files. Run with QT_QPA_PLATFORM=offscreen; argument: file count.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/core/Startup.h"
#include "fileops/core/FileOps.h"
#include "folders/core/TreeCompare.h"
#include "mainwin/gui/MainForm.h"
#include "shell/core/Prompt.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Says yes to everything, deletes the right side when asked, and lets the
// window's events through.
class TBenchPrompt : public qv::THeadlessPrompt {
 public:
  // All comes first because it can settle the remaining questions at once; when none of the three
  // is offered, the first button is taken. Offered Yes, No and All, it answers All. The message
  // must have at least one button, since front() needs an element.
  qv::Answer Show(const qv::Message& m) override {
    std::vector<qv::Answer> offered = qv::AnswersOf(m.buttons);
    for (qv::Answer a : {qv::Answer::All, qv::Answer::Yes, qv::Answer::OK})
      if (std::find(offered.begin(), offered.end(), a) != offered.end()) return a;
    return offered.front();
  }
  // Only the right side may go: it holds the copy just made, and its removal is what is set
  // against rm.
  qv::Answer DeleteConfirm(int, int, bool& deleteLeft, bool& deleteRight) override {
    deleteLeft = false;
    deleteRight = true;
    return qv::Answer::Yes;
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// Each folder gets 500 files: file 1234 becomes d2/f1234.txt. Creating a folder that is already
// there does nothing, so the call can stand in the loop.
void Generate(const fs::path& folder, int files) {
  for (int i = 0; i < files; ++i) {
    fs::path sub = folder / ("d" + std::to_string(i / 500));
    fs::create_directories(sub);
    std::ofstream(sub / ("f" + std::to_string(i) + ".txt")) << "contents of file " << i << "\n";
  }
}

// A failed command is reported on stderr and its time is still returned, so such a figure means
// nothing without the message.
double Run(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const fs::path root = fs::temp_directory_path() / "quorva-mainwin-bench";
  // The folder name is fixed, so what an interrupted run left behind has to go before new files
  // are made.
  fs::remove_all(root);
  fs::create_directories(root / "config");
  // This must come before InitializeApplication, so that the settings written next are used and
  // the user's own configuration stays out of the run.
  setenv("QUORVA_CONFIG_DIR", (root / "config").c_str(), 1);
  std::ofstream(root / "config" / "QUORVA32.INI")
      << "[Directory Window]\nAutoPick=0\nCutoff=0\nConfirmCopy=0\n";
  Generate(root / "left", files);
  fs::create_directories(root / "right");

  // The "/." copies what is in left, not left itself, so cp-copy has the same shape as the right
  // side will have. Both reference times are taken before the window exists.
  const double cpTime = Run("cp -r " + (root / "left").string() + "/. " + (root / "cp-copy").string());
  const double rmTime = Run("rm -rf " + (root / "cp-copy").string());

  TBenchPrompt prompt;
  // The prompt is in place before start-up and the window, so no question can wait for a person.
  qv::SetPrompt(&prompt);
  qv::InitializeApplication({(root / "left").string(), (root / "right").string()});
  qv::gui::TMainForm form;
  // Rows appear only while events are processed, so the loop below pumps them until the first row
  // is there; the expanding needs rows to work on.
  form.show();
  while (form.Model()->rowCount() == 0) QCoreApplication::processEvents();
  auto t0 = std::chrono::steady_clock::now();
  form.ExpandBtnClick();
  const double expandTime = Seconds(t0);
  const int rows = form.Model()->rowCount();

  // The three selection commands are timed as one figure. The last one selects every row again,
  // because Select Newer changes the selection and the copy below needs all rows.
  t0 = std::chrono::steady_clock::now();
  form.SelectAllClick();
  form.SelectNewerBtnClick();
  form.SelectAllClick();
  const double selectTime = Seconds(t0);

  // Without backups the copy does work comparable to that of cp.
  form.MakeBackups1->setChecked(false);
  t0 = std::chrono::steady_clock::now();
  form.CopyBtnClick(qv::TSide::Left);
  const double copyTime = Seconds(t0);

  // The selection is renewed before the clock starts, so the figure covers the delete alone.
  form.SelectAllClick();
  t0 = std::chrono::steady_clock::now();
  form.DeleteBtnClick();
  const double deleteTime = Seconds(t0);

  std::printf("files %d, rows %d\n", files, rows);
  std::printf("expand all            %.3f s\n", expandTime);
  std::printf("select all/newer/all  %.3f s\n", selectTime);
  // The ratio is the window's time over the tool's: 0.9 s against 0.3 s prints 3.0.
  std::printf("copy right            %.3f s  (cp -r %.3f s, ratio %.1f)\n", copyTime, cpTime,
              copyTime / cpTime);
  std::printf("delete right          %.3f s  (rm -rf %.3f s, ratio %.1f)\n", deleteTime, rmTime,
              deleteTime / rmTime);
  // The global comparison lets go of the two folders before they are removed, and the prompt is
  // unset before it leaves the stack.
  qv::TreeCompare.SetBases("", "");
  qv::SetPrompt(nullptr);
  fs::remove_all(root);
  return 0;
}
