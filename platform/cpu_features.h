// What the processor offers, asked through CPUID.
#pragma once

namespace qumbra {

// True when the processor has the packed 64-bit integer instructions (MMX):
// CPUID exists, leaf 0 reports a highest leaf of at least 1 and leaf 1 sets
// EDX bit 23. Always false off x86. Nothing depends on it any more for
// correctness: the 16-bit conversion picks its own path at run time.
bool HasMmx();

}  // namespace qumbra
