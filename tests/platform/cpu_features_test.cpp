/*
 * Compares HasMmx with the compiler's own processor check on x86, requires it on x86-64, and
 * expects false on other processors.
 */
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

namespace qumbra {
namespace {

TEST(CpuFeatures, HasMmxAgreesWithTheCompilersOwnDetection) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  EXPECT_EQ(HasMmx(), __builtin_cpu_supports("mmx") != 0);
#if defined(__x86_64__)
  EXPECT_TRUE(HasMmx());  // part of every x86-64 processor
#endif
#else
  EXPECT_FALSE(HasMmx());
#endif
}

}  // namespace
}  // namespace qumbra
