// The three-way merge on the case of its speed target: a 1,000,000-line base
// of C-like source and two sides that each change 0.1% of its lines (a
// line replaced, inserted or deleted), never near the other's.
//
//   merge_bench --generate DIR     write DIR/base, DIR/local, DIR/remote
//   merge_bench --time DIR [RUNS]  best-of-RUNS wall times in microseconds,
//                                  one line: the two alignments one after
//                                  the other, then the whole merge (both
//                                  alignments, the chunks and the merged
//                                  text written to /dev/null), files read
//                                  where they lie as `quorva --merge` does
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRng.h"
#include "merge/core/ThreeWayMerge.h"
#include "rules/core/BuiltinRules.h"

namespace {

using qv::bench::Rng;

std::string SourceLine(Rng& r) {
  static const char* kCalls[] = {"compute", "lookup", "render", "parse", "merge", "update"};
  std::string indent(4 * (1 + r.Below(3)), ' ');
  switch (r.Below(10)) {
    case 0: return "";
    case 1: return indent.substr(4) + "}";
    case 2: return indent + "// " + kCalls[r.Below(6)] + " the item " + std::to_string(r.Below(5000));
    default:
      return indent + "int value_" + std::to_string(r.Below(100000)) + " = " + kCalls[r.Below(6)] +
             "(arg_" + std::to_string(r.Below(50)) + ", " + std::to_string(r.Below(1000)) + ");";
  }
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << '\n';
}

int Generate(const std::string& dir) {
  constexpr int kLines = 1000000, kChanges = kLines / 1000;
  Rng r(42);
  std::vector<std::string> base;
  base.reserve(kLines);
  for (int i = 0; i < kLines; ++i) base.push_back(SourceLine(r));
  // Every side's change lies in a slot of its own, slots alternating
  // between the sides, so no two changes of the sides touch.
  std::vector<std::string> local, remote;
  constexpr int kSlot = kLines / (2 * kChanges);
  for (int i = 0; i < kLines; ++i) {
    const int slot = i / kSlot, at = i % kSlot;
    std::vector<std::string>& side = slot % 2 == 0 ? local : remote;
    std::vector<std::string>& other = slot % 2 == 0 ? remote : local;
    other.push_back(base[static_cast<size_t>(i)]);
    if (at != kSlot / 2) {
      side.push_back(base[static_cast<size_t>(i)]);
      continue;
    }
    const std::string tag = slot % 2 == 0 ? " // local " : " // remote ";
    switch (slot / 2 % 3) {
      case 0: side.push_back(base[static_cast<size_t>(i)] + tag + std::to_string(i)); break;
      case 1:
        side.push_back(base[static_cast<size_t>(i)]);
        side.push_back("    added_" + std::to_string(i) + "();" + tag);
        break;
      default: break;  // deleted
    }
  }
  WriteLines(dir + "/base", base);
  WriteLines(dir + "/local", local);
  WriteLines(dir + "/remote", remote);
  return 0;
}

double Now() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

qv::TRulesObject DefaultRules() {
  qv::TRulesObject rules;
  rules.LoadFromString(qv::kBuiltinRules[0].Value);
  return rules;
}

bool Open(qv::TFileStream& s, const std::string& path) {
  if (s.OpenRead(path)) return true;
  std::perror(path.c_str());
  return false;
}

int Time(const std::string& dir, int runs) {
  double bestAlign = 1e300, bestMerge = 1e300;
  for (int run = 0; run < runs; ++run) {
    {
      const double t0 = Now();
      for (const char* side : {"local", "remote"}) {
        qv::TFileStream base, other;
        if (!Open(base, dir + "/base") || !Open(other, dir + "/" + side)) return 2;
        qv::TTextComparison cmp;
        cmp.Rules = DefaultRules();
        cmp.SetLeftStream(&base);
        cmp.SetRightStream(&other);
        if (cmp.Compare() != 0) return 2;
      }
      bestAlign = std::min(bestAlign, Now() - t0);
    }
    {
      const double t0 = Now();
      qv::TFileStream base, baseAgain, local, remote;
      if (!Open(base, dir + "/base") || !Open(baseAgain, dir + "/base") ||
          !Open(local, dir + "/local") || !Open(remote, dir + "/remote"))
        return 2;
      qv::TThreeWayMerge m;
      m.Rules = DefaultRules();
      m.SetStreams(base, baseAgain, local, remote);
      if (m.Merge() != 0) return 2;
      qv::TFileStream out;
      out.Attach(::open("/dev/null", O_WRONLY));
      if (m.Write(out) != 0) return 2;
      bestMerge = std::min(bestMerge, Now() - t0);
    }
  }
  std::printf("%.0f %.0f\n", bestAlign, bestMerge);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return Generate(argv[2]);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--time") == 0)
    return Time(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 5);
  std::fprintf(stderr, "usage: merge_bench --generate DIR | --time DIR [RUNS]\n");
  return 2;
}
