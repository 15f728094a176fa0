// Paces the player's frame loop to a frame-rate limit on the millisecond
// clock and measures the rate it achieves over the last 60 frames.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ms_clock.h"

namespace qumbra {

class FrameTimer {
 public:
  explicit FrameTimer(MsClock& clock = SystemClock()) : clock_(clock) {}
  virtual ~FrameTimer() = default;
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Allocates the history and resets; false when it cannot.
  bool Init();
  // Deadline and last frame at the present; every history entry one frame
  // at the target rate (60 when there is no limit).
  void Reset();
  // Once per frame, after the frame's work: waits until the next deadline
  // (deadline + 1000 / target), sleeping all but its last millisecond and
  // spinning on the clock for that, then measures the frame.
  // A loop more than 100 ms behind its deadline gives up catching up.
  void Wait();

  double TargetRate() const { return targetRate_; }
  // Frames per second, 0 for no limit; takes effect at the next Wait.
  void SetTargetRate(double rate) { targetRate_ = rate; }
  double MeasuredRate() const { return measuredRate_; }
  // The last frame's duration in sixtieths of a second; 1 after a frame
  // that fell too far behind.
  double FrameFactor() const { return frameFactor_; }
  float FrameFactorSingle() const { return frameFactorSingle_; }

  static constexpr uint32_t kHistoryLength = 60;
  static constexpr double kMaxLagMs = 100.0;

 private:
  // The deadline as a whole clock value plus a fraction, so that clock
  // comparisons stay signed 32-bit differences across the wrap.
  double SinceDeadline(uint32_t now) const { return double(MsSince(now, deadlineMs_)) - deadlineFraction_; }
  void AdvanceDeadline(double ms);

  MsClock& clock_;
  double targetRate_ = 60.0;  // frames per second; 0 = no limit
  double measuredRate_ = 0.0;
  std::unique_ptr<double[]> history_;  // seconds per frame
  uint32_t historyIndex_ = 0;
  double frameFactor_ = 1.0;
  float frameFactorSingle_ = 1.0f;
  uint32_t deadlineMs_ = 0;
  double deadlineFraction_ = 0.0;  // ms, 0 <= f < 1
  uint32_t lastFrameMs_ = 0;
};

}  // namespace qumbra
