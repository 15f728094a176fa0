// A periodic callback: the sequencer's 5 ms clock.
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

class PeriodicTimer {
 public:
  using Callback = void (*)(void* user);

  virtual ~PeriodicTimer() = default;
  // Calls step(user) every periodMs on the timer's own thread; false when
  // the timer cannot run.
  virtual bool Start(uint32_t periodMs, Callback step, void* user) = 0;
  // Returns once no step runs or will run.
  virtual void Stop() = 0;
};

// A thread sleeping to absolute CLOCK_MONOTONIC deadlines.
std::unique_ptr<PeriodicTimer> CreateSystemTimer();

}  // namespace qumbra
