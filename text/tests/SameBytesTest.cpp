// Whether two streams hold the same bytes, and how many lines those can make.
#include "text/core/SameBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "shell/testsupport/TempDir.h"
#include "text/core/StreamCache.h"

namespace qv {
namespace {

using namespace std::string_literals;

// The row limit is known from the line ends counted, with room for the
// pieces of lines longer than a chunk: never fewer than the lines there are.
TEST(SameBytes, MostLinesIsNeverBelowTheLineCount) {
  const int32_t chunk = TStreamCache::kChunkSize;
  std::string pieces;
  // Pieces one byte short of a chunk, each cut before a CR kept back.
  for (int i = 0; i < 4; ++i) pieces += std::string(chunk - 1, 'p') + "\r\n";
  // Line ends at every offset of the counting's blocks, and past 255 of them.
  std::string dense;
  for (int i = 0; i < 20000; ++i)
    dense += std::string(static_cast<size_t>(i % 37), 'd') + (i % 4 == 0   ? "\r\n"
                                                              : i % 4 == 1 ? "\r"
                                                                           : "\n");
  for (const std::string& text : {""s, "a"s, "\n\n\n"s, "a\rb\n\rc"s, std::string(3 * chunk + 1, 'x'),
                                  pieces, "\x1a"s, dense, std::string(9000, '\n')}) {
    for (bool flexible : {false, true}) {
      TMemoryStream s1(text), s2(text);
      const TSameBytes same = CompareStreamBytes(s1, s2, true);
      ASSERT_TRUE(same.Same);
      uint64_t ends = 0;
      for (size_t i = 0; i < text.size(); ++i)
        ends += text[i] == '\n' || (text[i] == '\r' && text.compare(i + 1, 1, "\n") != 0);
      EXPECT_EQ(same.LineEnds, ends);
      TRulesObject rules;
      rules.SetFlexibleTerm(flexible);
      TStreamCache cache;
      cache.Rules = &rules;
      TLineHandles lines(&cache);
      cache.Open(&s1);
      EXPECT_GE(MostLines(same, chunk), static_cast<uint64_t>(lines.LineCount())) << text.size();
    }
  }
  TMemoryStream x("abc"s), y("abd"s), shorter("ab"s);
  EXPECT_FALSE(CompareStreamBytes(x, y).Same);
  EXPECT_FALSE(CompareStreamBytes(x, shorter).Same);
  EXPECT_FALSE(CompareStreamBytes(shorter, x).Same);
}

// Files are compared whatever their size and kind of stream.
TEST(SameBytes, FilesAndMemory) {
  test::TempDir dir;
  const std::string big(3 << 20, 'b');
  std::string other = big;
  other[other.size() - 1] = 'c';
  const std::string a = dir.Write("a", big), b = dir.Write("b", big), c = dir.Write("c", other),
                    small = dir.Write("s", "ab\ncd\n");
  auto files = [&](const std::string& x, const std::string& y) {
    TFileStream l, r;
    EXPECT_TRUE(l.OpenRead(x) && r.OpenRead(y));
    return CompareStreamBytes(l, r, true);
  };
  const TSameBytes same = files(a, b);
  EXPECT_TRUE(same.Same);
  EXPECT_EQ(same.Size, big.size());
  EXPECT_EQ(same.LineEnds, 0u);
  EXPECT_TRUE(files(a, a).Same);
  EXPECT_FALSE(files(a, c).Same);
  EXPECT_FALSE(files(a, small).Same);
  EXPECT_EQ(files(small, small).LineEnds, 2u);
  TFileStream f;
  ASSERT_TRUE(f.OpenRead(b));
  TMemoryStream m(big);
  EXPECT_TRUE(CompareStreamBytes(f, m).Same);
  TMemoryStream shorter(big.substr(1));
  EXPECT_FALSE(CompareStreamBytes(f, shorter).Same);
}

// A file cut short while it is being compared gives an answer, not a crash.
TEST(SameBytes, FileCutShortWhileCompared) {
  test::TempDir dir;
  const size_t size = 32u << 20;
  const std::string path = dir.Write("a", std::string(size, 'x'));
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    TFileStream l, r;
    ASSERT_TRUE(l.OpenRead(path) && r.OpenRead(path));
    std::thread cutter([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 10)));
      EXPECT_EQ(::truncate(path.c_str(), 4096), 0);
    });
    const TSameBytes got = CompareStreamBytes(l, r, true);
    cutter.join();
    // The same file on both sides: the same, whole or already cut, or found
    // different where it was cut during the comparison.
    if (got.Same) {
      EXPECT_TRUE(got.Size == size || got.Size == 4096) << got.Size;
    }
  }
}

}  // namespace
}  // namespace qv
