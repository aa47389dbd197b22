// Compiled with AVX2 enabled; reached only when the processor has it.
#include "text/core/SplitScan.h"

namespace qv::split {

void ChunkAvx2(char* buf, int32_t byteCount, const Terms& t, int32_t* starts, State& st) {
  const Avx2Scan scan(t.t1, t.flex ? t.t2 : t.t1, '\0');
  Chunk(scan, buf, byteCount, t, starts, st);
}

}  // namespace qv::split
