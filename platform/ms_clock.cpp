/*
 * Reads and sleeps on CLOCK_MONOTONIC in milliseconds, through one shared clock object that
 * SystemClock creates on first use.
 */
#include "platform/ms_clock.h"

#include <errno.h>
#include <time.h>

namespace qumbra {

namespace {

class MonotonicClock final : public MsClock {
 public:
  uint32_t Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps after 2^32 ms; compare with MsSince
  }
  void Sleep(uint32_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends the sleep early and leaves the remaining time in ts, so the retry waits only
    // for the rest.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
  }
};

}  // namespace

uint32_t ClockResolutionMs() {
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return 0;
  uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000u + static_cast<uint64_t>(res.tv_nsec);
  // 1 ns gives 1, 4000001 ns gives 5.
  uint64_t ms = (ns + 999999u) / 1000000u;
  return static_cast<uint32_t>(ms < 1 ? 1 : ms);
}

MsClock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace qumbra
