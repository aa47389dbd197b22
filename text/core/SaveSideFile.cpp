/*
 * Writes one side of a comparison to a file through the platform's replace routines, streamed as
 * it is or first converted to a binary form or another encoding. Streaming writes into the
 * descriptor the routine hands out, while the converting functions pass it finished bytes. Zero
 * means success; other results come from the writer, from errno or from a refused conversion.
 */
#include "text/core/SaveSideFile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"
#include "platform/ReplaceFile.h"
#include "text/core/SideWriter.h"

namespace qv {

int ReplaceWithStream(const std::string& path, const std::function<int(TFileStream&)>& write,
                      const platform::TReplaceOptions& options) {
  int code = 0;
  const int err = platform::ReplaceFile(
      path,
      [&](int fd) {
        TFileStream out;  // closes its own copy; the routine syncs and closes fd
        out.Attach(::dup(fd));
        code = write(out);
        // The routine reports errno values, so EIO merely makes it fail; the writer's own code
        // waits in `code` and is returned in its place below.
        return code != 0 ? EIO : 0;
      },
      options);
  if (code != 0) return code;
  return err == 0 ? 0 : platform::DosCodeFromErrno(err, err == ENOENT || err == ENOTDIR);
}

int SaveSide(TTextComparison& cmp, TSide side, const std::string& path,
             const platform::TReplaceOptions& options) {
  return ReplaceWithStream(
      path, [&](TFileStream& out) { return SaveSide(cmp, side, out); }, options);
}

int SaveFormSide(TTextComparison& cmp, TSide side, const std::string& path, const TFormFraming& framing,
                 std::string& refusal, const platform::TReplaceOptions& options) {
  // Cleared first, so that a read or write failure leaves no old message: text here goes with
  // kFormTextRefused alone.
  refusal.clear();
  TMemoryStream text;
  if (int code = SaveSide(cmp, side, text)) return code;
  std::string binary;
  TFormError error;
  if (!FormFromText(text.Data, framing, binary, error)) {
    refusal = path + " was not saved: line " + std::to_string(error.Where) +
              " of its text does not convert back to a binary form: " + error.What + ".";
    return kFormTextRefused;
  }
  const int err = platform::ReplaceFileContents(path, binary, options);
  return err == 0 ? 0 : platform::DosCodeFromErrno(err, err == ENOENT || err == ENOTDIR);
}

int SaveEncodedSide(TTextComparison& cmp, TSide side, const std::string& path, TTextEncoding encoding,
                    std::string& refusal, const platform::TReplaceOptions& options) {
  refusal.clear();
  // The whole side is gathered and encoded in memory, so a refusal returns before the replacement
  // of `path` begins.
  TMemoryStream text;
  if (int code = SaveSide(cmp, side, text)) return code;
  std::string encoded;
  if (!EncodeText(encoding, text.Data, encoded)) {
    refusal = path + " was not saved: its text holds characters (or bytes that are not UTF-8) that " +
              EncodingName(encoding) + " cannot hold.";
    return kFormTextRefused;
  }
  const int err = platform::ReplaceFileContents(path, encoded, options);
  return err == 0 ? 0 : platform::DosCodeFromErrno(err, err == ENOENT || err == ENOTDIR);
}

}  // namespace qv
