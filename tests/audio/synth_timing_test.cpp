// The device's timing, with a virtual clock and the test in the audio
// thread's place: it calls Fill itself. The oracle is a second engine driven
// directly, each message applied before the frame at which it falls due.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "audio/synth_device.h"
#include "audio/synth_stream.h"
#include "audio_test_util.h"

namespace qumbra {
namespace {

constexpr uint32_t kBufferMs = 100;
constexpr uint32_t kFrames = 4410;  // one half of a 100-ms buffer

constexpr uint32_t NoteOn(uint8_t key) { return 0x640090u | uint32_t{key} << 8; }
constexpr uint32_t NoteOff(uint8_t key) { return 0x400080u | uint32_t{key} << 8; }
constexpr uint32_t Volume(uint8_t value) { return 0x0007B0u | uint32_t{value} << 16; }

// The first frame of a block starting at frame time base whose time,
// base + 10 i / 441, has reached t (signed, as the clock wraps).
uint32_t FirstFrameAt(uint32_t base, uint32_t t) {
  for (uint32_t i = 0; i < kFrames; ++i)
    if (MsSince(base + 10 * i / 441, t) >= 0) return i;
  return kFrames;
}

class SynthTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(output.Open());
    ASSERT_TRUE(device.CreateOffline(24, 6, tones.c_str()));
    ASSERT_TRUE(stream.Init(kBufferMs));
    ASSERT_EQ(stream.HalfSize(), kFrames * 4);
    ASSERT_TRUE(reference.Create(24, tones.c_str()));
  }

  // One half through the stream with the clock at now.
  std::vector<int16_t> Fill(uint32_t now) {
    clock.Set(now);
    std::vector<int16_t> pcm(kFrames * 2);
    EXPECT_TRUE(stream.Fill(pcm.data(), kFrames * 4));
    return pcm;
  }

  using Schedule = std::map<uint32_t, std::vector<uint32_t>>;

  // The same half from an engine driven directly: schedule[i] goes in, in
  // order, right before frame i is rendered.
  static std::vector<int16_t> Render(FmSynth& engine, const Schedule& schedule) {
    std::vector<int32_t> sums(kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i) {
      if (auto due = schedule.find(i); due != schedule.end())
        for (uint32_t m : due->second) engine.ShortMessage(m);
      StereoSum s = engine.RenderFrame();
      sums[2 * i] = s.left;
      sums[2 * i + 1] = s.right;
    }
    std::vector<int16_t> pcm(kFrames * 2);
    ToPcm16(sums.data(), kFrames, 6, pcm.data());
    return pcm;
  }
  std::vector<int16_t> Expected(const Schedule& schedule) { return Render(reference, schedule); }

  static uint32_t FirstSound(const std::vector<int16_t>& pcm) {
    for (uint32_t i = 0; i < kFrames; ++i)
      if (pcm[2 * i] != 0 || pcm[2 * i + 1] != 0) return i;
    return kFrames;
  }

  test::DeviceOnDriver output{"dummy"};
  test::TempFile tones{test::SoundingToneFile(), "fmstone.dat"};
  VirtualClock clock;
  SynthDevice device{clock};
  SynthStream stream{device};
  FmSynth reference;
};

TEST_F(SynthTiming, TheFirstBlockResyncsAndBlocksAdvanceTheClockByTheirLength) {
  EXPECT_EQ(Fill(10000), Expected({}));
  EXPECT_EQ(stream.Clock(), 10100u);  // re-synced from 0, then one half
  Fill(10100);
  EXPECT_EQ(stream.Clock(), 10200u);
}

// A note-on sent at T sounds from the first frame whose time t >= T: with a
// 100-ms buffer that frame is rendered when the clock reads T + 150.
TEST_F(SynthTiming, ANoteSoundsFromTheFirstFrameThatReachesItsTime) {
  const uint32_t T = 10000;
  EXPECT_EQ(Fill(T), Expected({}));  // frame times 9850 ... 9949
  device.SendShortMessage(T, NoteOn(60));
  std::vector<int16_t> block = Fill(T + 100);  // frame times 9950 ... 10049
  uint32_t onset = FirstFrameAt(T + 100 - 150, T);
  ASSERT_EQ(onset, 2205u);  // t = 9950 + 10 * 2205 / 441 = 10000
  EXPECT_EQ(block, Expected({{onset, {NoteOn(60)}}}));
  uint32_t heard = FirstSound(block);
  EXPECT_GE(heard, onset);  // never before its time
  EXPECT_LE(heard, onset + 2);  // and at once (the envelope's hold sample)
}

TEST_F(SynthTiming, ASameTimeBurstAppliesOnOneFrameInSendingOrder) {
  Fill(10000);
  Expected({});
  const uint32_t T = 10020;
  const std::vector<uint32_t> burst = {NoteOn(60), NoteOn(64), NoteOff(60), Volume(50)};
  for (uint32_t m : burst) device.SendShortMessage(T, m);
  std::vector<int16_t> block = Fill(10100);
  uint32_t at = FirstFrameAt(10100 - 150, T);
  EXPECT_EQ(block, Expected({{at, burst}}));
  EXPECT_LT(FirstSound(block), kFrames);
}

