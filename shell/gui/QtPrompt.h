// The prompt interface shown as Qt message boxes and dialogs.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "shell/core/Prompt.h"

class QLabel;
class QLineEdit;

namespace qv::gui {

// "Path Not Found": a missing base folder and the folder to use instead.
class TPathWarning : public QDialog {
  Q_OBJECT
 public:
  TPathWarning(const QString& missing, const QString& suggestion, QWidget* parent = nullptr);
  QString NewPath() const;

  QLabel* OldPath;
  QLineEdit* NewPathEdit;

 private slots:
  void BrowseBtnClick();
};

// The "Doing..." window of long operations.
class TShowProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TShowProgress(QWidget* parent = nullptr);
  void ShowItem(const QString& item);

  QLabel* DisplayLabel;

 protected:
  void reject() override;  // Escape and Cancel ask the operation to stop
};

// The file operations' own dialogs. They live in a folder above this one, so
// the GUI's entry hands in a maker of them (SetFileOpsDialogs); each prompt
// makes its set at its first such question and keeps it for its life.
class IFileOpsDialogs {
 public:
  virtual ~IFileOpsDialogs() = default;
  virtual Answer CopyWarning(const QString& target, const QString& targetDate, const QString& source,
                             const QString& sourceDate) = 0;
  virtual Answer DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) = 0;
  virtual Answer DeleteWarning(const QString& caption, const QString& path, const QString& message) = 0;
  // False on Cancel; else `newName` is what the user left in the edit.
  virtual bool Rename(const QString& oldName, QString& newName) = 0;
};
using TFileOpsDialogsMaker = std::function<std::unique_ptr<IFileOpsDialogs>()>;
// Without a maker, the file operations' questions are answered as on the
// command line (the answer that changes nothing).
void SetFileOpsDialogs(TFileOpsDialogsMaker maker);

class TQtPrompt : public IPrompt {
 public:
  TQtPrompt();
  ~TQtPrompt() override;

  Answer Show(const Message& m) override;
  bool PathWarning(const std::string& missing, std::string& path) override;
  Answer CopyWarning(const std::string& targetPath, const std::string& targetDate,
                     const std::string& sourcePath, const std::string& sourceDate) override;
  Answer DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) override;
  Answer DeleteWarning(const std::string& caption, const std::string& path,
                       const std::string& message) override;
  bool RenameDialog(const std::string& oldName, std::string& newName) override;
  void ProgressShow(const std::string& caption) override;
  void ProgressItem(const std::string& item) override;
  void ProgressHide() override;
  void ProcessMessages() override;

 private:
  // The file operations' dialogs, or null when none are installed.
  IFileOpsDialogs* FileOpsDialogs();

  TShowProgress* progress_ = nullptr;
  std::unique_ptr<IFileOpsDialogs> fileOps_;  // made at first use, then reused
  bool fileOpsAsked_ = false;
};

// Qt text from the engine's bytes: UTF-8 where valid; a "\r" ends a line.
QString FromEngine(const std::string& s);
std::string ToEngine(const QString& s);

}  // namespace qv::gui
