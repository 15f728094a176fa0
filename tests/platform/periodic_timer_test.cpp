#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qumbra {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Steps {
  std::atomic<int> count{0};
  std::atomic<int> stopAt{-1};  // the step that stops the timer from inside
  PeriodicTimer* timer = nullptr;

  static void Step(void* user) {
    auto* self = static_cast<Steps*>(user);
    int n = self->count.fetch_add(1) + 1;
    if (n == self->stopAt.load()) self->timer->Stop();
  }
};

double ElapsedMs(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

class PeriodicTimerPeriod : public ::testing::TestWithParam<uint32_t> {};

// Absolute deadlines never run ahead: at most one step per whole period
// since Start. Lateness is caught up, so a loaded machine still gives most
// of the steps; the lower bound only rules out a timer that barely runs.
TEST_P(PeriodicTimerPeriod, StepsOncePerPeriodOverRealTime) {
  const uint32_t period = GetParam();
  auto timer = CreateSystemTimer();
  Steps steps;
  auto start = Clock::now();
  ASSERT_TRUE(timer->Start(period, &Steps::Step, &steps));
  std::this_thread::sleep_for(milliseconds(400));
  timer->Stop();
  double elapsed = ElapsedMs(start);
  int count = steps.count.load();
  EXPECT_LE(count, static_cast<int>(elapsed / period) + 1);
  EXPECT_GE(count, static_cast<int>(400 / period * 0.4));
}

INSTANTIATE_TEST_SUITE_P(Periods, PeriodicTimerPeriod, ::testing::Values(5u, 20u));

TEST(PeriodicTimer, NoStepRunsAfterStopReturns) {
  auto timer = CreateSystemTimer();
  Steps steps;
  ASSERT_TRUE(timer->Start(5, &Steps::Step, &steps));
  std::this_thread::sleep_for(milliseconds(50));
  timer->Stop();
  int stopped = steps.count.load();
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(steps.count.load(), stopped);
}

TEST(PeriodicTimer, RefusesAZeroPeriodOrNoStep) {
  auto timer = CreateSystemTimer();
  Steps steps;
  EXPECT_FALSE(timer->Start(0, &Steps::Step, &steps));
  EXPECT_FALSE(timer->Start(5, nullptr, &steps));
  timer->Stop();  // never started: nothing
  EXPECT_EQ(steps.count.load(), 0);
}

TEST(PeriodicTimer, StartingAgainReplacesTheRunningThread) {
  auto timer = CreateSystemTimer();
  Steps steps;
  ASSERT_TRUE(timer->Start(5, &Steps::Step, &steps));
  std::this_thread::sleep_for(milliseconds(30));
  auto start = Clock::now();
  int before = steps.count.load();
  ASSERT_TRUE(timer->Start(5, &Steps::Step, &steps));
  std::this_thread::sleep_for(milliseconds(300));
  timer->Stop();
  // Two threads stepping would give up to twice the steps.
  EXPECT_LE(steps.count.load() - before, static_cast<int>(ElapsedMs(start) / 5) + 2);
}

TEST(PeriodicTimer, StopFromInsideAStepEndsAfterThatStep) {
  auto timer = CreateSystemTimer();
  Steps steps;
  steps.timer = timer.get();
  steps.stopAt = 3;
  ASSERT_TRUE(timer->Start(5, &Steps::Step, &steps));
  auto start = Clock::now();
  while (steps.count.load() < 3 && ElapsedMs(start) < 10000) std::this_thread::sleep_for(milliseconds(5));
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(steps.count.load(), 3);
  timer->Stop();  // joins the ended thread
  ASSERT_TRUE(timer->Start(5, &Steps::Step, &steps));  // and the timer runs again
  while (steps.count.load() < 5 && ElapsedMs(start) < 10000) std::this_thread::sleep_for(milliseconds(5));
  timer->Stop();
  EXPECT_GE(steps.count.load(), 5);
}

}  // namespace
}  // namespace qumbra
