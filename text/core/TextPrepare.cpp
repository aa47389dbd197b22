// The first stage of a comparison: opening the two sides, indexing their
// lines, and each line's signature, which the run search compares before
// it compares lines.
#include <algorithm>

#include "text/core/RunSearchParts.h"
#include "text/core/SameBytes.h"
#include "text/core/TextComparison.h"

namespace qv {

namespace {

// `nul` is the byte that stands for NUL in this side's texts: it hashes as
// NUL does on the other side.
// `cls` receives the line's class (kLineText, kLineEmpty, kLineBlank).
// A random word per byte value, the same for a letter in either case and 0
// for the blanks; whether the byte counts as kept.
struct SignatureTables {
  uint64_t word[256];
  uint8_t kept[256];
  SignatureTables() {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 256; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word[i] = x | 1;
      kept[i] = 1;
    }
    for (int i = 'a'; i <= 'z'; ++i) word[i] = word[i - 32];
    for (const int blank : {' ', '\t'}) {
      word[blank] = 0;
      kept[blank] = 0;
    }
  }
};

// The sum of each kept byte's word turned by its place among the kept bytes:
// no branch per byte, and no step waits on a multiply.
uint32_t LineSignature(const char* text, char nul, uint8_t& cls) {
  static const SignatureTables t;
  const auto n = static_cast<unsigned char>(nul);
  uint64_t h = 0, at = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned c = *p == n ? 0u : *p;
    const uint64_t w = t.word[c];
    h += (w << (at & 63)) | (w >> ((64 - at) & 63));
    at += t.kept[c];
  }
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  h = (h ^ at << 48) * kMix;
  h ^= h >> 32;
  h *= kMix;
  cls = at ? kLineText : *text ? kLineBlank : kLineEmpty;
  return static_cast<uint32_t>(h >> 32) | 0x80000000u;
}

// About how much memory a comparison touches for a text: its bytes, held in
// chunk buffers, and per line a start, a handle and a signature, for as many
// lines as the text's first bytes make likely (a text of empty lines needs
// thirteen times its size). Rows are left out: those of long matching
// stretches take none.
uint64_t MemoryNeed(TStream& s) {
  const int64_t size = KnownSize(s);
  if (size <= 0) return 0;
  char sample[4096];
  size_t got = 0;
  try {
    s.Seek(0);
    got = s.Read(sample, std::min<size_t>(sizeof sample, static_cast<size_t>(size)));
  } catch (const EStreamError&) {
    // Reported with the file's name when the text is read.
  }
  if (got == 0) return static_cast<uint64_t>(size);
  constexpr uint64_t kLineBytes = 4 + 4 + 4;
  const uint64_t lines = static_cast<uint64_t>(size) * LineEnds(sample, got) / got;
  return static_cast<uint64_t>(size) + lines * kLineBytes;
}

}  // namespace

bool TTextComparison::OpenSide(TStreamCache& cache, TLineHandles& lines, TZeroedArray<uint32_t>& sigs,
                               TZeroedArray<uint8_t>& classes, SideKeys& keys, TStream* stream) {
  cache.Rules = &Rules;
  cache.Open(stream);
  (&cache == &leftCache_ ? leftNeed_ : rightNeed_) = stream ? MemoryNeed(*stream) : 0;
  pool_.Expect(leftNeed_ + rightNeed_);
  lines.Clear();
  sigs.clear();
  classes.clear();
  keys.Restart(0);
  loneKnown_ = false;
  leftLone_.clear();
  rightLone_.clear();
  leftNextLone_.clear();
  rightNextLone_.clear();
  oneSided_ = !(leftCache_.Stream() && rightCache_.Stream());
  bytesDiffer_ = false;
  return oneSided_;
}

bool TTextComparison::SetLeftStream(TStream* stream) {
  return OpenSide(leftCache_, leftLines_, leftSig_, leftClass_, *leftKeys_, stream);
}

bool TTextComparison::SetRightStream(TStream* stream) {
  return OpenSide(rightCache_, rightLines_, rightSig_, rightClass_, *rightKeys_, stream);
}

int32_t TTextComparison::LinesWanted() const {
  return MaxRows > 0 && MaxRows < INT32_MAX ? MaxRows + 1 : INT32_MAX;
}

int32_t TTextComparison::IndexLines(TLineHandles& lines) const {
  // A side of more lines than the row limit stops the alignment at the
  // limit whatever follows; the lines past one more are not indexed, so a
  // huge text costs no more memory than the limit allows.
  const int32_t want = LinesWanted();
  lines.Handle(want - 1);
  return std::min(lines.Count(), want);
}

uint32_t TTextComparison::Signature(TZeroedArray<uint32_t>& sigs, TZeroedArray<uint8_t>& classes,
                                    int32_t count, const char* (TTextComparison::*text)(int32_t),
                                    int32_t index, char nul) {
  if (sigs.empty()) {
    sigs.AssignZeros(static_cast<size_t>(count));
    classes.AssignZeros(static_cast<size_t>(count));
  }
  uint32_t& sig = sigs[index];
  if (!sig) sig = LineSignature((this->*text)(index), nul, classes[index]);
  return sig;
}

const uint32_t* TTextComparison::AllSignatures(bool left) {
  TZeroedArray<uint32_t>& sigs = left ? leftSig_ : rightSig_;
  TZeroedArray<uint8_t>& classes = left ? leftClass_ : rightClass_;
  const int32_t count = left ? leftCount_ : rightCount_;
  if (count <= 0) return nullptr;
  if (sigs.empty()) {
    sigs.AssignZeros(static_cast<size_t>(count));
    classes.AssignZeros(static_cast<size_t>(count));
  }
  TStreamCache& cache = left ? leftCache_ : rightCache_;
  TLineHandles& lines = left ? leftLines_ : rightLines_;
  const char nul = cache.Term1();
  for (int32_t i = 0; i < count; ++i)
    if (!sigs[i]) sigs[i] = LineSignature(cache.LinePtr(lines.Handle(i)), nul, classes[i]);
  return &sigs[0];
}

uint32_t TTextComparison::LeftSignature(int32_t a) {
  return Signature(leftSig_, leftClass_, leftCount_, &TTextComparison::LeftLineText, a,
                   leftCache_.Term1());
}

uint32_t TTextComparison::RightSignature(int32_t b) {
  return Signature(rightSig_, rightClass_, rightCount_, &TTextComparison::RightLineText, b,
                   rightCache_.Term1());
}

}  // namespace qv
