// The one way engine code talks to the user: message boxes, the special
// dialogs of the file operations, the progress window and "let waiting
// messages be processed". The GUI installs a Qt implementation, the command
// line a headless one, tests a scripted one.
#pragma once

#include <string>
#include <vector>

namespace qv {

enum class MsgKind { Error, Warning, Confirmation, Information };

enum class MsgButtons {
  OK,
  OKCancel,
  YesNo,
  YesNoCancel,
  YesNoCancelAll,
  YesNoCancelRetry,
  YesCancel,
};

// All is also "Yes to All"; NoToAll is "No to All" of the copy warning.
enum class Answer { None, OK, Cancel, Yes, No, All, Retry, NoToAll };

const char* AnswerName(Answer a);
const char* KindName(MsgKind k);
// The answers a button set offers, in the order the buttons stand.
std::vector<Answer> AnswersOf(MsgButtons buttons);
// The answer that changes nothing: Cancel, else No, else OK.
Answer SafeAnswer(MsgButtons buttons);

struct Message {
  MsgKind kind = MsgKind::Information;
  std::string text;
  MsgButtons buttons = MsgButtons::OK;
  std::string caption;                  // empty: the application title
  Answer defaultButton = Answer::None;  // None: the first button
};

class IPrompt {
 public:
  virtual ~IPrompt() = default;

  virtual Answer Show(const Message& m) = 0;

  // "Path Not Found": the folder `missing` is not available; `path` holds the
  // suggestion on entry and the user's replacement on OK. Returns true on OK.
  virtual bool PathWarning(const std::string& missing, std::string& path) = 0;

  // The file operations' dialogs. Each default gives the answer that
  // changes nothing, so a prompt without them stays safe.

  // "Confirm Copy Operation": replace a newer target with an older source?
  // Dates are FormatFileTime texts. Answers Yes, All (Yes to All), No,
  // NoToAll or Cancel; No has the focus.
  virtual Answer CopyWarning(const std::string& targetPath, const std::string& targetDate,
                             const std::string& sourcePath, const std::string& sourceDate) {
    return Answer::Cancel;
  }
  // "Confirm File Deletion": the numbers of selected items with a left and a
  // right entry; deleteLeft/deleteRight come in pre-checked as the dialog
  // shows them and go out as the user left them. Answers Yes or No.
  virtual Answer DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) {
    return Answer::No;
  }
  // "Confirm Delete" with the given caption, the path and the message under
  // it. Answers Yes, All (Yes to All), No or Cancel; No has the focus.
  virtual Answer DeleteWarning(const std::string& caption, const std::string& path,
                               const std::string& message) {
    return Answer::Cancel;
  }
  // "Rename File": newName receives the typed name on OK. True on OK.
  virtual bool RenameDialog(const std::string& oldName, std::string& newName) { return false; }

  // The progress window ("Doing..."): shown modeless while a long operation
  // runs. Its Cancel sets CancelRequested.
  virtual void ProgressShow(const std::string& caption) = 0;
  virtual void ProgressItem(const std::string& item) = 0;
  virtual void ProgressHide() = 0;

  // Lets waiting window messages be processed, so a Cancel button works.
  virtual void ProcessMessages() = 0;
};

// The program-wide prompt. Never null: until one is installed, a headless
// prompt answers.
IPrompt& Prompt();
// Installs `p` (not owned) and returns the previous one; null restores the
// built-in headless prompt.
IPrompt* SetPrompt(IPrompt* p);

// Shorthands for the common boxes.
Answer ShowMessage(MsgKind kind, const std::string& text, MsgButtons buttons = MsgButtons::OK,
                   Answer defaultButton = Answer::None);
inline void ShowError(const std::string& text) { ShowMessage(MsgKind::Error, text); }
inline void ShowWarning(const std::string& text) { ShowMessage(MsgKind::Warning, text); }
inline void ShowInfo(const std::string& text) { ShowMessage(MsgKind::Information, text); }

// The shared stop flag of long operations; the progress window's Cancel sets it.
extern bool CancelRequested;

// Writes every prompt to a stream (standard error by default) and gives the
// answer that changes nothing.
class THeadlessPrompt : public IPrompt {
 public:
  Answer Show(const Message& m) override;
  bool PathWarning(const std::string& missing, std::string& path) override;
  Answer CopyWarning(const std::string& targetPath, const std::string& targetDate,
                     const std::string& sourcePath, const std::string& sourceDate) override;
  Answer DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) override;
  Answer DeleteWarning(const std::string& caption, const std::string& path,
                       const std::string& message) override;
  bool RenameDialog(const std::string& oldName, std::string& newName) override;
  void ProgressShow(const std::string&) override {}
  void ProgressItem(const std::string&) override {}
  void ProgressHide() override {}
  void ProcessMessages() override {}

  // The errors and warnings shown so far.
  int Problems() const { return problems_; }

 private:
  int problems_ = 0;
};

}  // namespace qv
