// Snapshot files read back as a comparison side: any bytes are either
// refused with an offset inside the file, or read into records (and the
// files' digests, when there are any) that write back as the very same
// bytes, with plain names in listing order.
#include <cstdint>
#include <string>
#include <vector>

#include "folders/core/Snapshot.h"
#include "folders/core/SnapshotSide.h"
#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"

namespace {

using namespace qv;
using qv::fuzz::Broken;

// Appends the low bytes of v, lowest first: 0x0102 in 2 bytes becomes 02 01.
void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto image = TSnapshotImage::Parse(bytes, "f", error);
  if (!image) {
    const size_t at = error.rfind(" at offset ");
    if (error.rfind("f: ", 0) != 0 || at == std::string::npos)
      Broken("a refusal without file and offset", error);
    // 11 is the length of " at offset ". An offset equal to the size passes, as for input that
    // ends too early.
    if (std::stoull(error.substr(at + 11)) > size) Broken("an offset past the end", error);
    return 0;
  }
  if (!error.empty()) Broken("an error with a snapshot read", error);
  std::string out;
  // Indexes of the folders still open, innermost last.
  std::vector<uint32_t> open;
  for (uint32_t i = 0; i < image->Count(); ++i) {
    // Records lie flat, each folder before its contents, and end is the index just past them. With
    // folder 0 ending at 4 and folder 1 at 3, reaching record 3 closes folder 1 and leaves 0 open.
    while (!open.empty() && image->Record(open.back()).end <= i) {
      out += '\3';
      open.pop_back();
    }
    // Record 0 must enclose all the others, so the stack may not run empty before the last one.
    if (i > 0 && open.empty()) Broken("a second tree read after the first");
    const TSnapshotImage::TRecord& r = image->Record(i);
    if (r.end <= i || r.end > image->Count()) Broken("a record's end out of range");
    if (!open.empty() && r.end > image->Record(open.back()).end) Broken("a record past its folder");
    const std::string_view name = image->Name(i);
    // The root, record 0, is exempt from the plain name rule.
    if (i > 0 &&
        (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos))
      Broken("a name that is not plain", std::string(name));
    out += r.isFolder ? '\1' : '\2';
    Put(out, name.size(), 2);
    out += name;
    if (r.isFolder) {
      open.push_back(i);
    } else {
      if (r.end != i + 1) Broken("a file with records below it");
      Put(out, r.size, 4);
      Put(out, static_cast<uint64_t>(r.time), 8);
      Put(out, r.attributes, 4);
      Put(out, r.checksum, 4);
    }
  }
  // Folders that end at Count() are not closed by the loop above.
  while (!open.empty()) {
    out += '\3';
    open.pop_back();
  }
  if (image->HasDigests()) {
    // Collected apart because the file count is written ahead of them.
    std::string digests;
    uint32_t files = 0;
    for (uint32_t i = 0; i < image->Count(); ++i) {
      if (image->Record(i).isFolder) {
        if (image->Digest(i)) Broken("a folder with a digest");
        continue;
      }
      ++files;
      const TDigest* d = image->Digest(i);
      // A file without a digest still takes its full space: a zero flag, then zero bytes.
      digests += d ? '\1' : '\0';
      const TDigest none{};
      digests.append(reinterpret_cast<const char*>((d ? *d : none).data()), none.size());
    }
    out += static_cast<char>(kDigestRecord);
    out += kDigestKind;
    Put(out, files, 4);
    out += digests;
  }
  if (out != bytes) Broken("a snapshot read back writes other bytes");
  // Children stand in listing order: folders first, then by name.
  for (uint32_t f = 0; f < image->Count(); ++f) {
    if (!image->Record(f).isFolder) continue;
    uint32_t prev = UINT32_MAX;
    // Jumping to end skips a child's whole subtree, so only direct children are compared.
    for (uint32_t c = f + 1; c < image->Record(f).end; prev = c, c = image->Record(c).end) {
      if (prev == UINT32_MAX) continue;
      const auto &p = image->Record(prev), &q = image->Record(c);
      // Of two different kinds the folder must come first; within a kind names must strictly rise,
      // so names that compare equal fail too.
      if (p.isFolder != q.isFolder ? !p.isFolder
                                   : platform::CompareNames(image->Name(prev), image->Name(c)) >= 0)
        Broken("children out of order");
    }
  }
  return 0;
}
