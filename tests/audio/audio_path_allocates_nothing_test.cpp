// Sending and rendering allocate nothing: the global allocation functions
// of this test program count what the calling thread allocates while a
// test has counting on (other threads, SDL's among them, are not counted).
#include <gtest/gtest.h>

#include <vector>

#include "audio/synth_device.h"
#include "audio/synth_stream.h"
#include "audio_test_util.h"
#include "support/counting_allocator.h"

namespace qumbra {
namespace {

class Counting {
 public:
  Counting() {
    test::AllocationCounter::Reset();
    test::AllocationCounter::thisThread = true;
  }
  ~Counting() { test::AllocationCounter::thisThread = false; }
  long Allocations() const { return test::AllocationCounter::allocations; }
};

TEST(AudioPath, SendingAndFillingAllocateNothing) {
  test::DeviceOnDriver output("dummy");
  ASSERT_TRUE(output.Open());
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  VirtualClock clock;
  SynthDevice device(clock);
  ASSERT_TRUE(device.CreateOffline(24, 6, tones.c_str()));
  SynthStream stream(device);
  ASSERT_TRUE(stream.Init(100));
  std::vector<int16_t> half(stream.HalfSize() / 2);
  stream.Fill(half.data(), stream.HalfSize());  // anything done once, before counting

  Counting counting;
  uint32_t now = 10000;
  for (int block = 0; block < 20; ++block) {
    // Every kind of message and both system commands, due within the block.
    for (uint8_t key = 40; key < 80; key += 3) device.SendShortMessage(now - 120, 0x640090u | uint32_t{key} << 8);
    device.SendShortMessage(now - 110, 0x4A0BB0);  // expression
    device.SendShortMessage(now - 100, 0x2000E0);  // bend
    device.SendShortMessage(now - 90, 0x05C0);     // program
    device.SendShortMessage(now - 80, 0x40D0);     // channel pressure
    device.SendShortMessage(now - 70, 0x40483CA0);  // key pressure
    for (uint8_t key = 40; key < 80; key += 3) device.SendShortMessage(now - 60, 0x400080u | uint32_t{key} << 8);
    device.SendSystemCommand(now - 55, {kSetDrumChannel, 2, 1, 0});
    if (block % 5 == 4) device.SendSystemCommand(now - 55, {kResetAll, 0, 0, 0});
    clock.Set(now);
    ASSERT_TRUE(stream.Fill(half.data(), stream.HalfSize()));
    now += 100;
  }
  for (int i = 0; i < 1200; ++i) device.SendShortMessage(now, 0x643C90);  // past the pool: dropped
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST(AudioPath, OfflineFramesAllocateNothing) {
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  SynthDevice device;
  ASSERT_TRUE(device.CreateOffline(24, 6, tones.c_str()));
  int16_t frame[2];
  device.RenderOfflineFrame(0, frame);
  Counting counting;
  for (uint32_t t = 0; t < 2000; ++t) {
    if (t % 50 == 0) device.SendShortMessage(t, 0x640090u | (40 + t / 50) << 8);
    if (t % 50 == 25) device.SendShortMessage(t, 0x400080u | (40 + t / 50) << 8);
    for (int i = 0; i < 44; ++i) device.RenderOfflineFrame(t, frame);
  }
  EXPECT_FALSE(device.Idle());
  EXPECT_EQ(counting.Allocations(), 0);
}

}  // namespace
}  // namespace qumbra
