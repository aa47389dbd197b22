// The text engine on the cases of its speed targets: two 100,000-line
// files with 1% of lines changed, inserted or deleted; two unrelated
// 20,000-line files; two identical 1,000,000-line files; 30,000 lines of
// braces and empty lines with every third line changed; 50,000 lines with
// every other one changed; one short line repeated 50,000 times and changed
// once; 50,000 and 1,000,000 empty lines, one of them not. Each measures the alignment and the building
// of the differences report.
//
//   text_bench [benchmark options]       run the benchmarks (data in memory)
//   text_bench --generate DIR            write the pairs as files (for scripts)
//   text_bench --report FILE1 FILE2      print the differences report, as
//                                        `quorva --report=differences --maxrows=0`
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/BenchRng.h"
#include "report/core/DifferencesReport.h"
#include "text/core/TextComparison.h"

namespace {

using qv::bench::Rng;

// A line of C-like source: indentation, a statement with numbered names,
// now and then a brace, a blank line or a comment. `tag` keeps two texts
// from sharing a line.
std::string SourceLine(Rng& r, const std::string& tag = "") {
  static const char* kTypes[] = {"int", "double", "auto", "size_t", "std::string", "bool"};
  static const char* kCalls[] = {"compute", "lookup", "render", "parse", "merge", "update"};
  std::string indent(4 * (1 + r.Below(3)), ' ');
  switch (r.Below(12)) {
    case 0: return tag.empty() ? "" : "//" + tag;
    case 1: return indent.substr(4) + "}" + (tag.empty() ? "" : " //" + tag);
    case 2:
      return indent + "// " + kCalls[r.Below(6)] + " the item " + std::to_string(r.Below(5000)) + tag;
    case 3:
      return indent + "if (" + "value_" + std::to_string(r.Below(900)) + " > limit_" +
             std::to_string(r.Below(90)) + ") {" + tag;
    case 4: return indent + "return result_" + std::to_string(r.Below(400)) + ";" + tag;
    default:
      return indent + kTypes[r.Below(6)] + " value_" + std::to_string(r.Below(100000)) + " = " +
             kCalls[r.Below(6)] + "(arg_" + std::to_string(r.Below(50)) + ", " +
             std::to_string(r.Below(1000)) + ");" + tag;
  }
}

struct TextPair {
  std::string left, right;
};

TextPair Scattered(int lines) {
  Rng r(1), edits(2);
  TextPair p;
  for (int i = 0; i < lines; ++i) {
    const std::string line = SourceLine(r) + "\n";
    p.left += line;
    if (edits.Below(100) != 0) {
      p.right += line;
      continue;
    }
    switch (edits.Below(3)) {
      case 0: p.right += SourceLine(edits) + "  // changed\n"; break;         // changed
      case 1: p.right += line + SourceLine(edits) + " // inserted\n"; break;  // inserted after
      default: break;                                                         // deleted
    }
  }
  return p;
}

TextPair Unrelated(int lines) {
  Rng a(3), b(4);
  TextPair p;
  for (int i = 0; i < lines; ++i) {
    p.left += SourceLine(a, " L" + std::to_string(i)) + "\n";
    p.right += SourceLine(b, " R" + std::to_string(i)) + "\n";
  }
  return p;
}

TextPair Identical(int lines) {
  Rng r(5);
  TextPair p;
  for (int i = 0; i < lines; ++i) p.left += SourceLine(r) + "\n";
  p.right = p.left;
  return p;
}

// Closing braces and empty lines with one line in three that differs
// between the sides: every brace and empty line pairs with hundreds within
// the skew, and no run of them reaches a requirement above 1.
TextPair Braces(int lines) {
  TextPair p;
  for (int i = 0; i < lines / 3; ++i) {
    p.left += "}\n\nleft " + std::to_string(i) + "\n";
    p.right += "}\n\nright " + std::to_string(i) + "\n";
  }
  return p;
}

// Every other line changed (a comment added): half the pairs similar, no
// run longer than one line.
TextPair Alternate(int lines) {
  Rng r(6);
  TextPair p;
  for (int i = 0; i < lines; ++i) {
    const std::string line = SourceLine(r);
    p.left += line + "\n";
    p.right += line + (i % 2 == 0 ? " // changed\n" : "\n");
  }
  return p;
}

// One short line repeated, changed once in the middle: every line is a
// candidate for every other, and each costs more than its two bytes.
TextPair Repeated(int lines, const std::string& line, const std::string& changed) {
  TextPair p;
  for (int i = 0; i < lines; ++i) {
    p.left += line + "\n";
    p.right += (i == lines / 2 ? changed : line) + "\n";
  }
  return p;
}

constexpr int kCases = 8;
const char* const kCaseNames[kCases] = {"scattered", "unrelated", "identical", "braces",
                                        "alternate", "repeated",  "blank",     "blank1m"};

const TextPair& Case(int which) {
  static const TextPair pairs[kCases] = {Scattered(100000),        Unrelated(20000),
                                         Identical(1000000),       Braces(30000),
                                         Alternate(50000),         Repeated(50000, "x", "y"),
                                         Repeated(50000, "", "y"), Repeated(1000000, "", "y")};
  return pairs[which];
}

void Align(benchmark::State& state, int which) {
  const TextPair& p = Case(which);
  size_t lines = 0;
  // The streams are only read, so every iteration can share them.
  qv::TMemoryStream l(p.left), r(p.right);
  for (auto _ : state) {
    qv::TTextComparison cmp;
    cmp.MaxRows = 0;
    cmp.SetLeftStream(&l);
    cmp.SetRightStream(&r);
    cmp.Compare();
    qv::DifferencesReportOptions opt;
    opt.dateTime = "-";
    lines = qv::BuildDifferencesReport(cmp, "a", "b", opt).Lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["report_lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * (p.left.size() + p.right.size()));
}

void BM_Scattered100k(benchmark::State& s) { Align(s, 0); }
void BM_Unrelated20k(benchmark::State& s) { Align(s, 1); }
void BM_Identical1M(benchmark::State& s) { Align(s, 2); }
void BM_Braces30k(benchmark::State& s) { Align(s, 3); }
void BM_Alternate50k(benchmark::State& s) { Align(s, 4); }
void BM_Repeated50k(benchmark::State& s) { Align(s, 5); }
void BM_Blank50k(benchmark::State& s) { Align(s, 6); }
void BM_Blank1M(benchmark::State& s) { Align(s, 7); }
BENCHMARK(BM_Scattered100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unrelated20k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Identical1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Braces30k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alternate50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repeated50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blank50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blank1M)->Unit(benchmark::kMillisecond);

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
    const std::string dir = argv[2];
    for (int i = 0; i < kCases; ++i) {
      WriteFile(dir + "/" + kCaseNames[i] + "-a.txt", Case(i).left);
      WriteFile(dir + "/" + kCaseNames[i] + "-b.txt", Case(i).right);
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--report") == 0) {
    qv::DifferencesReportOptions opt;
    opt.maxRows = 0;
    std::ios::sync_with_stdio(false);
    return qv::RunDifferencesReport(argv[2], argv[3], qv::TRulesObject(), opt, std::cout);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
