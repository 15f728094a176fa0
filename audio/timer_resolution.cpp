#include "audio/timer_resolution.h"

#include "platform/ms_clock.h"

namespace qumbra {

TimerResolution::TimerResolution() {
  // Nothing to set here: the clock's own resolution is the finest period.
  uint32_t ms = ClockResolutionMs();
  if (ms != 0) period_ = ms;
}

}  // namespace qumbra
