#include "audio/timer_resolution.h"

#include <time.h>

namespace qumbra {

TimerResolution::TimerResolution() {
  // The clock's reported resolution, rounded up to the millisecond clock's
  // unit: 1 ms wherever CLOCK_MONOTONIC is finer than that.
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return;
  uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000u + static_cast<uint64_t>(res.tv_nsec);
  uint64_t ms = (ns + 999999u) / 1000000u;
  period_ = static_cast<uint32_t>(ms < 1 ? 1 : ms);
}

}  // namespace qumbra
