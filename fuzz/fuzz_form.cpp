// The form file reader and writer. Bytes that read as a binary form give a
// text that writes back to exactly those bytes; a text that writes as a
// form gives a binary that reads back and writes the same binary again.
// Nothing else may happen to any input but a clean refusal.
#include <cstdint>
#include <string>

#include "form/core/FormStream.h"
#include "fuzz/FuzzSupport.h"

using namespace qv;
using qv::fuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool asText = data[0] & 1;
  TFormFraming framing;
  framing.ResourceHeader = data[0] & 2;
  framing.NameFromClass = data[0] & 4;
  framing.ResourceName = "NAME";
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text, binary, again;
  TFormError error;
  if (!asText) {
    if (!FormToText(input, text, framing, error)) {
      if (error.What.empty() || error.Where > input.size()) Broken("a refusal without its offset");
      return 0;
    }
    if (!FormFromText(text, framing, binary, error)) Broken("the text of a form does not write", text);
    if (binary != input) Broken("a form came back different", text);
    return 0;
  }
  if (!FormFromText(input, framing, binary, error)) {
    if (error.What.empty() || error.Where == 0) Broken("a refusal without its line");
    return 0;
  }
  TFormFraming read;
  if (!FormToText(binary, text, read, error)) Broken("a written form does not read", error.What);
  if (!FormFromText(text, read, again, error)) Broken("the text of a written form does not write", text);
  if (again != binary) Broken("a written form changed on its way round", text);
  return 0;
}
