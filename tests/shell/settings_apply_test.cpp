// Applying an edited settings record to the running player: the real
// sequencer, port holder, output selection and frame timer.
#include "shell/settings_apply.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/frame_timer.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/player_test_support.h"
#include "shell/settings.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using Bytes = std::array<uint8_t, Settings::kSize>;

// A port that notes whether playback was still running when it was closed
// and how many messages reached it.
class WatchedPort final : public MidiPort {
 public:
  struct Log {
    int shorts = 0;
    std::optional<bool> playingAtClose;  // empty until closed
  };
  WatchedPort(Log& log, const Sequencer& sequencer) : log_(log), sequencer_(sequencer) {}
  void Close() override { log_.playingAtClose = sequencer_.Playing(); }
  void SendShort(uint32_t) override { ++log_.shorts; }

 private:
  Log& log_;
  const Sequencer& sequencer_;
};

struct ApplyCase {
  const char* name;
  Bytes before;             // the running settings; the watched port stands for their output
  Bytes next;               // the record applied
  const char* audioDriver;  // SDL's, for an internal synthesizer that gets created
  bool keepsPort;
  int32_t kindAfter;
  uint8_t outputAfter;  // byte 0 of the running settings afterwards
  bool message;         // "midiport create error"
};

// Outputs: 0 MIDI-OUT, 1 software synthesizer, 2 internal, 3 none.
constexpr Bytes kNull = {3, 1, 0, 2, 2, 2, 3, 0, 1, 2, 0};
constexpr Bytes kMidiOut = {0, 1, 0, 2, 2, 2, 3, 0, 1, 2, 0};
constexpr Bytes kSoftware = {1, 1, 0, 2, 2, 2, 3, 0, 1, 2, 0};
constexpr Bytes kInternal = {2, 1, 0, 2, 2, 2, 3, 0, 1, 2, 0};

Bytes With(Bytes b, std::initializer_list<std::pair<int, uint8_t>> changes) {
  for (const auto& [byte, value] : changes) b[static_cast<size_t>(byte)] = value;
  return b;
}

int32_t KindOf(const Bytes& b) { return (b[0] + 1) % 4; }

class ApplySettingsTest : public testing::TestWithParam<ApplyCase> {};

TEST_P(ApplySettingsTest, ReplacesThePortOnlyWhenItsGroupChanged) {
  const ApplyCase& c = GetParam();
  test::TempFile tones(test::kSmallToneFile, "fmstone.dat");
  test::InFolder inFolder(std::filesystem::path(tones.Path()).parent_path().string());
  test::EnvSetting driver("SDL_AUDIODRIVER", c.audioDriver);
  test::EnvSetting midi("QUMPLAY_MIDI_OUT", "qumbra-test-no-such-port");
  test::PlayerRig player;
  WatchedPort::Log log;
  player.port.OpenPort(KindOf(c.before), std::make_unique<WatchedPort>(log, player.sequencer));
  const MidiPort* watched = player.port.Port();
  ASSERT_TRUE(player.Load(test::Smf(480, {test::Ev(0, {0x90, 60, 100}) + test::Ev(4800, {0x80, 60, 0})})));
  player.sequencer.Play();
  player.Steps(10);
  ASSERT_TRUE(player.sequencer.Playing());

  Settings current;
  current.bytes = c.before;
  Settings next;
  next.bytes = c.next;
  VirtualClock clock;
  FrameTimer timer(clock);
  std::optional<bool> pointerShown;
  std::optional<uint8_t> knob;
  testing::internal::CaptureStderr();
  ApplySettings(next,
                SettingsApplyTargets{&current, &player.sequencer, &player.port, &timer,
                                     [&](bool shown) { pointerShown = shown; }, [&](uint8_t level) { knob = level; }});
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(err.find("midiport create error") != std::string::npos, c.message) << err;
  Bytes want = c.next;
  want[0] = c.outputAfter;
  EXPECT_EQ(current.bytes, want);
  EXPECT_EQ(player.port.Kind(), c.kindAfter);
  ASSERT_NE(player.port.Port(), nullptr);
  if (c.keepsPort) {
    EXPECT_EQ(player.port.Port(), watched);
    EXPECT_FALSE(log.playingAtClose.has_value());
    EXPECT_TRUE(player.sequencer.Playing());
    const int before = log.shorts;
    player.Steps(2000);  // the note off at 4800 ticks goes to the same port
    EXPECT_GT(log.shorts, before);
  } else {
    // Closed (a new port may well reuse its address): stopped before the
    // old port went, and stays stopped.
    ASSERT_TRUE(log.playingAtClose.has_value());
    EXPECT_FALSE(*log.playingAtClose);
    EXPECT_EQ(player.sequencer.GetState(), Sequencer::kStopped);
    if (c.kindAfter == kPortInternalSynth) {
      EXPECT_NE(player.port.InternalSynth(), nullptr);
    }
  }
  // Always, and at once.
  EXPECT_EQ(timer.TargetRate(), static_cast<double>(next.FpsLimitValue()));
  EXPECT_EQ(pointerShown, next.MouseCursorShown());
  EXPECT_EQ(knob, next.MuteLevelValue());
  player.sequencer.Stop();
  player.port.Release();
}

