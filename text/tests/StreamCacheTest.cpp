#include "text/core/StreamCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::string_literals;

struct Side {
  explicit Side(std::string bytes, bool flexible = false,
                int cached = TStreamCache::kDefaultCachedChunks)
      : stream(std::move(bytes)) {
    rules.SetFlexibleTerm(flexible);
    cache.Rules = &rules;
    cache.SetCachedChunks(cached);
    cache.Open(&stream);
    lines.Clear();
  }
  std::vector<std::string> All() {
    std::vector<std::string> out;
    int32_t n = lines.LineCount();
    for (int32_t i = 0; i < n; ++i) out.push_back(cache.LinePtr(lines.Handle(i)));
    return out;
  }
  TRulesObject rules;
  TMemoryStream stream;
  TStreamCache cache;
  TLineHandles lines{&cache};
};

// Long lines shown as "<count x letter>" so a failure stays readable.
std::vector<std::string> Short(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    out.push_back(l.size() > 16 ? "<" + std::to_string(l.size()) + " " + l[0] + ">" : l);
  return out;
}

struct SplitCase {
  const char* name;
  std::string bytes;
  bool flexible;
  std::vector<std::string> lines;
  std::string term;  // FoundTerm1 and FoundTerm2 (NUL shown as nothing)
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheLines) {
  const SplitCase& c = GetParam();
  Side s(c.bytes, c.flexible);
  EXPECT_EQ(s.All(), c.lines);
  std::string term(1, s.cache.FoundTerm1());
  if (s.cache.FoundTerm2()) term += s.cache.FoundTerm2();
  EXPECT_EQ(term, c.term);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(
        SplitCase{"Empty", "", false, {}, "\r\n"},
        SplitCase{"NoTerminator", "abc", false, {"abc"}, "\r\n"},
        SplitCase{"OneTerminatedLine", "abc\r\n", false, {"abc"}, "\r\n"},
        SplitCase{"EmptyLines", "\n\n", false, {"", ""}, "\n"},
        SplitCase{
            "CrLfFileLoneCrEndsLoneLfStays", "a\r\nb\rc\nd\r\n", false, {"a", "b", "c\nd"}, "\r\n"},
        SplitCase{"CrFileLfIsACharacter", "a\rb\nc\r\n", false, {"a", "b\nc", "\n"}, "\r"},
        SplitCase{"LfFileCrIsACharacter", "a\nb\r\nc", false, {"a", "b\r", "c"}, "\n"},
        SplitCase{"LfCrFile", "a\n\rb\n\r", false, {"a", "b"}, "\n\r"},
        SplitCase{"Flexible", "a\nb\r\nc\rd", true, {"a", "b", "c", "d"}, "\n"},
        SplitCase{"FlexibleLfCrEndsTwo", "a\n\rb", true, {"a", "", "b"}, "\n\r"},
        SplitCase{"EndsInLoneTerm1", "a\r\nb\r", false, {"a", "b"}, "\r\n"},
        SplitCase{"EndsInLoneTerm1AfterPair", "a\r\n\r", false, {"a", ""}, "\r\n"},
        SplitCase{"NulReadsAsTerm1", "a\0b\r\nc\0\r\n"s, false, {"a\rb", "c\r"}, "\r\n"},
        SplitCase{"NulInLfFile", "\0x\n"s, false, {"\nx"}, "\n"},
        // A ^Z ends the text only as its last byte; elsewhere it is text.
        SplitCase{"CtrlZInsideALineIsText", "a\nb\x1A c\nd\n", false, {"a", "b\x1A c", "d"}, "\n"},
        SplitCase{"TrailingCtrlZEndsTheText", "a\nb\n\x1A", false, {"a", "b"}, "\n"},
        SplitCase{"TrailingCtrlZAfterAnOpenLine", "a\nb\x1A", false, {"a", "b"}, "\n"},
        SplitCase{"TwoCtrlZKeepTheFirst", "a\n\x1A\x1A", false, {"a", "\x1A"}, "\n"},
        SplitCase{"StartsWithCtrlZ",
                  "\x1A"
                  "abc\n",
                  false,
                  {"\x1A"
                   "abc"},
                  "\n"},
        SplitCase{"OnlyCtrlZ", "\x1A", false, {}, "\r\n"},
        SplitCase{"PngHeader",
                  "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s,
                  false,
                  {"\x89PNG", "\x1A\n\r\r\r", "IHDR"},
                  "\r\n"},
        SplitCase{"InvalidUtf8IsKept", "\xff\xfe\x80\n\xc3(\n", false, {"\xff\xfe\x80", "\xc3("}, "\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StreamCache, NoStreamHasNoLines) {
  TRulesObject rules;
  TStreamCache cache;
  cache.Rules = &rules;
  EXPECT_TRUE(cache.Open(nullptr));
  TLineHandles lines(&cache);
  EXPECT_EQ(lines.Handle(0), -1);
  EXPECT_EQ(lines.LineCount(), 0);
  EXPECT_EQ(cache.LinePtr(-1), nullptr);
}

// A cache drawing on a pool, opened again and again on ever larger texts of
// one chunk, reads each right and keeps no more than one chunk buffer and
// two line-start tables in the pool's regions.
TEST(StreamCache, GrowingTextsInAPoolKeepItsMemoryBounded) {
  TRulesObject rules;
  TBlockPool pool;
  pool.Expect(TBlockPool::kUseFromBytes);
  TStreamCache cache;
  cache.Rules = &rules;
  cache.UsePool(&pool);
  for (int lines = 5000; lines <= 95000; lines += 5000) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "x\n";
    TMemoryStream stream(text);
    cache.Open(&stream);
    TLineHandles handles(&cache);
    ASSERT_EQ(handles.LineCount(), lines);
    EXPECT_STREQ(cache.LinePtr(handles.Handle(lines - 1)), "x");
  }
  EXPECT_LE(pool.RegionBytes(), TBlockArena::kArenaBytes);
}

TEST(StreamCache, LongLineIsCutIntoChunkSizedPieces) {
  const int32_t n = TStreamCache::kChunkSize;
  Side s(std::string(2 * n + 5, 'x'));
  auto lines = s.All();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), size_t(n));
  EXPECT_EQ(lines[1].size(), size_t(n));
  EXPECT_EQ(lines[2], "xxxxx");
  EXPECT_TRUE(s.cache.ContinuesInNextChunk(s.lines.Handle(0)));
  EXPECT_TRUE(s.cache.ContinuesInNextChunk(s.lines.Handle(1)));
  EXPECT_FALSE(s.cache.ContinuesInNextChunk(s.lines.Handle(2)));
}

