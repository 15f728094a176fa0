#include "platform/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qumbra {

bool HasMmx() {
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid_max does the EFLAGS ID-bit test on 32-bit x86 and returns 0
  // when CPUID is missing.
  if (__get_cpuid_max(0, nullptr) < 1) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_MMX) != 0;
#else
  return false;
#endif
}

}  // namespace qumbra
