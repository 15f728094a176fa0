// SoundStream on real SDL drivers: "disk" writes what the device plays to a
// file at real-time pace, "dummy" discards it.
#include "audio/sound_stream.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "audio_test_util.h"

namespace qumbra {
namespace {

using std::chrono::milliseconds;

struct HalfSizeCase {
  uint32_t bufferMs;
  uint64_t halfBytes;
};

class HalfSizeRule : public ::testing::TestWithParam<HalfSizeCase> {};

TEST_P(HalfSizeRule, RoundsDownToWhole20MsSteps) {
  EXPECT_EQ(SoundStream::HalfSizeFor(2, 44100, 16, GetParam().bufferMs), GetParam().halfBytes);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HalfSizeRule,
                         ::testing::Values(HalfSizeCase{50, 7056},     // 40 ms
                                           HalfSizeCase{75, 10584},    // 60 ms
                                           HalfSizeCase{100, 17640},   // 100 ms
                                           HalfSizeCase{150, 24696},   // 140 ms
                                           HalfSizeCase{200, 35280},   // 200 ms
                                           HalfSizeCase{20, 3528},     // the smallest
                                           HalfSizeCase{19, 0}));      // below one step

// Each half is a run of 16-bit samples counting on from the last half,
// never 0, so played samples are told from silence and from each other.
class CountingStream : public SoundStream {
 public:
  ~CountingStream() override { Close(); }

  bool Fill(void* data, uint32_t bytes) override {
    auto* samples = static_cast<int16_t*>(data);
    std::lock_guard<std::mutex> hold(lock_);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
      samples[i] = static_cast<int16_t>(1 + next_ % 30000);
      produced_.push_back(samples[i]);
      ++next_;
    }
    sizes_.push_back(bytes);
    threads_.push_back(gettid());  // kernel ids: not reused as soon as pthread ids
    if (static_cast<int>(sizes_.size()) == slowFill) std::this_thread::sleep_for(slowFor);
    if (static_cast<int>(sizes_.size()) == stopOnFill) Stop();
    return static_cast<int>(sizes_.size()) != failOnFill;
  }

  size_t Fills() {
    std::lock_guard<std::mutex> hold(lock_);
    return sizes_.size();
  }
  std::vector<uint32_t> Sizes() {
    std::lock_guard<std::mutex> hold(lock_);
    return sizes_;
  }
  std::vector<int16_t> Produced() {
    std::lock_guard<std::mutex> hold(lock_);
    return produced_;
  }
  std::vector<pid_t> Threads() {
    std::lock_guard<std::mutex> hold(lock_);
    return threads_;
  }

  int failOnFill = -1;  // set before Start
  int stopOnFill = -1;
  int slowFill = -1;  // this fill takes slowFor
  milliseconds slowFor{0};

 private:
  std::mutex lock_;
  uint32_t next_ = 0;
  std::vector<int16_t> produced_;
  std::vector<uint32_t> sizes_;
  std::vector<pid_t> threads_;
};

template <class Condition>
bool WaitUntil(Condition done, milliseconds limit = milliseconds(30000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

TEST(SoundStreamDisk, FillsOneHalfAtATimeAndTheDevicePlaysThemInOrder) {
  test::TempFile played("", "played.raw");
  test::DeviceOnDriver output("disk", played.c_str());
  ASSERT_TRUE(output.Open());
  CountingStream stream;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 100));
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 8; }));
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  size_t fills = stream.Fills();
  for (uint32_t size : stream.Sizes()) EXPECT_EQ(size, 17640u);  // one half each
  std::vector<int16_t> produced = stream.Produced();
  stream.Close();
  output.device.Close();  // flushes the file

  // Silence while the device waited for the stream, then the halves as
  // they were filled, then silence again after Stop.
  std::vector<int16_t> file = test::ReadSamples(played.Path());
  size_t start = 0;
  while (start < file.size() && file[start] == 0) ++start;
  ASSERT_LT(start, file.size()) << "nothing was played";
  EXPECT_EQ(start % 2, 0u);  // on a frame boundary
  size_t end = start;
  while (end < file.size() && file[end] != 0) ++end;
  std::vector<int16_t> heard(file.begin() + static_cast<ptrdiff_t>(start), file.begin() + static_cast<ptrdiff_t>(end));
  ASSERT_LE(heard.size(), produced.size());
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), produced.begin())) << "played samples differ from the fills";
  // When fill n was made, the device was playing fill n - 1.
  EXPECT_GE(heard.size(), (fills - 2) * 8820);
  for (size_t i = end; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << "sound after Stop at sample " << i;
}

// A refill that comes too late finds the device playing its half again and
// is skipped: the device plays old samples or silence, never a half being
// written, so every half-length piece of the output is one whole fill or
// silence.
TEST(SoundStreamDisk, ALateRefillIsSkippedInsteadOfWritingUnderTheDevice) {
  test::TempFile played("", "played.raw");
  test::DeviceOnDriver output("disk", played.c_str());
  ASSERT_TRUE(output.Open());
  CountingStream stream;
  stream.slowFill = 2;  // the first refill takes five halves
  stream.slowFor = milliseconds(200);
  ASSERT_TRUE(stream.Open(2, 44100, 16, 50));  // halves of 40 ms
  const size_t half = stream.HalfSize() / 2;   // samples
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 12; }));
  stream.Stop();
  std::vector<int16_t> produced = stream.Produced();
  stream.Close();
  output.device.Close();

  std::vector<int16_t> file = test::ReadSamples(played.Path());
  size_t start = 0;
  while (start < file.size() && file[start] == 0) ++start;
  ASSERT_LT(start, file.size());
  size_t silent = 0, replayed = 0, whole = 0;
  std::vector<bool> seen(produced.size() / half, false);
  for (size_t at = start; at + half <= file.size(); at += half) {
    auto piece = file.begin() + static_cast<ptrdiff_t>(at);
    if (std::all_of(piece, piece + static_cast<ptrdiff_t>(half), [](int16_t v) { return v == 0; })) {
      ++silent;
      continue;
    }
    size_t fill = 0;
    while (fill < seen.size() &&
           !std::equal(piece, piece + static_cast<ptrdiff_t>(half), produced.begin() + static_cast<ptrdiff_t>(fill * half)))
      ++fill;
    ASSERT_LT(fill, seen.size()) << "a torn half at sample " << at;
    replayed += seen[fill];
    seen[fill] = true;
    ++whole;
  }
  EXPECT_GE(whole, 8u);
  EXPECT_GE(silent, 1u);    // the half being written, when the device came to it
  EXPECT_GE(replayed, 1u);  // the other half played again: its refill lost the lock
}