TEST(StreamCache, TheFirstLineEndDecidesEvenPastTheFirstChunk) {
  // A first chunk without any CR or LF leaves the choice to the first line
  // end that follows: here a lone LF, the only terminator from then on.
  const int32_t n = TStreamCache::kChunkSize;
  Side s(std::string(n, 'x') + "a\nb\r\nc");
  auto lines = s.All();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "a");
  EXPECT_EQ(lines[2], "b\r");
  EXPECT_EQ(lines[3], "c");
  EXPECT_EQ(s.cache.FoundTerm1(), '\n');
  EXPECT_EQ(s.cache.FoundTerm2(), '\0');
}

// Counts the bytes read from a memory stream.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  size_t Read(void* buf, size_t n) override {
    const size_t got = TMemoryStream::Read(buf, n);
    bytesRead += got;
    return got;
  }
  uint64_t bytesRead = 0;
};

// A side without line ends is read in one pass (two when a NUL makes the
// style needed before the first line end shows), however many chunks it
// spans, and its pieces are what the reading rules make of it: chunk-sized
// pieces, the first line end deciding the style wherever it lies, a NUL
// reading as that line end.
TEST(StreamCache, TextWithoutLineEndsIsReadInLinearTime) {
  const int32_t n = TStreamCache::kChunkSize;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // as Short() shows them
    uint64_t passes;
  } cases[] = {
      {"one line", std::string(40 * size_t(n) + 7, 'x'), {}, 1},
      {"only NULs", std::string(40 * size_t(n) + 7, '\0'), {}, 2},
      {"line end after many chunks", std::string(size_t(n) * 12, 'x') + "\r\nb\nc\r\n", {}, 1},
      {"NUL before a late LF",
       std::string(size_t(n) + 3, 'y') + '\0' + std::string(size_t(n) * 3, 'y') + "\nz\r\n",
       {},
       2},
  };
  cases[0].lines.assign(40, "<200000 x>");
  cases[0].lines.push_back("xxxxxxx");
  cases[1].lines.assign(40, "<200000 \r>");  // a NUL reads as the CR of the initial CR LF
  cases[1].lines.push_back("\r\r\r\r\r\r\r");
  cases[2].lines.assign(12, "<200000 x>");
  cases[2].lines.push_back("b\nc");  // the CR LF that starts a chunk ended the piece before it
  cases[3].lines = {"<200000 y>", "<200000 y>", "<200000 y>", "<200000 y>", "yyyy", "z\r"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRulesObject rules;
    CountingStream stream(c.bytes);
    TStreamCache cache;
    cache.Rules = &rules;
    cache.SetCachedChunks(2);
    cache.Open(&stream);
    TLineHandles lines(&cache);
    const int32_t count = lines.LineCount();
    EXPECT_LE(stream.bytesRead, c.passes * c.bytes.size() + 64 * cache.Chunks().size());
    std::vector<std::string> got;
    for (int32_t i = 0; i < count; ++i) got.push_back(cache.LinePtr(lines.Handle(i)));
    EXPECT_EQ(Short(got), c.lines);
  }
}

