// The millisecond clock every sender and the audio rendering compare against.
// Times are 32-bit and wrap after about 49.7 days: compare them only by
// signed difference (MsSince).
#pragma once

#include <atomic>
#include <cstdint>

namespace qumbra {

class MsClock {
 public:
  virtual ~MsClock() = default;
  virtual uint32_t Now() = 0;  // milliseconds
  // Gives the processor back for about ms milliseconds (never much less;
  // maybe a little more). A clock that moves only when told returns at once.
  virtual void Sleep(uint32_t /*ms*/) {}
};

// CLOCK_MONOTONIC in whole milliseconds, truncated to 32 bits.
MsClock& SystemClock();
inline uint32_t TimeGetTime() { return SystemClock().Now(); }

// The finest step of the system clock, rounded up to whole milliseconds
// (1 wherever CLOCK_MONOTONIC is finer than that); 0 when it cannot be asked.
uint32_t ClockResolutionMs();

// later - earlier as a signed count: correct across the wrap for spans
// shorter than 2^31 ms.
inline int32_t MsSince(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}

// A clock that moves only when told, for offline rendering and tests.
class VirtualClock final : public MsClock {
 public:
  uint32_t Now() override { return now_.load(std::memory_order_acquire); }
  void Set(uint32_t ms) { now_.store(ms, std::memory_order_release); }
  void Advance(uint32_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

 private:
  std::atomic<uint32_t> now_{0};
};

}  // namespace qumbra
