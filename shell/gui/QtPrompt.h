// The prompt interface shown as Qt message boxes and dialogs.
#pragma once

#include <QDialog>

#include "shell/core/Prompt.h"

class QLabel;
class QLineEdit;

namespace qv::gui {

class TDeleteConfirm;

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
  TShowProgress* progress_ = nullptr;
  TDeleteConfirm* deleteConfirm_ = nullptr;  // made at first use, then reused
};

// Qt text from the engine's bytes: UTF-8 where valid; a "\r" ends a line.
QString FromEngine(const std::string& s);
std::string ToEngine(const QString& s);

}  // namespace qv::gui