// Lines of `width` bytes plus the terminator, enough for several chunks.
std::string ManyLines(int count, int width, const std::string& term) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i);
    line.resize(width, '.');
    out += line + term;
  }
  return out;
}

TEST(StreamCache, LinesAcrossChunkBoundariesStayWhole) {
  // 199999 is odd: the CR LF pair at the first boundary is split between chunks.
  for (std::string term : {"\n"s, "\r\n"s}) {
    const std::string text = std::string("a") + term + ManyLines(90000, 5, term);
    for (int cached : {1, TStreamCache::kDefaultCachedChunks}) {
      Side s(text, false, cached);
      auto lines = s.All();
      ASSERT_EQ(lines.size(), 90001u);
      EXPECT_GT(s.cache.Chunks().size(), 2u);
      for (int i = 0; i < 90000; i += 997) {
        std::string want = std::to_string(i);
        want.resize(5, '.');
        EXPECT_EQ(lines[i + 1], want);
      }
      // Walking backwards re-reads earlier chunks and gives the same text.
      for (int i = 90000; i >= 0; i -= 4999) EXPECT_EQ(s.cache.LinePtr(s.lines.Handle(i)), lines[i]);
    }
  }
}

TEST(StreamCache, PairSplitAtTheChunkEndIsOneTerminator) {
  const int32_t n = TStreamCache::kChunkSize;
  std::string text = "a\r\n" + std::string(n - 4, 'y') + "\r\nz\r\n";  // CR is the chunk's last byte
  Side s(text, false, 1);
  auto lines = s.All();
  EXPECT_EQ(lines, (std::vector<std::string>{"a", std::string(n - 4, 'y'), "z"}));
  EXPECT_EQ(s.cache.LinePtr(s.lines.Handle(1)), lines[1]);  // re-read
}

TEST(StreamCache, FirstTerminatorAtTheChunkEndStillFindsItsPair) {
  const int32_t n = TStreamCache::kChunkSize;
  Side s(std::string(n - 1, 'y') + "\r\nend\r\n");
  EXPECT_EQ(s.cache.FoundTerm1(), '\r');
  auto lines = s.All();
  EXPECT_EQ(s.cache.FoundTerm2(), '\n');
  // The pair that starts the next chunk ends the long line; no empty line follows.
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(n - 1, 'y'), "end"}));
  EXPECT_FALSE(s.cache.ContinuesInNextChunk(s.lines.Handle(0)));
}

