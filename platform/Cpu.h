// What the processor offers beyond the baseline the program is built for.
#pragma once

namespace qv::platform {

// AVX2 instructions, with the system keeping their registers across task
// switches. Asked of the processor once, at the first call, not when the
// library loads (each question traps under a hypervisor).
bool HasAvx2();

}  // namespace qv::platform
