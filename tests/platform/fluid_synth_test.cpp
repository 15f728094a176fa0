// The software wavetable synthesizer on a real FluidSynth with the system's
// GM SoundFont: rendered offline, or through FluidSynth's file driver.
#include "platform/fluid_synth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "support/jack_server.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::ScopedEnv;

constexpr uint32_t kRate = 44100;

// Packs a control change with the status in the lowest byte: Cc(1, 7, 5) is 0x0507B1.
uint32_t Cc(uint32_t channel, uint32_t controller, uint32_t value) {
  return (0xB0 | channel) | controller << 8 | value << 16;
}

// The largest magnitude of every millisecond rendered from now on.
std::vector<int> RenderPeaks(FluidSynth& synth, int ms) {
  std::vector<int> peaks;
  // One step is 44 stereo frames, 88 samples, because 44100 / 1000 is cut to a whole number. 900
  // steps are therefore about 898 ms of sound.
  std::vector<int16_t> frames(2 * kRate / 1000);
  for (int i = 0; i < ms; ++i) {
    synth.Render(frames.data(), static_cast<int>(kRate / 1000));
    int peak = 0;
    // Left and right are interleaved and both count. Widening to int first keeps the magnitude of
    // -32768 representable.
    for (int16_t s : frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
    peaks.push_back(peak);
  }
  return peaks;
}

// Covers the steps from from up to but not including to, cut off at the end of the data. An empty
// range gives 0.
int Peak(const std::vector<int>& peaks, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < to && i < peaks.size(); ++i) peak = std::max(peak, peaks[i]);
  return peak;
}

// The synthesizer is opened without an audio device. Sound is produced as fast as Render asks for
// it, so these tests need no real waiting.
class FluidSynthTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(synth.Open(kRate, false, FluidSynth::Audio::kOffline)) << synth.Error(); }
  FluidSynth synth;
};

TEST(FluidSoundFontTest, EnvironmentFirstThenTheSystemsDefault) {
  {
    // Lasts to the end of the inner block, so the second half of the test starts without this
    // value. The file does not have to exist for its name to be returned.
    ScopedEnv named("QUMPLAY_SOUNDFONT", "/somewhere/else.sf2");
    EXPECT_EQ(FindGmSoundFont(), "/somewhere/else.sf2");
  }
  ScopedEnv none("QUMPLAY_SOUNDFONT", nullptr);
  ASSERT_TRUE(std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) << "scripts/setup installs it";
  EXPECT_EQ(FindGmSoundFont(), "/usr/share/sounds/sf2/default-GM.sf2");
}

TEST_F(FluidSynthTest, ListsTheSoundFontsMelodicBanksAndDrumKits) {
  bool piano = false, standardKit = false;
  for (const FluidPreset& p : synth.Presets()) {
    piano |= p.bank == 0 && p.program == 0;
    standardKit |= p.bank == kFluidDrumBank && p.program == 0;
  }
  EXPECT_TRUE(piano);
  EXPECT_TRUE(standardKit);
  // The 128 melodic programs of General MIDI and at least one drum kit.
  EXPECT_GE(synth.Presets().size(), 128u + 1u);
}

TEST_F(FluidSynthTest, ANoteSoundsAtItsTimeAndNotBefore) {
  const uint32_t start = synth.NowMs();
  synth.ScheduleShort(start + 100, 0x7F3C90);  // note 60 on
  synth.ScheduleShort(start + 400, 0x003C80);  // and off
  // Due earlier than the message queued before it. The test only asks that it has arrived by the
  // end.
  synth.ScheduleShort(start + 100, Cc(1, 7, 5));
  EXPECT_EQ(synth.Waiting().size(), 3u);
  const std::vector<int> peaks = RenderPeaks(synth, 900);
  // Silence is checked up to step 98 and sound from step 102, which leaves a small margin around
  // the due time of 100.
  EXPECT_LT(Peak(peaks, 0, 98), 8) << "dither only";
  EXPECT_GT(Peak(peaks, 102, 400), 1000);
  // The note has some 450 ms to fade after its end at 400 and must then be below a twentieth of
  // its peak.
  EXPECT_LT(Peak(peaks, 850, 900), Peak(peaks, 102, 400) / 20) << "the note off came";
  EXPECT_EQ(synth.Controller(1, 7), 5);
  EXPECT_TRUE(synth.Waiting().empty());
}