TEST(StreamCache, ReReadOfAChunkCutAfterALoneTerm1GivesNoError) {
  // CR LF file whose lines end with a lone CR: the first chunk is cut right
  // after one, so a re-read ends in a CR where a pair may start.
  std::string text = "a\r\n" + ManyLines(40000, 6, "\r");
  Side s(text, false, 1);
  auto lines = s.All();
  ASSERT_EQ(lines.size(), 40001u);
  ASSERT_GE(s.cache.Chunks().size(), 2u);
  ASSERT_EQ(text[s.cache.Chunks()[0].ByteCount - 1], '\r');
  EXPECT_EQ(s.cache.LinePtr(s.lines.Handle(1)), lines[1]);
  EXPECT_EQ(s.cache.LinePtr(s.lines.Handle(40000)), lines[40000]);
}

TEST(StreamCache, AskingPastTheEndReadsNoMore) {
  Side s("a\nb\nc\n");
  EXPECT_EQ(s.lines.Handle(5), -1);
  const int64_t reads = s.cache.ChunkReads();
  EXPECT_EQ(s.lines.Handle(5), -1);
  EXPECT_EQ(s.lines.Handle(3), -1);
  EXPECT_EQ(s.cache.ChunkReads(), reads);
  EXPECT_TRUE(s.lines.Complete());
  EXPECT_EQ(s.lines.Count(), 3);
}

TEST(StreamCache, HandlesAreBytePositions) {
  Side s("ab\r\n\r\ncd");
  EXPECT_EQ(s.lines.Handle(0), 0);
  EXPECT_EQ(s.lines.Handle(1), 4);
  EXPECT_EQ(s.lines.Handle(2), 6);
  const auto& f = s.cache.Chunks().at(0);
  EXPECT_EQ(f.ByteCount, 8);
  EXPECT_EQ(f.HandleCount, 9);  // the NUL added after "cd"
}

TEST(StreamCache, ChunkErrors) {
  const std::string text = ManyLines(60000, 5, "\n");
  {
    Side s(text, false, 1);
    s.lines.LineCount();
    s.stream.Data.resize(1000);
    try {
      s.cache.LinePtr(s.lines.Handle(0));
      FAIL();
    } catch (const EChunkError& e) {
      EXPECT_STREQ(e.what(), "Chunk Error 1");
    }
  }
  {
    Side s(text, false, 1);
    s.lines.LineCount();
    // The first chunk's last line end is gone: it now ends elsewhere.
    s.stream.Data[static_cast<size_t>(s.cache.Chunks().at(0).ByteCount) - 1] = 'x';
    try {
      s.cache.LinePtr(s.lines.Handle(0));
      FAIL();
    } catch (const EChunkError& e) {
      EXPECT_STREQ(e.what(), "Chunk error 2");
    }
  }
  {
    Side s(text, false);
    s.lines.LineCount();
    try {
      s.cache.LinePtr(static_cast<int32_t>(text.size()) + 5);
      FAIL();
    } catch (const EChunkError& e) {
      EXPECT_STREQ(e.what(), "Chunk error 3");
    }
    EXPECT_THROW(s.cache.LinePtr(-7), EChunkError);
  }
}

TEST(StreamCache, KeptChunksAreNotReadAgain) {
  Side s(ManyLines(100000, 9, "\n"));
  s.lines.LineCount();
  const int64_t reads = s.cache.ChunkReads();
  EXPECT_EQ(reads, int64_t(s.cache.Chunks().size()));
  for (int i = 0; i < 100000; i += 1000) s.cache.LinePtr(s.lines.Handle(i));
  EXPECT_EQ(s.cache.ChunkReads(), reads);
}

