// Quick content compare of two identical files, both modes, page cache warm.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "folders/core/QuickCompare.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"

namespace {

struct Files {
  std::string dir, left, right;
  Files() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/quick_bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    left = dir + "/left";
    right = dir + "/right";
    // Text-like content: 64 MiB of 60-byte lines.
    std::string line(59, 'x');
    line += '\n';
    std::ofstream a(left, std::ios::binary), b(right, std::ios::binary);
    // 67,108,864 / 60 rounds down to 1,118,481 lines, which leaves each file 4 bytes short of 64
    // MiB.
    for (int i = 0; i < (64 << 20) / 60; ++i) {
      line[i % 59] = static_cast<char>('a' + i % 26);
      a << line;
      b << line;
    }
  }
  // rmdir removes only an empty folder, so the files go first.
  ~Files() {
    ::unlink(left.c_str());
    ::unlink(right.c_str());
    ::rmdir(dir.c_str());
  }
};

Files& Data() {
  static Files f;
  return f;
}

void Compare(benchmark::State& state, bool textBased) {
  qv::TFolderCompareRules criteria;
  criteria.SetUseTextBasedQC(textBased);
  qv::TRulesObject rules;
  for (auto _ : state) {
    const qv::TContentsAnswer r = qv::QuickCompareFiles(Data().left, Data().right, criteria, rules);
    if (r != qv::TContentsAnswer::Same) state.SkipWithError("files compared unequal");
  }
  // Counts the bytes of both files, not of one.
  state.SetBytesProcessed(state.iterations() * int64_t(64 << 20) * 2);
}

void BM_QuickCompareBinary(benchmark::State& s) { Compare(s, false); }
void BM_QuickCompareText(benchmark::State& s) { Compare(s, true); }

}  // namespace

BENCHMARK(BM_QuickCompareBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCompareText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
