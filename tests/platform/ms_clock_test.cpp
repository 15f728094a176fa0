/*
 * Checks the millisecond clocks and the signed difference MsSince takes between two of their
 * 32-bit readings. The system clock is compared with steady_clock over a real sleep, while the
 * virtual clock is set and advanced by hand. Readings wrap at 2^32, so the tests compare them
 * through MsSince instead of with a plain less-than.
 */
#include "platform/ms_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qumbra {
namespace {

TEST(MsClock, SystemClockFollowsRealTime) {
  uint32_t before = SystemClock().Now();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t after = SystemClock().Now();
  // Taken after the second reading, so elapsed covers the whole sleep; the 2 ms allowed below
  // absorb rounding and the gap before start.
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  int32_t span = MsSince(after, before);
  EXPECT_GE(span, 199);  // whole milliseconds: one may be lost to truncation
  EXPECT_LE(span, elapsed.count() + 2);
}

TEST(MsClock, TimeGetTimeReadsTheSystemClock) {
  // A reading on either side brackets TimeGetTime, so a clock with another origin would fail one
  // of the two checks.
  uint32_t a = SystemClock().Now();
  uint32_t b = TimeGetTime();
  uint32_t c = SystemClock().Now();
  EXPECT_GE(MsSince(b, a), 0);
  EXPECT_GE(MsSince(c, b), 0);
}

struct SinceCase {
  uint32_t later;
  uint32_t earlier;
  int32_t expected;
};

class MsSinceAcrossTheWrap : public ::testing::TestWithParam<SinceCase> {};

TEST_P(MsSinceAcrossTheWrap, IsTheSignedDifference) {
  EXPECT_EQ(MsSince(GetParam().later, GetParam().earlier), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MsSinceAcrossTheWrap,
                         ::testing::Values(SinceCase{150, 100, 50}, SinceCase{100, 150, -50},
                                           SinceCase{5, 0xFFFFFFFBu, 10},            // over the wrap
                                           SinceCase{0xFFFFFFFBu, 5, -10},           // back over it
                                           SinceCase{0x7FFFFFFFu, 0, 0x7FFFFFFF},    // longest span forward
                                           SinceCase{0x80000000u, 0, INT32_MIN}));  // reads as backward

TEST(VirtualClock, MovesOnlyWhenToldAndWraps) {
  VirtualClock clock;
  EXPECT_EQ(clock.Now(), 0u);
  clock.Set(0xFFFFFFF0u);
  EXPECT_EQ(clock.Now(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
  clock.Advance(0x20);
  EXPECT_EQ(clock.Now(), 0x10u);
  EXPECT_EQ(MsSince(clock.Now(), 0xFFFFFFF0u), 0x20);
}

}  // namespace
}  // namespace qumbra