TEST(StreamCache, FileStreamReadErrorPropagates) {
  TRulesObject rules;
  TFileStream f;
  ASSERT_TRUE(f.OpenRead("/"));  // a folder opens but cannot be read
  TStreamCache cache;
  cache.Rules = &rules;
  cache.Open(&f);
  EXPECT_THROW(cache.NextLine(), EStreamError);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Lines of 64 KiB without end.
class EndlessStream : public TStream {
 public:
  static constexpr uint64_t kLine = 65536;
  void Seek(uint64_t pos) override { pos_ = pos; }
  size_t Read(void* buf, size_t n) override {
    char* out = static_cast<char*>(buf);
    std::memset(out, 'a', n);
    for (uint64_t p = (pos_ / kLine + 1) * kLine - 1; p < pos_ + n; p += kLine) out[p - pos_] = '\n';
    pos_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }

 private:
  uint64_t pos_ = 0;
};

TEST(StreamCache, TextBeyondTheHandleSpaceIsAnError) {
  EndlessStream endless;
  TRulesObject rules;
  TStreamCache cache;
  cache.Rules = &rules;
  cache.SetCachedChunks(1);
  cache.Open(&endless);
  TLineHandles lines(&cache);
  try {
    lines.LineCount();
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Code, EFBIG);
  }
  EXPECT_GT(lines.Count(), 32000);
}

}  // namespace
}  // namespace qv

#include "text/core/SplitScan.h"

