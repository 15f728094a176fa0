// The port holder, the internal synthesizer port on the real engine and
// device, and the choice of the output from the settings.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/player_objects.h"
#include "player/select_output.h"
#include "player_test_support.h"
#include "shell/settings.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::B;
using test::Ev;
using test::Msg;

// A port that writes its open, close and deletion into a shared log.
class LoggingPort final : public MidiPort {
 public:
  LoggingPort(std::vector<std::string>& log, std::string name, bool opens = true)
      : log_(log), name_(std::move(name)), opens_(opens) {}
  // The deletion goes into the same log, so the log must outlive the port. The tests declare the
  // log before the holder: locals are destroyed in reverse order, and a port still held at the end
  // can write its last entries.
  ~LoggingPort() override { log_.push_back(name_ + " deleted"); }
  bool Open() override {
    log_.push_back(name_ + " opened");
    return opens_;
  }
  void Close() override { log_.push_back(name_ + " closed"); }
  void SendShort(uint32_t) override { log_.push_back(name_ + " short"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool opens_;
};

TEST(CurrentPortTest, OpeningAnotherPortClosesAndDeletesTheCurrentOneFirst) {
  std::vector<std::string> log;
  CurrentPort port;
  EXPECT_TRUE(port.OpenPort(kPortMidiOut, std::make_unique<LoggingPort>(log, "a")));
  port.SendShort(0x90);
  // Port b refuses to open, but a is already closed and deleted by then, as the log shows. A
  // failed open therefore doesn't bring the old port back.
  EXPECT_FALSE(port.OpenPort(kPortInternalSynth, std::make_unique<LoggingPort>(log, "b", false)));
  EXPECT_EQ(port.Kind(), kPortInternalSynth);  // a failed port stays current
  port.SendShort(0x90);
  port.Release();
  EXPECT_EQ(port.Port(), nullptr);
  port.SendShort(0x90);  // none: dropped
  port.Release();
  EXPECT_EQ(log, (std::vector<std::string>{"a opened", "a short", "a closed", "a deleted", "b opened", "b short",
                                           "b closed", "b deleted"}));
}

TEST(CurrentPortTest, MidiOutReleasesTheCurrentPortBeforeItOpens) {
  std::vector<std::string> log;
  test::EnvSetting nowhere("QUMPLAY_MIDI_OUT", "qumbra-test-no-such-port");
  CurrentPort port;
  port.OpenPort(kPortInternalSynth, std::make_unique<LoggingPort>(log, "synth"));
  EXPECT_FALSE(port.OpenMidiOut());
  // Kind names the output that was asked for even though its open failed, and the synth port is
  // gone all the same.
  EXPECT_EQ(port.Kind(), kPortMidiOut);
  EXPECT_EQ(log, (std::vector<std::string>{"synth opened", "synth closed", "synth deleted"}));
}

TEST(CurrentPortTest, NullPortAcceptsEverything) {
  CurrentPort port;
  ASSERT_TRUE(port.OpenNull());
  EXPECT_EQ(port.Kind(), kPortNull);
  const uint8_t sysex[] = {0xF0, 0xF7};
  port.BeginTick();
  // The status sits in the low byte and the data above it: 0x90, key 0x3C (60), velocity 0x40
  // (64).
  port.SendShort(0x403C90);
  port.SendLong(LongMessage{sysex, 2, kSysExOther});
  EXPECT_EQ(port.InternalSynth(), nullptr);
}

// The internal synthesizer without sound output, on the real engine.
class InternalSynthTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(port.CreateOffline(tones.c_str(), 24, 6)); }

  const FmSynth& Engine() { return *port.Device().Engine(); }
  // Messages wait in the device's queue until a frame is rendered, so a test has to call this
  // between a send and a look at the engine. The two samples are thrown away.
  void Render(uint32_t t) {
    int16_t frame[2];
    port.Device().RenderOfflineFrame(t, frame);
  }
  // The class given is kSysExOther whatever the bytes hold. Rhythm part and reset messages sent
  // this way must therefore be recognised from their bytes.
  void SendLong(const std::vector<uint8_t>& bytes) {
    port.SendLong(LongMessage{bytes.data(), static_cast<uint32_t>(bytes.size()), kSysExOther});
  }

  test::TempFile tones{test::kSmallToneFile, "fmstone.dat"};
  VirtualClock clock;
  InternalSynthPort port{clock};
};

// Builds the GS data message for address 40 1x 15, where x is the block: block 2 gives 0x12 in the
// seventh byte. Mode 0 makes the part melodic, 1 and 2 make it a drum part. The byte before F7
// stays 0 for all blocks and modes.
std::vector<uint8_t> RhythmPart(int block, int mode) {
  return {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, static_cast<uint8_t>(0x10 | block), 0x15, static_cast<uint8_t>(mode),
          0x00, 0xF7};
}