class SoundStreamDummy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(output.Open()); }
  test::DeviceOnDriver output{"dummy"};
};

TEST_F(SoundStreamDummy, RunsAndStopsAndRunsAgain) {
  CountingStream stream;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 50));
  EXPECT_EQ(stream.HalfSize(), 7056u);
  ASSERT_TRUE(stream.Start());
  EXPECT_TRUE(stream.Running());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 3; }));
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  size_t fills = stream.Fills();
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(stream.Fills(), fills);  // no refill after Stop
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= fills + 3; }));
  for (uint32_t size : stream.Sizes()) EXPECT_EQ(size, 7056u);
}

TEST_F(SoundStreamDummy, StopOnAStreamThatNeverStartedDoesNothing) {
  CountingStream stream;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 100));
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Fills(), 0u);
  ASSERT_TRUE(stream.Start());  // still usable
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 1; }));
}

TEST_F(SoundStreamDummy, StartingTwiceStopsTheFirstThread) {
  CountingStream stream;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 50));
  const int threads = test::ThreadCount();
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 2; }));
  pid_t first = stream.Threads().back();
  ASSERT_TRUE(stream.Start());
  EXPECT_EQ(test::ThreadCountOnceAt(threads + 1), threads + 1);
  size_t before = stream.Threads().size();
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= before + 3; }));
  std::vector<pid_t> ids = stream.Threads();
  std::set<pid_t> later(ids.begin() + static_cast<ptrdiff_t>(before), ids.end());
  EXPECT_EQ(later.size(), 1u);
  EXPECT_EQ(later.count(first), 0u);
  stream.Stop();
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
}

class FillFailure : public SoundStreamDummy, public ::testing::WithParamInterface<int> {};

// Fill returning false ends the thread from inside and stops playback; the
// stream stays open until Close, and a later Stop does nothing.
TEST_P(FillFailure, EndsTheThreadFromInside) {
  CountingStream stream;
  stream.failOnFill = GetParam();
  ASSERT_TRUE(stream.Open(2, 44100, 16, 50));
  const int threads = test::ThreadCount();
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return !stream.Running(); }));
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(stream.Fills(), static_cast<size_t>(GetParam()));
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);  // the thread has ended
  stream.Stop();
  EXPECT_FALSE(stream.Running());
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(OnFill, FillFailure, ::testing::Values(1, 3));  // the prefill, a refill

TEST_F(SoundStreamDummy, StopFromInsideFillEndsTheThreadAfterThatFill) {
  CountingStream stream;
  stream.stopOnFill = 2;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 50));
  const int threads = test::ThreadCount();
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return !stream.Running(); }));
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(stream.Fills(), 2u);
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  stream.Stop();  // joins the ended thread
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 3; }));
}

TEST_F(SoundStreamDummy, OpenRefusesWhatTheDeviceCannotPlay) {
  CountingStream stream;
  EXPECT_FALSE(stream.Open(2, 44100, 16, 19));  // half of 0 bytes
  EXPECT_FALSE(stream.Open(2, 44100, 16, SoundStream::kMaxBufferMs + 1));
  EXPECT_FALSE(stream.Open(1, 44100, 16, 100));  // not the device's format
  EXPECT_FALSE(stream.Open(2, 22050, 16, 100));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(stream.Start());  // needs a successful Open
  ASSERT_TRUE(stream.Open(2, 44100, 16, 75));
  EXPECT_EQ(stream.HalfSize(), 10584u);  // a buffer of 21168 bytes
}

TEST_F(SoundStreamDummy, OneStreamAtATimeOnTheDevice) {
  CountingStream first, second;
  ASSERT_TRUE(first.Open(2, 44100, 16, 100));
  EXPECT_FALSE(second.Open(2, 44100, 16, 100));
  first.Close();
  EXPECT_TRUE(second.Open(2, 44100, 16, 100));
}

TEST_F(SoundStreamDummy, ClosingTheDeviceClosesItsStream) {
  CountingStream stream;
  ASSERT_TRUE(stream.Open(2, 44100, 16, 100));
  ASSERT_TRUE(stream.Start());
  ASSERT_TRUE(WaitUntil([&] { return stream.Fills() >= 1; }));
  output.device.Close();
  EXPECT_FALSE(stream.Running());
  EXPECT_FALSE(stream.IsOpen());
}

TEST(SoundStream, OpenNeedsAnOpenDevice) {
  CountingStream stream;
  EXPECT_FALSE(stream.Open(2, 44100, 16, 100));  // no device at all
  SoundDevice closed;
  EXPECT_FALSE(stream.Open(2, 44100, 16, 100));  // a device that is not open
}

}  // namespace
}  // namespace qumbra
