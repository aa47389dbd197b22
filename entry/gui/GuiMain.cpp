// The windowed program: Qt application, prompt and its dialogs, start-up and
// the first form. It stands above every window, so the folders below it need
// not know one another's dialogs.
#include <QApplication>
#include <QMessageBox>

#include "cli/core/Startup.h"
#include "fileops/gui/FileOpsDialogs.h"
#include "mainwin/gui/MainForm.h"
#include "merge/gui/MergeForm.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/gui/CompareFilesOnly.h"
#include "shell/gui/QtPrompt.h"
#include "shell/gui/QuorvaApplication.h"
#include "toolbar/gui/ButtonGlyphs.h"

extern "C" __attribute__((visibility("default"))) int QuorvaGuiMain(int argc, char** argv) {
  qv::gui::TQuorvaApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorva Compare"));
  QApplication::setWindowIcon(qv::gui::ButtonGlyph(QStringLiteral("SessionBtn")));
  qv::gui::InstallFileOpsDialogs();
  qv::gui::TQtPrompt prompt;
  qv::SetPrompt(&prompt);

  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    qv::InitializeApplication(args);
  } catch (const qv::EIniFileError& e) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    return 2;
  }

  int code = 0;
  if (!qv::StartError.empty()) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(qv::StartError));
    code = 2;
  } else if (qv::StartMode == qv::kStartMerge) {
    // LOCAL BASE REMOTE: the exit code tells git whether the saved result
    // still holds conflicts.
    std::string output;
    qv::OptionValue(qv::CommandOptions, "mergeoutput", output);
    qv::gui::TMergeForm form;
    if (form.Open(qv::FirstParam, qv::SecondParam, qv::ThirdParam, output)) form.exec();
    code = form.ExitCode();
  } else if (qv::StartMode == qv::kStartFiles) {
    qv::gui::TCompareFilesOnly form;
    form.exec();
  } else {
    qv::gui::TMainForm form;
    form.show();
    code = app.exec();
  }
  qv::SetPrompt(nullptr);
  return code;
}
