// A prompt for tests: records every question and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/Prompt.h"

namespace qv::test {

struct PromptRecord {
  // "Message", "PathWarning", "CopyWarning", "DeleteConfirm", "DeleteWarning",
  // "RenameDialog".
  std::string dialog;
  MsgKind kind = MsgKind::Information;
  std::string text;
  MsgButtons buttons = MsgButtons::OK;
  Answer answer = Answer::None;
  // What the special dialogs showed: CopyWarning "target|date|source|date",
  // DeleteWarning the caption (text holds path + "|" + message),
  // DeleteConfirm "left=N right=M checked=LR" as pre-checked.
  std::string detail;
};

struct ScriptedAnswer {
  Answer answer = Answer::OK;
  // The text a dialog with an edit box returns; for DeleteConfirm the sides
  // left checked ("L", "R", "LR", "-" for none; empty keeps the pre-check).
  std::string text;
};

class TScriptedPrompt : public IPrompt {
 public:
  // Installs itself as the program-wide prompt for its lifetime.
  TScriptedPrompt();
  ~TScriptedPrompt() override;

  // Queues the next answer; chainable: prompt.Then(Answer::Yes).Then(Answer::No).
  TScriptedPrompt& Then(Answer a, std::string text = {}) {
    script_.push_back({a, std::move(text)});
    return *this;
  }

  const std::vector<PromptRecord>& Asked() const { return asked_; }
  std::vector<std::string> Texts() const;
  // Questions asked after the script ran out (each got its safe answer).
  int Unscripted() const { return unscripted_; }
  bool ScriptUsedUp() const { return script_.empty(); }

  // Progress window log: "show:<caption>", "item:<text>", "hide".
  const std::vector<std::string>& Progress() const { return progress_; }
  // Sets CancelRequested when the given number of progress items was shown.
  void CancelAfterItems(int n) { cancelAfter_ = n; }
  int ProcessMessagesCalls() const { return processCalls_; }
  std::function<void()> onProcessMessages;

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
  ScriptedAnswer Next(MsgButtons buttons);
  ScriptedAnswer Next(Answer safe);

  IPrompt* previous_ = nullptr;
  std::deque<ScriptedAnswer> script_;
  std::vector<PromptRecord> asked_;
  std::vector<std::string> progress_;
  int unscripted_ = 0;
  int cancelAfter_ = -1;
  int items_ = 0;
  int processCalls_ = 0;
};

}  // namespace qv::test
