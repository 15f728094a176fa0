#include "platform/periodic_timer.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/thread_priority.h"

namespace qumbra {

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;
// A timer that wakes this far behind its deadline (a stall, a suspended
// process) starts afresh from the present instead of running the missed
// steps back to back; smaller delays are caught up, so the steps keep time
// on average.
constexpr int64_t kMaxCatchUpNs = 100 * kNsPerMs;

int64_t ToNs(const timespec& ts) { return int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec; }

timespec FromNs(int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
  ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
  return ts;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ToNs(ts);
}

class SystemTimer;
// The timer whose step runs on this thread, so Stop from inside a step
// does not join its own thread.
thread_local const SystemTimer* tl_runningTimer = nullptr;

class SystemTimer final : public PeriodicTimer {
 public:
  ~SystemTimer() override { Stop(); }

  bool Start(uint32_t periodMs, Callback step, void* user) override {
    if (periodMs == 0 || step == nullptr || tl_runningTimer == this) return false;
    Stop();
    stop_.store(false, std::memory_order_relaxed);
    try {
      thread_ = std::thread(&SystemTimer::Run, this, int64_t{periodMs} * kNsPerMs, step, user);
    } catch (...) {
      return false;
    }
    return true;
  }

  void Stop() override {
    stop_.store(true, std::memory_order_release);
    // From inside a step the thread ends when the step returns; the next
    // Stop or Start on another thread joins it.
    if (tl_runningTimer == this) return;
    if (thread_.joinable()) thread_.join();  // at most one period of sleep
  }

 private:
  void Run(int64_t periodNs, Callback step, void* user) {
    tl_runningTimer = this;
    RaiseCurrentThreadPriority();
    int64_t deadline = MonotonicNs();
    while (!stop_.load(std::memory_order_acquire)) {
      deadline += periodNs;
      timespec wake = FromNs(deadline);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
      }
      if (stop_.load(std::memory_order_acquire)) break;
      step(user);
      int64_t now = MonotonicNs();
      if (now - deadline > kMaxCatchUpNs) deadline = now;
    }
    tl_runningTimer = nullptr;
  }

  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<PeriodicTimer> CreateSystemTimer() { return std::make_unique<SystemTimer>(); }

}  // namespace qumbra