namespace qv {
namespace {

// The plain scan with no block ever shown as holding only Term1 bytes, so
// every hit is looked at one by one.
struct ByteByByteScan {
  split::PlainScan plain;
  uint64_t Block(const char* p, uint64_t& onlyA) const {
    const uint64_t mask = plain.Block(p, onlyA);
    onlyA = 0;
    return mask;
  }
  void ClearA(char* p) const { plain.ClearA(p); }
  int32_t Starts(uint64_t mask, int32_t from, int32_t* out) const {
    return plain.Starts(mask, from, out);
  }
};

// Every scan splits as the one that looks at each hit byte by itself: texts
// of random terminators, NULs and ^Zs, texts of plain lines where a rare
// NUL, CR or ^Z leaves most blocks without one, and texts of one- and
// two-byte lines; ending on and off a block.
TEST(SplitScan, VectorScanAgreesWithBytewiseScan) {
  uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::string dense(4096 + 64, '\0'), sparse(4096 + 64, '\0');
  const char pool[] = {'a', 'b', '\r', '\n', '\0', 26, ' ', '\t'};
  for (char& c : dense) c = pool[next() % 8];
  const char specials[] = {'\0', '\r', 26};
  for (char& c : sparse) c = next() % 293 == 0 ? specials[next() % 3] : "ab \n"[next() % 4];
  std::string empty(4096 + 64, '\n'), twoBytes;
  while (twoBytes.size() < empty.size()) twoBytes += "x\n";
  empty[1000] = 'a';
  for (split::Terms t : {split::Terms{'\r', '\n', false, true}, split::Terms{'\n', '\0', false, true},
                         split::Terms{'\r', '\n', true, true}, split::Terms{'\n', '\0', false, false}}) {
    const char b = t.flex ? t.t2 : t.t1;
    const split::PlainScan plain(t.t1, b, '\0');
    const ByteByByteScan reference{plain};
#if defined(__SSE2__)
    const split::Sse2Scan sse(t.t1, b, '\0');
    for (size_t at = 0; at + 64 <= dense.size(); at += 13) {
      uint64_t onlyV = 0, onlyP = 0;
      EXPECT_EQ(sse.Block(&dense[at], onlyV), plain.Block(&dense[at], onlyP));
      EXPECT_EQ(onlyV, onlyP);
    }
#endif
    for (auto [name, bytes] : {std::pair{"dense", &dense}, std::pair{"sparse", &sparse},
                               std::pair{"empty", &empty}, std::pair{"two", &twoBytes}})
      for (int32_t count : {4096, 4096 - 5}) {
        SCOPED_TRACE(testing::Message() << name << " t1 " << int(t.t1) << " flex " << t.flex << " first "
                                        << t.firstRead << " count " << count);
        const std::string text = *bytes;
        std::string a = text;
        // As large as the engine's tables, so a sanitizer sees a write past them.
        std::vector<int32_t> startsA(count + 2 + split::kStartsSlack);
        split::State sa;
        split::Chunk(reference, a.data(), count, t, startsA.data(), sa);
        startsA.resize(sa.nStarts);
        auto same = [&](auto&& run) {
          std::string c = text;
          std::vector<int32_t> startsC(count + 2 + split::kStartsSlack);
          split::State sc;
          run(c.data(), startsC.data(), sc);
          startsC.resize(sc.nStarts);
          EXPECT_EQ(a, c);
          EXPECT_EQ(sa.lastTerm, sc.lastTerm);
          EXPECT_EQ(sa.kept, sc.kept);
          EXPECT_EQ(sa.keptBack, sc.keptBack);
          EXPECT_EQ(startsA, startsC);
        };
        same([&](char* buf, int32_t* starts, split::State& st) {
          split::Chunk(plain, buf, count, t, starts, st);
        });
#if defined(__SSE2__)
        same([&](char* buf, int32_t* starts, split::State& st) {
          split::Chunk(sse, buf, count, t, starts, st);
        });
#endif
#if defined(QV_TEST_AVX2)
        if (__builtin_cpu_supports("avx2"))
          same([&](char* buf, int32_t* starts, split::State& st) {
            split::ChunkAvx2(buf, count, t, starts, st);
          });
#endif
      }
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

struct EdgeCase {
  const char* name;
  std::string bytes;
  bool flexible;
  std::vector<std::string> lines;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class ChunkEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

// A line that ends exactly at a chunk boundary is ended by the terminator
// that starts the next chunk, with no empty line after it.
TEST_P(ChunkEdgeTest, NoLineIsAdded) {
  const EdgeCase& c = GetParam();
  for (int cached : {1, TStreamCache::kDefaultCachedChunks}) {
    Side s(c.bytes, c.flexible, cached);
    EXPECT_EQ(Short(s.All()), c.lines) << "cached chunks " << cached;
    EXPECT_FALSE(s.cache.ContinuesInNextChunk(s.lines.Handle(s.lines.LineCount() - 1)));
  }
}

const int32_t kN = TStreamCache::kChunkSize;
const std::string kN0 = "<" + std::to_string(kN) + " x>";

INSTANTIATE_TEST_SUITE_P(
    Boundary, ChunkEdgeTest,
    ::testing::Values(
        EdgeCase{"FullChunkThenLf", std::string(kN, 'x') + "\nb\n", false, {kN0, "b"}},
        EdgeCase{"FullChunkThenCrLf", std::string(kN, 'x') + "\r\nb\r\n", false, {kN0, "b"}},
        EdgeCase{"ChunkLessOneThenCrLf",
                 std::string(kN - 1, 'x') + "\r\nb\r\n",
                 false,
                 {"<" + std::to_string(kN - 1) + " x>", "b"}},
        EdgeCase{"TwoChunksThenLf", std::string(2 * kN, 'x') + "\nb\n", false, {kN0, kN0, "b"}},
        EdgeCase{"FullChunkThenLfAtTheEnd", std::string(kN, 'x') + "\n", false, {kN0}},
        EdgeCase{"FullChunkThenEmptyLine", std::string(kN, 'x') + "\n\nb\n", false, {kN0, "", "b"}},
        EdgeCase{"FlexibleFullChunkThenLf", std::string(kN, 'x') + "\nb\r\n", true, {kN0, "b"}},
        EdgeCase{"FlexibleFullChunkThenCrLf", std::string(kN, 'x') + "\r\nb\n", true, {kN0, "b"}},
        // In a CR LF file a lone LF is text, so it does not end the line.
        EdgeCase{"CrLfFileFullChunkThenLoneLf",
                 "a\r\n" + std::string(kN, 'x') + "\nb\r\n",
                 false,
                 {"a", kN0, "\nb"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StreamCache, NulBeforeALateFirstLineEndReadsAsTheFileStyle) {
  // The style is decided before the first chunk is split, so a NUL in it is
  // shown by the same byte as every later NUL.
  Side s(std::string(10, 'x') + '\0' + std::string(kN, 'y') + "\n\0z\n"s);
  auto lines = s.All();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0][10], '\n');
  EXPECT_EQ(lines[2], "\nz");
  EXPECT_EQ(s.cache.Term1(), '\n');
}

}  // namespace
}  // namespace qv
