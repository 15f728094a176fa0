// The period of the system timer for the whole run of the program.
#pragma once

#include <cstdint>

namespace qumbra {

// Linux has no timer period to set: the millisecond clock counts whole
// milliseconds of CLOCK_MONOTONIC (nanosecond resolution) and the periodic
// timer sleeps to absolute nanosecond deadlines, so the finest period the
// clock offers is always its own unit, 1 ms. The object stays so that
// callers can read the period as they always did.
class TimerResolution {
 public:
  TimerResolution();
  ~TimerResolution() = default;
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

  uint32_t Period() const { return period_; }  // ms

 private:
  uint32_t period_ = 5;  // ms, the value without a clock to ask
};

}  // namespace qumbra
