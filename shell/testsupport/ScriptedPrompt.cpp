/*
 * Stands in for the user in tests: each question takes the next answer from a queue, is logged
 * with that answer, and returns it to the code under test. When the queue is empty, a cautious
 * default is used and counted, so a test neither blocks nor misses an unexpected question. The
 * object registers itself on construction and puts the earlier prompt back on destruction, so
 * nested instances must end in reverse order. Progress calls only append to a log and may raise
 * the cancel flag.
 */
#include "shell/testsupport/ScriptedPrompt.h"

namespace qv::test {

TScriptedPrompt::TScriptedPrompt() { previous_ = SetPrompt(this); }

TScriptedPrompt::~TScriptedPrompt() { SetPrompt(previous_); }

std::vector<std::string> TScriptedPrompt::Texts() const {
  std::vector<std::string> out;
  for (const auto& r : asked_) out.push_back(r.text);
  return out;
}

ScriptedAnswer TScriptedPrompt::Next(MsgButtons buttons) { return Next(SafeAnswer(buttons)); }

// The fallback carries an empty text, so an unscripted DeleteConfirm leaves the caller's check
// marks alone.
ScriptedAnswer TScriptedPrompt::Next(Answer safe) {
  if (script_.empty()) {
    ++unscripted_;
    return {safe, {}};
  }
  ScriptedAnswer a = script_.front();
  script_.pop_front();
  return a;
}

Answer TScriptedPrompt::Show(const Message& m) {
  ScriptedAnswer a = Next(m.buttons);
  asked_.push_back({"Message", m.kind, m.text, m.buttons, a.answer, {}});
  return a.answer;
}

bool TScriptedPrompt::PathWarning(const std::string& missing, std::string& path) {
  ScriptedAnswer a = Next(MsgButtons::OKCancel);
  // Logged before the answer is looked at, so a cancelled question is recorded too; path is
  // written only on OK.
  asked_.push_back({"PathWarning", MsgKind::Warning, missing, MsgButtons::OKCancel, a.answer, {}});
  if (a.answer != Answer::OK) return false;
  path = a.text;
  return true;
}

Answer TScriptedPrompt::CopyWarning(const std::string& targetPath, const std::string& targetDate,
                                    const std::string& sourcePath, const std::string& sourceDate) {
  ScriptedAnswer a = Next(Answer::Cancel);
  asked_.push_back({"CopyWarning", MsgKind::Warning,
                    "Are you sure you want to replace:", MsgButtons::YesNoCancelAll, a.answer,
                    targetPath + "|" + targetDate + "|" + sourcePath + "|" + sourceDate});
  return a.answer;
}

Answer TScriptedPrompt::DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft,
                                      bool& deleteRight) {
  ScriptedAnswer a = Next(Answer::No);
  // Taken before the script changes the flags, so the log shows what the caller had pre-checked.
  std::string checked = std::string(deleteLeft ? "L" : "") + (deleteRight ? "R" : "");
  asked_.push_back({"DeleteConfirm", MsgKind::Confirmation, "Confirm File Deletion", MsgButtons::YesNo,
                    a.answer,
                    "left=" + std::to_string(leftCount) + " right=" + std::to_string(rightCount) +
                        " checked=" + checked});
  if (!a.text.empty()) {
    // Each side is checked exactly when its letter occurs: "L" gives left only, and "-" contains
    // neither letter, so both are cleared.
    deleteLeft = a.text.find('L') != std::string::npos;
    deleteRight = a.text.find('R') != std::string::npos;
  }
  return a.answer;
}

Answer TScriptedPrompt::DeleteWarning(const std::string& caption, const std::string& path,
                                      const std::string& message) {
  ScriptedAnswer a = Next(Answer::Cancel);
  asked_.push_back({"DeleteWarning", MsgKind::Warning, path + "|" + message, MsgButtons::YesNoCancelAll,
                    a.answer, caption});
  return a.answer;
}

bool TScriptedPrompt::RenameDialog(const std::string& oldName, std::string& newName) {
  ScriptedAnswer a = Next(Answer::Cancel);
  asked_.push_back({"RenameDialog", MsgKind::Information, oldName, MsgButtons::OKCancel, a.answer, {}});
  if (a.answer != Answer::OK) return false;
  newName = a.text;
  return true;
}

void TScriptedPrompt::ProgressShow(const std::string& caption) {
  progress_.push_back("show:" + caption);
}

void TScriptedPrompt::ProgressItem(const std::string& item) {
  progress_.push_back("item:" + item);
  // Equality makes this fire once, at the n-th item; the default of -1 is never reached because
  // the count goes up from 0.
  if (++items_ == cancelAfter_) CancelRequested = true;
}

void TScriptedPrompt::ProgressHide() { progress_.push_back("hide"); }

void TScriptedPrompt::ProcessMessages() {
  ++processCalls_;
  if (onProcessMessages) onProcessMessages();
}

}  // namespace qv::test