TEST_F(SynthTiming, TheOrderOfABurstIsAudible) {
  // Guards the test above: the same burst applied the other way round,
  // note-off before note-on, gives other samples.
  FmSynth reversed;
  ASSERT_TRUE(reversed.Create(24, tones.c_str()));
  EXPECT_EQ(Fill(10000), Expected({}));
  Render(reversed, {});
  const uint32_t T = 10020;
  device.SendShortMessage(T, NoteOn(60));
  device.SendShortMessage(T, NoteOff(60));
  std::vector<int16_t> block = Fill(10100);
  uint32_t at = FirstFrameAt(10100 - 150, T);
  EXPECT_EQ(block, Expected({{at, {NoteOn(60), NoteOff(60)}}}));
  EXPECT_NE(block, Render(reversed, {{at, {NoteOff(60), NoteOn(60)}}}));
}

TEST_F(SynthTiming, ALateSenderAppliesOnTheNextFrameNotRetroactively) {
  std::vector<int16_t> first = Fill(10000);  // frame times 9850 ... 9949
  EXPECT_EQ(first, Expected({}));
  device.SendShortMessage(9900, NoteOn(60));  // a time this block has passed
  std::vector<int16_t> second = Fill(10100);
  EXPECT_EQ(second, Expected({{0, {NoteOn(60)}}}));
}

TEST_F(SynthTiming, AfterAStallTheSkippedEventsApplyAtTheFirstFrameInOrder) {
  Fill(10000);
  Expected({});
  const std::vector<uint32_t> sent = {NoteOn(60), NoteOff(60), NoteOn(67)};
  device.SendShortMessage(10000, sent[0]);
  device.SendShortMessage(10050, sent[1]);
  device.SendShortMessage(10100, sent[2]);
  // The audio thread wakes 250 ms after its last block instead of 100: its
  // clock (10100) is far behind 10350 and jumps there.
  std::vector<int16_t> block = Fill(10350);
  EXPECT_EQ(stream.Clock(), 10450u);
  EXPECT_EQ(block, Expected({{0, sent}}));
}

struct DriftCase {
  int32_t drift;  // device clock minus stream clock at the second block, ms
  bool resyncs;
};

class SynthResync : public SynthTiming, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(SynthResync, OnlyBeyondTwentyFiveMilliseconds) {
  Fill(10000);
  uint32_t now = 10100 + static_cast<uint32_t>(GetParam().drift);
  Fill(now);
  EXPECT_EQ(stream.Clock(), (GetParam().resyncs ? now : 10100u) + 100);
}

INSTANTIATE_TEST_SUITE_P(Drifts, SynthResync,
                         ::testing::Values(DriftCase{-26, true}, DriftCase{-25, false}, DriftCase{0, false},
                                           DriftCase{25, false}, DriftCase{26, true}));

TEST_F(SynthTiming, AThousandMessagesQueueAndTheNextIsDropped) {
  // Nothing renders while they are sent, as when the audio thread is stopped.
  for (uint32_t i = 0; i < SynthDevice::kEventCapacity; ++i) device.SendShortMessage(9000, Volume(static_cast<uint8_t>(i % 100)));
  device.SendShortMessage(9000, Volume(127));  // the 1001st
  Fill(10000);
  EXPECT_EQ(device.Engine()->Channel(0).volume, 99);  // the 1000th, not the 1001st
  EXPECT_TRUE(device.Idle());
  device.SendShortMessage(10000, Volume(77));  // the pool has its slots back
  Fill(10100);
  EXPECT_EQ(device.Engine()->Channel(0).volume, 77);
}

TEST_F(SynthTiming, SystemCommandsApplyInTheSameOrderAsChannelMessages) {
  device.SendShortMessage(9000, Volume(10));
  device.SendSystemCommand(9000, {kSetDrumChannel, 3, 1, 0});
  device.SendSystemCommand(9000, {0, 5, 1, 0});  // no command: not queued
  Fill(10000);
  EXPECT_EQ(device.Engine()->Channel(0).volume, 10);
  EXPECT_TRUE(device.Engine()->Channel(3).rhythm);
  EXPECT_FALSE(device.Engine()->Channel(5).rhythm);
  device.SendSystemCommand(10000, {kResetAll, 0, 0, 0});
  Fill(10100);
  EXPECT_NE(device.Engine()->Channel(0).volume, 10);  // controllers reset
}

// The clock wraps after 2^32 ms: a block straddling the wrap keeps every
// event in time order by signed difference.
TEST_F(SynthTiming, EventsKeepTheirTimesAcrossTheWrap) {
  const uint32_t beforeWrap = 0xFFFFFFF6u;  // 10 ms before it
  const uint32_t afterWrap = 20;
  device.SendShortMessage(beforeWrap, NoteOn(60));
  device.SendShortMessage(afterWrap, NoteOn(67));
  std::vector<int16_t> block = Fill(100);  // frame times 2^32 - 50 ... 49
  const uint32_t base = 100u - 150u;
  uint32_t first = FirstFrameAt(base, beforeWrap);
  uint32_t second = FirstFrameAt(base, afterWrap);
  ASSERT_EQ(first, 1764u);   // 40 ms in
  ASSERT_EQ(second, 3087u);  // 70 ms in, not at once as an unsigned compare would have it
  EXPECT_EQ(block, Expected({{first, {NoteOn(60)}}, {second, {NoteOn(67)}}}));
}

TEST_F(SynthTiming, TheStreamClockRunsOnThroughTheWrapWithoutResyncing) {
  Fill(0xFFFFFF9Bu);
  EXPECT_EQ(stream.Clock(), 0xFFFFFFFFu);  // re-synced, plus 100
  Fill(10);  // 11 ms ahead of the stream clock, across the wrap: no re-sync
  EXPECT_EQ(stream.Clock(), 99u);
  Fill(99 + 30);
  EXPECT_EQ(stream.Clock(), 99u + 130);  // a real jump is still one
}

}  // namespace
}  // namespace qumbra
