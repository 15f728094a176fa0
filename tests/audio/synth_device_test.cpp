// SynthDevice as the programs use it: created on an open sound device with
// a real tone file, its audio thread running on a real SDL driver; and the
// offline rendering of qumplay --render.
#include "audio/synth_device.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "audio_test_util.h"

namespace qumbra {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t kNoteOn60 = 0x643C90;
constexpr uint32_t kNoteOff60 = 0x403C80;

class LiveSynthDevice : public ::testing::Test {
 protected:
  test::TempFile tones{test::SoundingToneFile(), "fmstone.dat"};
  test::TempFile broken{test::Crlf("qumbratone 0.7\ntone[1]{con(64)}\n"), "broken.dat"};
};

TEST_F(LiveSynthDevice, CreateNeedsAnOpenSoundDevice) {
  SynthDevice synth;
  const int threads = test::ThreadCount();
  EXPECT_FALSE(synth.Create(100, 24, 6, tones.c_str()));
  SoundDevice closed;
  EXPECT_FALSE(synth.Create(100, 24, 6, tones.c_str()));
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  EXPECT_EQ(synth.Engine(), nullptr);
}

TEST_F(LiveSynthDevice, AFailedCreateLeavesNothingRunningAndTheNextCreateWorks) {
  test::DeviceOnDriver output("dummy");
  ASSERT_TRUE(output.Open());
  const int threads = test::ThreadCount();
  SynthDevice synth;
  EXPECT_FALSE(synth.Create(100, 24, 6, broken.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 2);  // what the module shows
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  EXPECT_EQ(synth.Engine(), nullptr);
  EXPECT_FALSE(synth.Create(19, 24, 6, tones.c_str()));  // no stream for under 20 ms
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  EXPECT_FALSE(synth.Create(100, 24, 6, "/no/such/tone/file"));
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  ASSERT_TRUE(synth.Create(100, 24, 6, tones.c_str()));  // the module's retry
  EXPECT_EQ(synth.ToneErrorLine(), 0);
  EXPECT_EQ(test::ThreadCountOnceAt(threads + 1), threads + 1);  // the audio thread
  synth.Destroy();
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  synth.Destroy();  // again: nothing
  ASSERT_TRUE(synth.Create(100, 24, 6, tones.c_str()));
  ASSERT_TRUE(synth.Create(100, 24, 6, tones.c_str()));  // over a running one
  EXPECT_EQ(test::ThreadCountOnceAt(threads + 1), threads + 1);
}

// $QUMBRA_REPLAY_MB: a count of megabytes up to the most, else the default.
TEST(ReplayRoomSetting, TakesACountElseTheDefault) {
  constexpr size_t kDefault = SynthDevice::kReplayMegabytes;
  const struct {
    const char* text;
    size_t megabytes;
  } kCases[] = {{nullptr, kDefault}, {"", kDefault},    {"0", 0},           {"1", 1},
                {"512", 512},        {"16384", 16384}, {"16385", kDefault}, {"99999", kDefault},
                {"123456", kDefault}, {"-1", kDefault}, {"12k", kDefault},   {" 8", kDefault}};
  for (const auto& c : kCases)
    EXPECT_EQ(SynthDevice::ReplayMegabytes(c.text), c.megabytes) << (c.text ? c.text : "(unset)");
}

TEST_F(LiveSynthDevice, CreateOfflineStartsNoThread) {
  const int threads = test::ThreadCount();
  SynthDevice synth;
  ASSERT_TRUE(synth.CreateOffline(24, 6, tones.c_str()));  // no sound device needed
  EXPECT_EQ(test::ThreadCountOnceAt(threads), threads);
  EXPECT_NE(synth.Engine(), nullptr);
  EXPECT_FALSE(synth.CreateOffline(24, 6, broken.c_str()));
  EXPECT_EQ(synth.ToneErrorLine(), 2);
}

// The disk driver writes at real-time pace, so bytes in the file are time:
// the note, sent when the file held S bytes, must start no earlier than the
// latency (100 ms of buffer + 50 ms) later.
TEST_F(LiveSynthDevice, ANoteSentLiveIsHeardAfterTheLatency) {
  test::TempFile played("", "played.raw");
  test::DeviceOnDriver output("disk", played.c_str());
  ASSERT_TRUE(output.Open());
  SynthDevice synth;
  ASSERT_TRUE(synth.Create(100, 24, 6, tones.c_str()));
  std::this_thread::sleep_for(milliseconds(400));  // playing silence
  struct stat written {};
  ASSERT_EQ(stat(played.c_str(), &written), 0);
  synth.SendShortMessage(TimeGetTime(), kNoteOn60);
  std::this_thread::sleep_for(milliseconds(1000));
  synth.Destroy();
  output.device.Close();

  std::vector<int16_t> file = test::ReadSamples(played.Path());
  size_t onset = 0;
  while (onset < file.size() && file[onset] == 0) ++onset;
  ASSERT_LT(onset, file.size()) << "the note was never heard";
  // 4 bytes a frame, 44.1 frames a millisecond. What the file held at the
  // send is an underestimate (stdio buffering), which only lengthens this.
  double afterSendMs = (double(onset) * 2 - double(written.st_size)) / 4 / 44.1;
  EXPECT_GE(afterSendMs, 150.0);
  EXPECT_LE(afterSendMs, 1000.0);
  size_t loud = 0;
  for (size_t i = onset; i < file.size(); ++i) loud += file[i] != 0;
  EXPECT_GT(loud, size_t{44100});  // held for the rest of the second
}

// Offline: every message with time <= t goes in before frame t renders.
class OfflineSynthDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(synth.CreateOffline(24, 6, tones.c_str()));
    ASSERT_TRUE(reference.Create(24, tones.c_str()));
  }
  std::vector<int16_t> Render(uint32_t t, uint32_t frames) {
    std::vector<int16_t> pcm(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) synth.RenderOfflineFrame(t, &pcm[2 * i]);
    return pcm;
  }
  std::vector<int16_t> RenderReference(uint32_t frames) {
    std::vector<int16_t> pcm(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
      StereoSum s = reference.RenderFrame();
      const int32_t sums[2] = {s.left, s.right};
      ToPcm16(sums, 1, 6, &pcm[2 * i]);
    }
    return pcm;
  }
  test::TempFile tones{test::SoundingToneFile(), "fmstone.dat"};
  SynthDevice synth;
  FmSynth reference;
};

