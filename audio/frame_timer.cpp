#include "audio/frame_timer.h"

#include <cmath>
#include <new>

namespace qumbra {

bool FrameTimer::Init() {
  history_.reset(new (std::nothrow) double[kHistoryLength]);
  if (!history_) return false;
  Reset();
  return true;
}

void FrameTimer::Reset() {
  uint32_t now = clock_.Now();
  deadlineMs_ = now;
  deadlineFraction_ = 0.0;
  lastFrameMs_ = now;
  historyIndex_ = 0;
  double rate = targetRate_ != 0.0 ? targetRate_ : 60.0;
  if (history_)
    for (uint32_t i = 0; i < kHistoryLength; ++i) history_[i] = 1.0 / rate;
  measuredRate_ = rate;
}

void FrameTimer::AdvanceDeadline(double ms) {
  double whole = std::floor(deadlineFraction_ + ms);
  deadlineFraction_ = deadlineFraction_ + ms - whole;
  deadlineMs_ += static_cast<uint32_t>(static_cast<int64_t>(whole));
}

void FrameTimer::Wait() {
  if (targetRate_ != 0.0) {
    const double period = 1000.0 / targetRate_;
    // The frame rate needs sub-millisecond accuracy that a sleep cannot
    // promise, so the last millisecond is a busy wait on the clock; the
    // time before it goes back to the system.
    for (;;) {
      const double remaining = period - SinceDeadline(clock_.Now());
      if (remaining < 0.0) break;
      if (remaining >= 2.0) clock_.Sleep(static_cast<uint32_t>(remaining) - 1);
    }
    AdvanceDeadline(period);
  } else {
    deadlineMs_ = clock_.Now();
    deadlineFraction_ = 0.0;
  }
  uint32_t now = clock_.Now();
  uint32_t frameMs = now - lastFrameMs_;
  if (SinceDeadline(now) > kMaxLagMs) {
    deadlineMs_ = now;
    deadlineFraction_ = 0.0;
    frameFactor_ = 1.0;
  } else {
    frameFactor_ = frameMs * 0.06;  // 60 frames per 1000 ms
  }
  frameFactorSingle_ = static_cast<float>(frameFactor_);
  if (!history_) return;
  if (historyIndex_ >= kHistoryLength) historyIndex_ = 0;
  history_[historyIndex_] = frameMs * 0.001;
  lastFrameMs_ = now;
  ++historyIndex_;
  double sum = 0.0;
  for (uint32_t i = 0; i < kHistoryLength; ++i) sum += history_[i];
  measuredRate_ = 1.0 / (sum / kHistoryLength);
}

}  // namespace qumbra
