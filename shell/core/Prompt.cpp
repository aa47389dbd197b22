/*
 * Sends the engine's questions to the installed prompt, or to a built-in headless one while none
 * is installed. ShowMessage packs its arguments into a Message and hands it to whichever prompt is
 * current at that moment. The headless prompt waits for no input: it reports on standard error and
 * gives a refusing or neutral answer, so unattended runs go on without agreeing to a change.
 */
#include "shell/core/Prompt.h"

#include <cstdio>

namespace qv {

bool CancelRequested = false;

namespace {
THeadlessPrompt g_headless;
// Null means g_headless answers. The pointer is not owned, so an installed prompt must outlive its
// installation.
IPrompt* g_prompt = nullptr;
}  // namespace

const char* AnswerName(Answer a) {
  switch (a) {
    case Answer::None: return "None";
    case Answer::OK: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::All: return "All";
    case Answer::Retry: return "Retry";
    case Answer::NoToAll: return "NoToAll";
  }
  return "?";
}

const char* KindName(MsgKind k) {
  switch (k) {
    case MsgKind::Error: return "Error";
    case MsgKind::Warning: return "Warning";
    case MsgKind::Confirmation: return "Confirmation";
    case MsgKind::Information: return "Information";
  }
  return "?";
}

std::vector<Answer> AnswersOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OK: return {Answer::OK};
    case MsgButtons::OKCancel: return {Answer::OK, Answer::Cancel};
    case MsgButtons::YesNo: return {Answer::Yes, Answer::No};
    case MsgButtons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case MsgButtons::YesNoCancelAll: return {Answer::Yes, Answer::No, Answer::Cancel, Answer::All};
    case MsgButtons::YesNoCancelRetry: return {Answer::Yes, Answer::No, Answer::Cancel, Answer::Retry};
    case MsgButtons::YesCancel: return {Answer::Yes, Answer::Cancel};
  }
  return {Answer::OK};
}

// Cancel returns at once, while No is only remembered because Cancel may follow it. YesNoCancel
// passes Yes, notes No, then returns Cancel; YesNo ends with No.
Answer SafeAnswer(MsgButtons buttons) {
  Answer fallback = Answer::OK;
  for (Answer a : AnswersOf(buttons)) {
    if (a == Answer::Cancel) return a;
    if (a == Answer::No) fallback = a;
  }
  return fallback;
}

IPrompt& Prompt() { return g_prompt ? *g_prompt : g_headless; }

// The result may be null, and passing that null back later restores the headless prompt.
IPrompt* SetPrompt(IPrompt* p) {
  IPrompt* old = g_prompt;
  g_prompt = p;
  return old;
}

Answer ShowMessage(MsgKind kind, const std::string& text, MsgButtons buttons, Answer defaultButton) {
  Message m;
  m.kind = kind;
  m.text = text;
  m.buttons = buttons;
  m.defaultButton = defaultButton;
  return Prompt().Show(m);
}

Answer THeadlessPrompt::Show(const Message& m) {
  std::string text = m.text;
  // Carriage returns would send a terminal back to the start of the line and overwrite text, so
  // they become line feeds in a copy.
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "quorva: %s: %s\n", KindName(m.kind), text.c_str());
  // Confirmations and information do not count, nor do the file dialogs below.
  if (m.kind == MsgKind::Error || m.kind == MsgKind::Warning) ++problems_;
  return SafeAnswer(m.buttons);
}

// The suggested path stays as it came in; false tells the caller there is no replacement.
bool THeadlessPrompt::PathWarning(const std::string& missing, std::string&) {
  std::fprintf(stderr, "quorva: Path Not Found: %s\n", missing.c_str());
  return false;
}

Answer THeadlessPrompt::CopyWarning(const std::string& targetPath, const std::string&,
                                    const std::string& sourcePath, const std::string&) {
  std::fprintf(stderr, "quorva: Confirm Copy Operation: %s with the older %s\n", targetPath.c_str(),
               sourcePath.c_str());
  return Answer::Cancel;
}

Answer THeadlessPrompt::DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft,
                                      bool& deleteRight) {
  std::fprintf(stderr, "quorva: Confirm File Deletion: %d left, %d right\n", leftCount, rightCount);
  // The flags may arrive pre-checked, so both are cleared to agree with the answer No.
  deleteLeft = deleteRight = false;
  return Answer::No;
}

Answer THeadlessPrompt::DeleteWarning(const std::string& caption, const std::string& path,
                                      const std::string& message) {
  std::string text = message;
  for (char& c : text)
    if (c == '\r') c = ' ';
  std::fprintf(stderr, "quorva: %s: %s %s\n", caption.c_str(), path.c_str(), text.c_str());
  return Answer::Cancel;
}

bool THeadlessPrompt::RenameDialog(const std::string&, std::string&) { return false; }

}  // namespace qv