TEST_F(OfflineSynthDevice, AppliesWhatIsDueInSendingOrderThenRenders) {
  EXPECT_TRUE(synth.Idle());
  synth.SendShortMessage(10, kNoteOn60);
  synth.SendShortMessage(10, 0x0007B0 | 90 << 16);  // volume 90
  EXPECT_FALSE(synth.Idle());  // waiting in the queue
  EXPECT_EQ(Render(9, 100), RenderReference(100));  // not due yet
  EXPECT_FALSE(synth.Idle());
  reference.ShortMessage(kNoteOn60);
  reference.ShortMessage(0x0007B0 | 90 << 16);
  std::vector<int16_t> sounding = Render(10, 2000);
  EXPECT_EQ(sounding, RenderReference(2000));
  EXPECT_NE(sounding, std::vector<int16_t>(4000, 0));
  EXPECT_FALSE(synth.Idle());  // a voice sounds
  synth.SendShortMessage(20, kNoteOff60);
  for (int i = 0; i < 44100 && !synth.Idle(); ++i) Render(20, 1);
  EXPECT_TRUE(synth.Idle());  // released and ended within a second
}

TEST_F(OfflineSynthDevice, DueMeansNotLaterBySignedDifference) {
  // 21 ms after 0xFFFFFFF0 is 5: not due yet, though 5 < 0xFFFFFFF0.
  synth.SendShortMessage(5, kNoteOn60);
  Render(0xFFFFFFF0u, 10);
  EXPECT_TRUE(synth.Engine()->activeVoices.Empty());
  Render(4, 10);
  EXPECT_TRUE(synth.Engine()->activeVoices.Empty());
  Render(5, 1);
  EXPECT_FALSE(synth.Engine()->activeVoices.Empty());
}

TEST_F(OfflineSynthDevice, ApplyingAloneLetsTheCallerLookBeforeTheFrame) {
  synth.SendShortMessage(10, kNoteOn60);
  synth.ApplyOfflineEvents(9);
  EXPECT_TRUE(synth.Engine()->activeVoices.Empty());
  synth.ApplyOfflineEvents(10);
  EXPECT_FALSE(synth.Engine()->activeVoices.Empty());  // applied, nothing rendered
  reference.ShortMessage(kNoteOn60);
  EXPECT_EQ(Render(10, 100), RenderReference(100));  // and not applied twice
}

TEST_F(OfflineSynthDevice, FramesAtOnceAreTheFramesOneByOne) {
  // A message waiting for a later time, two due now: the block applies the
  // due ones before its first frame and leaves the other waiting.
  synth.SendShortMessage(10, kNoteOn60);
  synth.SendShortMessage(10, 0x0007B0 | 90 << 16);
  synth.SendShortMessage(11, kNoteOff60);
  reference.ShortMessage(kNoteOn60);
  reference.ShortMessage(0x0007B0 | 90 << 16);
  std::vector<int32_t> sums(2 * 45, -1);
  synth.RenderOfflineSums(10, 45, sums.data());
  std::vector<int16_t> pcm(2 * 45);
  ToPcm16(sums.data(), 45, synth.LevelShift(), pcm.data());
  EXPECT_EQ(pcm, RenderReference(45));
  EXPECT_NE(pcm, std::vector<int16_t>(90, 0));
  synth.RenderOfflineSums(11, 0, sums.data());  // no frame, the note-off applied
  reference.ShortMessage(kNoteOff60);
  EXPECT_EQ(Render(11, 100), RenderReference(100));
}