// Bytes 6-10 (mute level, pointer, sleeps, frame rate) never touch the port.
constexpr std::initializer_list<std::pair<int, uint8_t>> kOthers = {{6, 5}, {7, 1}, {8, 4}, {9, 0}, {10, 4}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySettingsTest,
    testing::Values(
        ApplyCase{"same_output_only_the_frame_rate", kInternal, With(kInternal, {{10, 3}}), nullptr, true,
                  kPortInternalSynth, 2, false},
        ApplyCase{"same_internal_group_other_bytes", kInternal,
                  With(kInternal, {{1, 0}, {2, 1}, {6, 5}, {7, 1}, {10, 4}}), nullptr, true, kPortInternalSynth, 2,
                  false},
        ApplyCase{"midi_out_rate_changed_stores_the_byte", kMidiOut, With(kMidiOut, {{1, 2}, {2, 1}, {3, 0}}), nullptr,
                  true, kPortMidiOut, 0, false},
        ApplyCase{"null_keeps_the_null_port", kNull, With(kNull, {{1, 0}, {3, 4}, {4, 4}, {5, 0}, {7, 1}}), nullptr,
                  true, kPortNull, 3, false},
        // The software synthesizer has no port on this system: re-created, it falls back.
        ApplyCase{"software_rate_changed_recreates", kSoftware, With(kSoftware, {{1, 2}}), nullptr, false, kPortNull, 3,
                  true},
        ApplyCase{"software_effect_changed_recreates", kSoftware, With(kSoftware, {{2, 1}}), nullptr, false, kPortNull,
                  3, true},
        ApplyCase{"internal_buffer_changed_recreates", kInternal, With(kInternal, {{3, 0}, {7, 1}}), "dummy", false,
                  kPortInternalSynth, 2, false},
        ApplyCase{"internal_voices_changed_recreates", kInternal, With(kInternal, {{4, 4}}), "dummy", false,
                  kPortInternalSynth, 2, false},
        ApplyCase{"internal_level_shift_changed_recreates", kInternal, With(kInternal, {{5, 0}}), "dummy", false,
                  kPortInternalSynth, 2, false},
        ApplyCase{"null_to_internal", kNull, With(kInternal, {{6, 0}}), "dummy", false, kPortInternalSynth, 2, false},
        // No MIDI output of that name here: the null port and byte 0 = 3.
        ApplyCase{"internal_to_midi_out_that_cannot_open", kInternal, kMidiOut, nullptr, false, kPortNull, 3, true},
        ApplyCase{"internal_without_sound_output", kNull, With(kInternal, {{10, 1}}), "qumbra-no-such-driver", false,
                  kPortNull, 3, true}),
    [](const testing::TestParamInfo<ApplyCase>& p) { return p.param.name; });

TEST(SameOutputGroup, ComparesOnlyTheBytesOfTheOutputInUse) {
  const struct {
    Bytes a, b;
    bool same;
  } cases[] = {
      {kMidiOut, With(kMidiOut, {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}}), true},
      {kNull, With(kNull, {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}}), true},
      {kSoftware, With(kSoftware, {{3, 0}, {4, 0}, {5, 0}}), true},
      {kSoftware, With(kSoftware, {{1, 0}}), false},
      {kInternal, With(kInternal, {{1, 0}, {2, 1}}), true},
      {kInternal, With(kInternal, {{3, 4}}), false},
      {kMidiOut, kNull, false},
      {With(kSoftware, kOthers), kSoftware, true},
      // Out of range counts as the default, as the port was opened with it.
      {With(kInternal, {{4, 9}}), kInternal, true},
      {With(kMidiOut, {{0, 7}}), kMidiOut, true},
  };
  for (const auto& c : cases) {
    Settings a, b;
    a.bytes = c.a;
    b.bytes = c.b;
    EXPECT_EQ(SameOutputGroup(a, b), c.same) << testing::PrintToString(c.a) << " / " << testing::PrintToString(c.b);
    EXPECT_EQ(SameOutputGroup(b, a), c.same);
  }
}

}  // namespace
}  // namespace qumbra