// FluidSynth's sequencer alone may reorder events of one millisecond: a data
// entry before its RPN select, a controller before the reset that should
// have cleared it.
TEST_F(FluidSynthTest, MessagesOfOneMillisecondKeepTheirOrder) {
  const uint8_t gsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const uint32_t at = synth.NowMs() + 20;
  // Must be wiped out by the reset that follows it in the same millisecond.
  synth.ScheduleShort(at, Cc(0, 7, 10));
  synth.ScheduleSysEx(at, gsReset, sizeof gsReset);
  for (uint32_t ch = 0; ch < 16; ++ch) {
    // Controllers 101 and 100 select RPN 0, the pitch bend range; 6 and 38 then set its semitones
    // and cents. Channel 0 gets 1 semitone and channel 15 gets 16, so a value on the wrong channel
    // shows.
    synth.ScheduleShort(at, Cc(ch, 101, 0));
    synth.ScheduleShort(at, Cc(ch, 100, 0));
    synth.ScheduleShort(at, Cc(ch, 6, ch + 1));
    synth.ScheduleShort(at, Cc(ch, 38, 0));
    synth.ScheduleShort(at, Cc(ch, 101, 127));  // RPN null: later data entries change nothing
    synth.ScheduleShort(at, Cc(ch, 100, 127));
    // If this overtook the null selection, the range would read 24.
    synth.ScheduleShort(at, Cc(ch, 6, 24));
  }
  // Sent behind the reset, so it has to survive. Together with channel 0 it pins the reset between
  // the two volumes.
  synth.ScheduleShort(at, Cc(1, 7, 33));
  RenderPeaks(synth, 40);
  EXPECT_EQ(synth.Controller(0, 7), 100) << "the reset came after the first volume";
  EXPECT_EQ(synth.Controller(1, 7), 33);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(synth.PitchBendRange(ch), ch + 1) << "channel " << ch;
}

// One way for Open to fail. A null pointer leaves the environment variable unset.
struct FailCase {
  const char* name;
  const char* soundFont;  // $QUMPLAY_SOUNDFONT; none: the system's
  const char* driver;     // $QUMPLAY_FLUID_DRIVER
  const char* file;       // $QUMPLAY_FLUID_FILE
  const char* error;      // the start of Error()
};

class FluidSynthOpenFails : public testing::TestWithParam<FailCase> {};

TEST_P(FluidSynthOpenFails, LeavesNothingOpen) {
  const FailCase& c = GetParam();
  // The variables are set before Open reads them and, being declared before synth, outlive it.
  ScopedEnv font("QUMPLAY_SOUNDFONT", c.soundFont);
  ScopedEnv driver("QUMPLAY_FLUID_DRIVER", c.driver);
  ScopedEnv file("QUMPLAY_FLUID_FILE", c.file);
  FluidSynth synth;
  EXPECT_FALSE(synth.Open(22050, true, FluidSynth::Audio::kDriver));
  EXPECT_FALSE(synth.IsOpen());
  // rfind with position 0 can match only at the very start, so the message may go on with details.
  EXPECT_EQ(synth.Error().rfind(c.error, 0), 0u) << synth.Error();
  EXPECT_TRUE(synth.Presets().empty());
  synth.ScheduleShort(synth.NowMs(), 0x7F3C90);  // nothing to send to, nothing breaks
  EXPECT_TRUE(synth.Waiting().empty());
}

// The first two cases fail on the SoundFont, the last two on the driver with the system's
// SoundFont in place. The names become part of the test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FluidSynthOpenFails,
                         testing::Values(FailCase{"missing_soundfont", "/nonexistent/gm.sf2", "file", "/dev/null",
                                                  "cannot load the SoundFont"},
                                         FailCase{"not_a_soundfont", "/etc/hostname", "file", "/dev/null",
                                                  "cannot load the SoundFont"},
                                         FailCase{"unknown_driver", nullptr, "qumbra-no-such-driver", nullptr,
                                                  "cannot open the FluidSynth audio driver qumbra-no-such-driver"},
                                         FailCase{"file_in_missing_folder", nullptr, "file", "/nonexistent/dir/out.raw",
                                                  "cannot open the FluidSynth audio driver file"}),
                         [](const testing::TestParamInfo<FailCase>& p) { return p.param.name; });

