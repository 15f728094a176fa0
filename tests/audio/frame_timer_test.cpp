#include "audio/frame_timer.h"

#include <gtest/gtest.h>

#include "audio/timer_resolution.h"

namespace qumbra {
namespace {

// A clock that moves 1 ms each time it is read, as the busy wait reads it,
// plus whatever the test spends on a frame's work.
class SteppingClock final : public MsClock {
 public:
  explicit SteppingClock(uint32_t start = 0) : now_(start) {}
  uint32_t Now() override { return now_++; }
  void Work(uint32_t ms) { now_ += ms; }
  uint32_t Peek() const { return now_; }

 private:
  uint32_t now_;
};

// The stepping clock whose sleep moves it, as the real clock moves while
// the thread sleeps; it counts what was slept.
class SleepingClock final : public MsClock {
 public:
  uint32_t Now() override { return now_++; }
  void Sleep(uint32_t ms) override {
    now_ += ms;
    slept += ms;
  }
  void Work(uint32_t ms) { now_ += ms; }
  uint32_t Peek() const { return now_; }
  uint32_t slept = 0;

 private:
  uint32_t now_ = 0;
};

// A frame of 5 ms work at 60 frames a second waits about 11 ms (less the
// clock's own reads here): all but the last millisecond or two asleep, and
// released when a spin alone would be.
TEST(FrameTimerSleepTest, SleepsAllButTheLastMillisecondAndKeepsTheDeadlines) {
  SleepingClock sleeping;
  SteppingClock spinning;
  FrameTimer napper{sleeping};
  FrameTimer spinner{spinning};
  ASSERT_TRUE(napper.Init());
  ASSERT_TRUE(spinner.Init());
  for (int i = 0; i < 600; ++i) {
    sleeping.Work(5);
    spinning.Work(5);
    const uint32_t sleptBefore = sleeping.slept;
    napper.Wait();
    spinner.Wait();
    EXPECT_GE(sleeping.slept - sleptBefore, 7u) << "frame " << i;
    // The spin reads the clock once per millisecond; the sleeper a few times.
    EXPECT_NEAR(double(sleeping.Peek()), double(spinning.Peek()), 3.0) << "frame " << i;
  }
  EXPECT_NEAR(napper.MeasuredRate(), 60.0, 0.5);
  EXPECT_GT(sleeping.slept, 600u * 7u);
}

class FrameTimerTest : public ::testing::Test {
 protected:
  SteppingClock clock;
  FrameTimer timer{clock};
};

TEST_F(FrameTimerTest, SixtyFramesAreReleasedOnFractionalDeadlines) {
  ASSERT_TRUE(timer.Init());  // reads 0
  uint32_t start = 0;
  timer.Wait();
  // Released once the clock is past 16.67 and again past 33.33 and 50.00:
  // the deadline keeps its fraction, so three frames take 50 ms.
  uint32_t first = clock.Peek();
  timer.Wait();
  timer.Wait();
  uint32_t third = clock.Peek();
  EXPECT_GE(first - start, 17u);
  EXPECT_LE(first - start, 19u);
  EXPECT_GE(third - start, 51u);
  EXPECT_LE(third - start, 53u);  // not 3 x 17 + reads: no rounding up per frame
}

TEST_F(FrameTimerTest, KeepsTheTargetRateOverManyFrames) {
  ASSERT_TRUE(timer.Init());
  uint32_t start = clock.Peek();
  for (int i = 0; i < 600; ++i) {
    clock.Work(5);  // the frame's work
    timer.Wait();
  }
  // 600 frames at 60 per second: 10 s, within a couple of reads.
  EXPECT_NEAR(double(clock.Peek() - start), 10000.0, 3.0);
  EXPECT_NEAR(timer.MeasuredRate(), 60.0, 0.5);
}

TEST_F(FrameTimerTest, MeasuredRateStartsAtTheTarget) {
  timer.SetTargetRate(80.0);
  ASSERT_TRUE(timer.Init());
  EXPECT_DOUBLE_EQ(timer.MeasuredRate(), 80.0);
}

TEST_F(FrameTimerTest, NoLimitDoesNotWaitButStillMeasures) {
  timer.SetTargetRate(0.0);
  ASSERT_TRUE(timer.Init());
  EXPECT_DOUBLE_EQ(timer.MeasuredRate(), 60.0);  // the history starts at 60
  for (int i = 0; i < 60; ++i) {
    clock.Work(8);
    uint32_t before = clock.Peek();
    timer.Wait();
    EXPECT_LE(clock.Peek() - before, 2u);  // two reads, no wait
  }
  // Each frame: 8 ms of work plus the two reads of Wait = 10 ms.
  EXPECT_NEAR(timer.MeasuredRate(), 100.0, 1e-9);
}

TEST_F(FrameTimerTest, FrameFactorIsTheFrameInSixtiethsOfASecond) {
  timer.SetTargetRate(0.0);
  ASSERT_TRUE(timer.Init());
  clock.Work(18);  // 18 ms of work + Wait's two reads = 20 ms since the last frame
  timer.Wait();
  EXPECT_NEAR(timer.FrameFactor(), 1.2, 1e-9);
  EXPECT_FLOAT_EQ(timer.FrameFactorSingle(), 1.2f);
}

TEST_F(FrameTimerTest, AFrameFarBehindItsDeadlineGivesUpCatchingUp) {
  ASSERT_TRUE(timer.Init());
  timer.Wait();
  clock.Work(150);  // a frame of 150 ms
  uint32_t before = clock.Peek();
  timer.Wait();
  EXPECT_LE(clock.Peek() - before, 2u);  // the deadline had passed: no wait
  EXPECT_DOUBLE_EQ(timer.FrameFactor(), 1.0);
  // The deadline jumped to the present, so the next frame waits a full
  // period again instead of running back to back.
  uint32_t now = clock.Peek();
  timer.Wait();
  EXPECT_GE(clock.Peek() - now, 16u);
}

TEST_F(FrameTimerTest, ALateFrameWithinTheLimitIsCaughtUp) {
  ASSERT_TRUE(timer.Init());
  timer.Wait();
  clock.Work(40);  // 40 ms behind, within 100: no jump
  timer.Wait();
  EXPECT_GT(timer.FrameFactor(), 2.0);
  uint32_t before = clock.Peek();
  timer.Wait();  // still behind: the next deadline has passed too, no wait
  EXPECT_LE(clock.Peek() - before, 2u);
}

TEST(FrameTimerWrap, DeadlinesHoldAcrossTheClocksWrap) {
  SteppingClock clock(0xFFFFFFFFu - 30);
  FrameTimer timer(clock);
  ASSERT_TRUE(timer.Init());
  uint32_t start = clock.Peek() - 1;
  for (int i = 0; i < 6; ++i) timer.Wait();
  // Six frames at 60: 100 ms, straight through the wrap.
  EXPECT_NEAR(double(clock.Peek() - start), 100.0, 4.0);
  EXPECT_NEAR(timer.FrameFactor(), 1.0, 0.15);
}

TEST(TimerResolution, PeriodIsTheMillisecondClocksUnit) {
  TimerResolution resolution;
  EXPECT_EQ(resolution.Period(), 1u);
}

}  // namespace
}  // namespace qumbra
