#include "platform/Cpu.h"

#include <gtest/gtest.h>

namespace qv::platform {

// The answer must be the compiler's own (which also asks whether the system
// saves the registers), or a vector path would run where it faults or be
// skipped where it would help.
TEST(Cpu, Avx2AsTheCompilerSeesIt) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(HasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(HasAvx2());
#endif
  EXPECT_EQ(HasAvx2(), HasAvx2());
}

}  // namespace qv::platform
