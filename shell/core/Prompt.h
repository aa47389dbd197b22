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

enum class Answer { None, OK, Cancel, Yes, No, All, Retry };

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
  std::string caption;             // empty: the application title
  Answer defaultButton = Answer::None;  // None: the first button
};

class IPrompt {
 public:
  virtual ~IPrompt() = default;

  virtual Answer Show(const Message& m) = 0;

  // "Path Not Found": the folder `missing` is not available; `path` holds the
  // suggestion on entry and the user's replacement on OK. Returns true on OK.
  virtual bool PathWarning(const std::string& missing, std::string& path) = 0;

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
Answer ShowMessage(MsgKind kind, const std::string& text,
                   MsgButtons buttons = MsgButtons::OK,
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
  void ProgressShow(const std::string&) override {}
  void ProgressItem(const std::string&) override {}
  void ProgressHide() override {}
  void ProcessMessages() override {}
};

}  // namespace qv
