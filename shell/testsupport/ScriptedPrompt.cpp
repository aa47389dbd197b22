#include "shell/testsupport/ScriptedPrompt.h"

namespace qv::test {

TScriptedPrompt::TScriptedPrompt() { previous_ = SetPrompt(this); }

TScriptedPrompt::~TScriptedPrompt() { SetPrompt(previous_); }

std::vector<std::string> TScriptedPrompt::Texts() const {
  std::vector<std::string> out;
  for (const auto& r : asked_) out.push_back(r.text);
  return out;
}

ScriptedAnswer TScriptedPrompt::Next(MsgButtons buttons) {
  if (script_.empty()) {
    ++unscripted_;
    return {SafeAnswer(buttons), {}};
  }
  ScriptedAnswer a = script_.front();
  script_.pop_front();
  return a;
}

Answer TScriptedPrompt::Show(const Message& m) {
  ScriptedAnswer a = Next(m.buttons);
  asked_.push_back({"Message", m.kind, m.text, m.buttons, a.answer});
  return a.answer;
}

bool TScriptedPrompt::PathWarning(const std::string& missing, std::string& path) {
  ScriptedAnswer a = Next(MsgButtons::OKCancel);
  asked_.push_back({"PathWarning", MsgKind::Warning, missing, MsgButtons::OKCancel, a.answer});
  if (a.answer != Answer::OK) return false;
  path = a.text;
  return true;
}

void TScriptedPrompt::ProgressShow(const std::string& caption) {
  progress_.push_back("show:" + caption);
}

void TScriptedPrompt::ProgressItem(const std::string& item) {
  progress_.push_back("item:" + item);
  if (++items_ == cancelAfter_) CancelRequested = true;
}

void TScriptedPrompt::ProgressHide() { progress_.push_back("hide"); }

void TScriptedPrompt::ProcessMessages() {
  ++processCalls_;
  if (onProcessMessages) onProcessMessages();
}

}  // namespace qv::test