// The file driver writes in real time, 16-bit stereo at the chosen rate.
TEST(FluidSynthDriverTest, FileDriverPlaysIntoTheNamedFile) {
  test::TempFile out("", "fluid.raw");
  ScopedEnv driver("QUMPLAY_FLUID_DRIVER", "file");
  ScopedEnv file("QUMPLAY_FLUID_FILE", out.c_str());
  FluidSynth synth;
  ASSERT_TRUE(synth.Open(22050, false, FluidSynth::Audio::kDriver)) << synth.Error();
  synth.ScheduleShort(synth.NowMs() + 50, 0x7F4590);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // Closed before the file is read, so that the driver is done writing.
  synth.Close();
  std::ifstream in(out.Path(), std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A second is 22050 frames of 4 bytes, 88200 bytes. The bounds are thus 22050 bytes for a
  // quarter second and 264600 for three seconds.
  EXPECT_GT(raw.size(), 22050u * 4 / 4) << "a quarter second at least";
  EXPECT_LT(raw.size(), 22050u * 4 * 3) << "not faster than real time";
  int peak = 0;
  // Puts each sample together from its low and high byte. The uint8_t casts keep a low byte of
  // 0x80 or more from spreading its sign into the high one, and a lone last byte is skipped.
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8))));
  EXPECT_GT(peak, 1000);
}

// On a JACK server (its dummy driver here) the synthesizer plays in the
// server's cycles: the sequencer's clock runs with them.
TEST(FluidSynthDriverTest, JackDriverPlaysOnARunningServer) {
  if (!test::JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  // Declared before synth, so the server is still running when the synthesizer is destroyed.
  test::JackServer server;
  ASSERT_TRUE(server.Start("fluid")) << "jackd did not start";
  ScopedEnv driver("QUMPLAY_FLUID_DRIVER", "jack");
  FluidSynth synth;
  ASSERT_TRUE(synth.Open(44100, true, FluidSynth::Audio::kDriver)) << synth.Error();
  const uint32_t start = synth.NowMs();
  synth.ScheduleShort(start + 50, Cc(0, 7, 42));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The server's cycles set the pace, so the test polls with a generous deadline instead of
  // sleeping for a fixed time.
  while (std::chrono::steady_clock::now() < deadline && synth.Controller(0, 7) != 42)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(synth.Controller(0, 7), 42);
  EXPECT_GE(synth.NowMs() - start, 50u);
  synth.Close();
}

TEST(FluidMessageRingTest, LongMessagesAcrossTheEndComeOutWhole) {
  FluidMessageRing ring;
  std::vector<std::vector<uint8_t>> sent;
  size_t received = 0;
  // Lengths that do not divide the byte ring, so that messages reach its end.
  for (uint32_t i = 0; i < 300; ++i) {
    // The product wraps at 32 bits and scatters the lengths over 1 to 5000: i = 0 gives 1, i = 1
    // gives 762, i = 2 gives 4227.
    std::vector<uint8_t> bytes(1 + (i * 2654435761u) % 5000);
    // The first byte is the message's own number modulo 256, so swapped or shifted messages do not
    // compare equal.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(i + k);
    ASSERT_TRUE(ring.PushSysEx(i, bytes.data(), static_cast<uint32_t>(bytes.size()))) << i;
    sent.push_back(bytes);
    TimedMessage m;
    // Holds eight messages back, so the ring is never empty while its positions move around the
    // end. Each was pushed with a time no later than i and is therefore due.
    while (sent.size() - received > 8 && ring.PopDue(i, m)) {
      ASSERT_EQ(std::vector<uint8_t>(m.sysEx, m.sysEx + m.sysExLength), sent[received]) << received;
      ring.Applied(m);
      ++received;
    }
  }
  EXPECT_EQ(ring.Waiting().size(), 8u);
}

TEST(FluidMessageRingTest, AFullRingRefusesAndNothingIsTakenEarly) {
  FluidMessageRing ring;
  // Due times alternate between 100 and 101, and the index serves as the message, so the first one
  // out must be 0.
  for (uint32_t i = 0; i < FluidMessageRing::kMessages; ++i) ASSERT_TRUE(ring.PushShort(100 + i % 2, i));
  EXPECT_FALSE(ring.PushShort(100, 0));
  const std::vector<uint8_t> big(FluidMessageRing::kSysExBytes + 1);
  EXPECT_FALSE(ring.PushSysEx(0, big.data(), static_cast<uint32_t>(big.size())));
  TimedMessage m;
  EXPECT_FALSE(ring.PopDue(99, m));
  ASSERT_TRUE(ring.PopDue(100, m));
  EXPECT_EQ(m.packed, 0u);
  // The next one is due at 101: it holds back those behind it.
  EXPECT_FALSE(ring.PopDue(100, m));
  // The one message taken out has freed a slot, so a push works again.
  EXPECT_TRUE(ring.PushShort(100, 7));
}

}  // namespace
}  // namespace qumbra
