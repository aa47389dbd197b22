// Form files: the window designs of old desktop projects, kept either as
// text or as a binary object stream. The viewer shows, compares and saves the
// binary ones as their text. The format notes are at the top of FormStream.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// How a binary form file wraps its object stream: bare ("TPF0" first), or
// behind the header of a 16-bit resource file, kept so that a save writes
// the same wrapping.
struct TFormFraming {
  bool ResourceHeader = false;
  std::string ResourceName;    // without its terminating zero
  bool NameFromClass = false;  // it was the root's class name in capitals
  uint16_t MemoryFlags = 0x1030;
};

// Where and why a conversion stopped: a byte offset for a binary stream, a
// 1-based line for a text.
struct TFormError {
  size_t Where = 0;
  std::string What;
};

// Objects, lists and collections nest at most this deep; deeper input is
// refused, so neither direction recurses without bound.
inline constexpr int kMaxFormNesting = 100;

// The name ends in ".dfm" or ".~df" (the backup of one), any letter case.
bool IsFormFileName(std::string_view path);
// The bytes start as a binary form does (the signature, or the resource
// header before it). Anything else, a text form among it, is shown as it is.
bool LooksLikeBinaryForm(std::string_view bytes);

// The text of a whole binary form. False, with the offset of the fault, when
// any part of it cannot be read or has no text that converts back to the
// same bytes; `text` then holds nothing useful.
bool FormToText(std::string_view binary, std::string& text, TFormFraming& framing, TFormError& error);
// The binary form of a text, wrapped as `framing` says. False, with the
// line of the fault, when the text is not a form.
bool FormFromText(std::string_view text, const TFormFraming& framing, std::string& binary,
                  TFormError& error);

// Loading a side: when `path` names a form file and `data` holds a binary
// form, `data` becomes its text and the framing is answered. A binary form
// that cannot be read whole stays as its bytes, and `warning` says so,
// naming the file and the offset.
std::optional<TFormFraming> FormBytesToText(const std::string& path, std::string& data,
                                            std::string& warning);

}  // namespace qv