TEST_F(OfflineSynthDevice, FramesUntilIdleStopAfterTheFirstThatLeavesItIdle) {
  std::vector<int32_t> sums(2 * 45, -1);
  EXPECT_EQ(synth.RenderOfflineSumsUntilIdle(10, 45, sums.data()), 1u);  // idle from the start
  EXPECT_EQ(sums[0], 0);
  // A message waiting for a later time keeps it busy without a voice.
  synth.SendShortMessage(12, kNoteOn60);
  EXPECT_EQ(synth.RenderOfflineSumsUntilIdle(10, 45, sums.data()), 45u);
  EXPECT_EQ(synth.RenderOfflineSumsUntilIdle(11, 45, sums.data()), 45u);
  // Then the note it starts (and never ends).
  reference.ShortMessage(kNoteOn60);
  EXPECT_EQ(synth.RenderOfflineSumsUntilIdle(12, 45, sums.data()), 45u);
  std::vector<int16_t> pcm(2 * 45);
  ToPcm16(sums.data(), 45, synth.LevelShift(), pcm.data());
  EXPECT_EQ(pcm, RenderReference(45));
  EXPECT_NE(pcm, std::vector<int16_t>(90, 0));
}

TEST_F(OfflineSynthDevice, QuietMillisecondsLastUntilTheFirstWaitingMessageIsDue) {
  EXPECT_EQ(synth.OfflineQuietMs(10, 5), 5u);  // nothing waits
  synth.SendShortMessage(13, kNoteOn60);
  synth.SendShortMessage(11, kNoteOff60);  // sent later: waits behind the first
  struct Case {
    uint32_t t, most, quiet;
  };
  for (const Case c : {Case{10, 5, 3}, Case{10, 2, 2}, Case{12, 5, 1}, Case{13, 5, 0}, Case{20, 5, 0}})
    EXPECT_EQ(synth.OfflineQuietMs(c.t, c.most), c.quiet) << "at " << c.t << ", at most " << c.most;
  synth.ApplyOfflineEvents(13);  // both
  EXPECT_EQ(synth.OfflineQuietMs(13, 5), 5u);
  // Across the wrap of the millisecond clock.
  synth.SendShortMessage(2, kNoteOn60);
  EXPECT_EQ(synth.OfflineQuietMs(0xFFFFFFFEu, 10), 4u);
}

TEST_F(OfflineSynthDevice, AFullQueueDrainedOrDestroyedStillTakesTheNextMessage) {
  // An offline frame skips the queue's lock when nothing waits: the count it
  // reads must follow the queue through a drop, a drain and a re-creation.
  for (uint32_t i = 0; i < SynthDevice::kEventCapacity; ++i) synth.SendShortMessage(10, 0x0007B0 | 90 << 16);
  synth.SendShortMessage(10, kNoteOn60);  // the 1001st: dropped
  Render(10, 1);
  EXPECT_TRUE(synth.Engine()->activeVoices.Empty());
  EXPECT_TRUE(synth.Idle());
  synth.SendShortMessage(11, kNoteOn60);
  Render(10, 1);
  EXPECT_TRUE(synth.Engine()->activeVoices.Empty());  // not due
  Render(11, 1);
  EXPECT_FALSE(synth.Engine()->activeVoices.Empty());

  synth.SendShortMessage(50, kNoteOn60);  // still waiting when the device goes
  synth.Destroy();
  ASSERT_TRUE(synth.CreateOffline(24, 6, tones.c_str()));
  EXPECT_TRUE(synth.Idle());
  synth.SendShortMessage(10, kNoteOn60);
  reference.ShortMessage(kNoteOn60);
  std::vector<int16_t> pcm(2 * 100);
  for (uint32_t i = 0; i < 100; ++i) {
    int32_t sums[2];
    ASSERT_EQ(synth.RenderOfflineSumsUntilIdle(10, 1, sums), 1u);
    ToPcm16(sums, 1, synth.LevelShift(), &pcm[2 * i]);
  }
  EXPECT_EQ(pcm, RenderReference(100));
  EXPECT_NE(pcm, std::vector<int16_t>(200, 0));
}

TEST(SynthDeviceNotCreated, DropsMessagesAndRendersSilence) {
  SynthDevice synth;
  synth.SendShortMessage(0, kNoteOn60);
  synth.SendSystemCommand(0, {kResetAll, 0, 0, 0});
  int16_t frame[2] = {1, 1};
  synth.RenderOfflineFrame(0, frame);
  EXPECT_EQ(frame[0], 0);
  EXPECT_EQ(frame[1], 0);
  int32_t sums[6] = {1, 2, 3, 4, 5, 6};
  synth.RenderOfflineSums(0, 3, sums);
  EXPECT_EQ(std::vector<int32_t>(sums, sums + 6), std::vector<int32_t>(6, 0));
  EXPECT_TRUE(synth.Idle());
  EXPECT_EQ(synth.ToneErrorLine(), 0);
}

}  // namespace
}  // namespace qumbra