TEST_F(InternalSynthTest, GsRhythmPartMessageSetsTheEnginesDrumChannel) {
  Render(0);
  ASSERT_TRUE(Engine().Channel(9).rhythm);
  SendLong(RhythmPart(0, 0));  // block 0 is channel 9
  Render(0);
  EXPECT_FALSE(Engine().Channel(9).rhythm);
  SendLong(RhythmPart(0, 1));
  SendLong(RhythmPart(1, 2));  // block 1 is channel 0
  Render(0);
  EXPECT_TRUE(Engine().Channel(9).rhythm);
  EXPECT_TRUE(Engine().Channel(0).rhythm);
  EXPECT_FALSE(Engine().Channel(1).rhythm);
}

TEST_F(InternalSynthTest, GsResetResetsTheEngineAndOtherSystemExclusiveChangesNothing) {
  // Block 2 is channel 1. The drum flag and volume 20 both differ from the reset state, so the
  // checks can tell a reset from no reset.
  SendLong(RhythmPart(2, 1));
  port.SendShort(Msg(0xB1, 7, 20));
  Render(0);
  ASSERT_TRUE(Engine().Channel(1).rhythm);
  ASSERT_EQ(Engine().Channel(1).volume, 20);
  SendLong({0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7});  // XG parameter change
  SendLong({0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7});                    // GM On for another device
  Render(0);
  EXPECT_TRUE(Engine().Channel(1).rhythm);
  EXPECT_EQ(Engine().Channel(1).volume, 20);
  // GS Reset with its checksum: 0x40 + 0x00 + 0x7F + 0x00 is 191, which leaves 63 modulo 128, and
  // 128 - 63 is 65, or 0x41.
  SendLong({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
  Render(0);
  EXPECT_FALSE(Engine().Channel(1).rhythm);
  EXPECT_EQ(Engine().Channel(1).volume, 100);
}

TEST_F(InternalSynthTest, MessagesCarryThePortsClockTime) {
  // The send is stamped 1000. The frame at 999 comes too early and leaves the note in the queue,
  // the frame at 1000 starts it: a message is due at its own time, not one later.
  clock.Set(1000);
  port.SendShort(Msg(0x90, 60, 100));
  Render(999);
  EXPECT_TRUE(Engine().activeVoices.Empty());
  Render(1000);
  EXPECT_FALSE(Engine().activeVoices.Empty());
}

TEST_F(InternalSynthTest, CloseDestroysTheDeviceAndDropsLaterSends) {
  port.Close();
  EXPECT_EQ(port.Device().Engine(), nullptr);
  port.SendShort(Msg(0x90, 60, 100));
  SendLong(RhythmPart(0, 0));
  port.Close();  // twice is fine
  EXPECT_TRUE(port.Device().Idle());
}

TEST(InternalSynthOffline, ToneFileErrorFailsTheCreation) {
  test::TempFile bad("qumbratone 0.6\r\n", "fmstone.dat");
  VirtualClock clock;
  InternalSynthPort port(clock);
  EXPECT_FALSE(port.CreateOffline(bad.c_str(), 24, 6));
  port.SendShort(Msg(0x90, 60, 100));
}

// The whole offline path: song, sequencer clock steps, holder, port, device
// queue and engine, on a virtual clock.
TEST(InternalSynthOffline, SongPlaysThroughTheHolderIntoTheEngine) {
  test::TempFile tones(test::kSmallToneFile, "fmstone.dat");
  VirtualClock clock;
  CurrentPort port(clock);
  MidiMonitor monitor(port);
  Song song;
  Sequencer sequencer(song, monitor, port);
  ASSERT_TRUE(port.OpenInternalSynthOffline(tones.c_str(), 24, 6));
  ASSERT_NE(port.InternalSynth(), nullptr);
  EXPECT_EQ(port.Kind(), kPortInternalSynth);
  sequencer.StartManualClock();
  ASSERT_TRUE(test::LoadBytes(song, test::Smf(400, {Ev(0, {0xB0, 7, 77}) + Ev(40, {0x90, 60, 100}) +
                                                    Ev(40, {0x80, 60, 0})})));
  SynthDevice& device = port.InternalSynth()->Device();
  clock.Set(0);
  sequencer.Play();
  uint32_t step = 0;
  bool voiceSeen = false;
  bool ended = false;
  int16_t frame[2];
  // One pass per frame at 44100 Hz, with t in whole milliseconds: frame 441 is at 10 ms. The limit
  // of 88200 frames is two seconds and ends the loop if the song never does.
  for (uint32_t i = 0; i < 441 * 200 && !ended; ++i) {
    const uint32_t t = 10 * i / 441;
    // Runs the clock step for each 5 ms reached, before the frame of that time is rendered, so the
    // step's messages are in the queue when the frame needs them. The clock is set first because
    // it stamps them. Step 1 falls on frame 221, where 2210 / 441 gives 5.
    while (5 * (step + 1) <= t) {
      ++step;
      clock.Set(5 * step);
      // The call stands first so that the short-circuit of || can't skip a step.
      ended = sequencer.ClockStep() || ended;
    }
    device.RenderOfflineFrame(t, frame);
    voiceSeen = voiceSeen || !device.Engine()->activeVoices.Empty();
    // By 40 ms eight steps have run, and the volume of tick 0 went out with the first.
    if (t == 40) {
      EXPECT_EQ(device.Engine()->Channel(0).volume, 77);
    }
  }
  EXPECT_TRUE(voiceSeen);
  EXPECT_TRUE(ended);
  // Last note at tick 80 (100 ms): the end tick 880 is passed at 4 ticks a step on step 221.
  EXPECT_EQ(step, 221u);
}

struct SelectCase {
  const char* name;
  std::array<uint8_t, 6> bytes;  // output and its parameters
  const char* audioDriver;       // SDL's, for the internal synthesizer
  bool toneFile;                 // "fmstone.dat" in the current folder
  int32_t kind;
  uint8_t outputAfter;
  bool message;
};

class SelectOutputTest : public testing::TestWithParam<SelectCase> {
 protected:
  void SetUp() override { SetMessageBoxesToStderrOnly(true); }
};

TEST_P(SelectOutputTest, OpensTheOutputOrFallsBackToNull) {
  const SelectCase& c = GetParam();
  // The other file name leaves the folder without fmstone.dat, which makes the tone file missing
  // for that case.
  test::TempFile folder(c.toneFile ? test::kSmallToneFile : "", c.toneFile ? "fmstone.dat" : "other.dat");
  test::InFolder inFolder(std::filesystem::path(folder.Path()).parent_path().string());
  test::EnvSetting driver("SDL_AUDIODRIVER", c.audioDriver);
  test::EnvSetting midi("QUMPLAY_MIDI_OUT", "qumbra-test-no-such-port");
  test::EnvSetting fluid("QUMPLAY_FLUID_DRIVER", "qumbra-test-no-such-driver");
  Settings settings;
  std::copy(c.bytes.begin(), c.bytes.end(), settings.bytes.begin());
  settings.bytes[6] = 5;
  CurrentPort port;
  testing::internal::CaptureStderr();
  SelectOutput(settings, port);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("midiport create error\n") != std::string::npos, c.message) << err;
  EXPECT_EQ(port.Kind(), c.kind);
  ASSERT_NE(port.Port(), nullptr);
  EXPECT_EQ(settings.bytes[0], c.outputAfter);
  EXPECT_EQ(settings.bytes[6], 5);  // nothing else changes
  if (c.kind == kPortInternalSynth) {
    ASSERT_NE(port.InternalSynth(), nullptr);
    const FmSynth* engine = port.InternalSynth()->Device().Engine();
    ASSERT_NE(engine, nullptr);
    // Byte 4 indexes this table: 2 gives 24 voices, 4 gives 64. A case for the internal
    // synthesizer must keep it between 0 and 4.
    const int32_t voices[] = {8, 16, 24, 32, 64};
    EXPECT_EQ(engine->VoicePool().Capacity(), static_cast<uint32_t>(voices[c.bytes[4]]));
  }
  port.Release();
}

// The output byte selects 0 MIDI-OUT, 1 the software synthesizer, 2 the internal one, 3 none. A
// case that fails expects all three signs of the fallback: kPortNull, 3 written back and the
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectOutputTest,
    testing::Values(
        SelectCase{"null", {3, 1, 0, 2, 2, 2}, nullptr, false, kPortNull, 3, false},
        SelectCase{"midi_out_missing", {0, 1, 0, 2, 2, 2}, nullptr, false, kPortNull, 3, true},
        SelectCase{"software_synth_without_audio_driver", {1, 2, 1, 2, 2, 2}, nullptr, false, kPortNull, 3, true},
        SelectCase{"internal_on_dummy_audio", {2, 1, 0, 0, 4, 4}, "dummy", true, kPortInternalSynth, 2, false},
        SelectCase{"internal_default_voices", {2, 1, 0, 2, 2, 2}, "dummy", true, kPortInternalSynth, 2, false},
        SelectCase{"internal_without_sound_output", {2, 1, 0, 2, 2, 2}, "qumbra-no-such-driver", true, kPortNull,
                   3, true},
        SelectCase{"internal_without_tone_file", {2, 1, 0, 2, 2, 2}, "dummy", false, kPortNull, 3, true},
        // An output byte out of range counts as its default, MIDI-OUT.
        SelectCase{"output_out_of_range", {9, 1, 0, 2, 2, 2}, nullptr, false, kPortNull, 3, true}),
    [](const testing::TestParamInfo<SelectCase>& p) { return p.param.name; });

TEST(SelectOutputGlobal, UsesTheProcessWideHolder) {
  SetMessageBoxesToStderrOnly(true);
  Settings settings;
  // The call without a port argument works on ThePort(), whose state outlasts this test.
  settings.bytes[0] = 3;
  SelectOutput(settings);
  EXPECT_EQ(ThePort().Kind(), kPortNull);
  EXPECT_NE(ThePort().Port(), nullptr);
}

}  // namespace
}  // namespace qumbra
