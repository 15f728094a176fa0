// What a newly loaded engine is brought to before it takes over: the same
// channel state as the engine that heard the messages themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fm_synth.h"
#include "plugin/channel_memo.h"

namespace qumbra::test {
namespace {

// One step of a case. Either packed or bytes carries the message, chosen by command, and the other
// stays zero.
struct Step {
  bool command;  // a system command instead of a channel message
  uint32_t packed;
  SystemCommandBytes bytes;
};

// Packs the status into the low byte, with the data bytes above it: M(0xB0, 7, 90) gives 0x5A07B0.
// A one-data-byte message such as a program change leaves d2 at 0.
Step M(uint32_t status, uint32_t d1, uint32_t d2 = 0) { return {false, status | d1 << 8 | d2 << 16, {}}; }
Step C(uint8_t command, uint8_t channel, uint8_t flag) { return {true, 0, {command, channel, flag, 0}}; }

struct MemoCase {
  const char* name;
  std::vector<Step> steps;
};

// Flattens a channel into one string, so that a mismatch prints both states in full. The tone is
// reduced to whether one is set, since each engine loads the tone file for itself. A field left
// out here is not compared.
std::string ChannelState(const FmChannel& c) {
  return std::to_string(c.modulation) + " " + std::to_string(c.expression) + " " + std::to_string(c.volume) + " " +
         std::to_string(c.pan) + " " + std::to_string(c.program) + " " + std::to_string(c.coarseTune) + " " +
         std::to_string(c.fineTune) + " " + std::to_string(c.damper) + " " + std::to_string(c.bend) + " " +
         std::to_string(c.bendRange) + " " + std::to_string(c.rhythm) + " " +
         std::to_string(static_cast<int>(c.selector)) + " " + std::to_string(c.nrpnMsb) + " " +
         std::to_string(c.nrpnLsb) + " " + std::to_string(c.rpnMsb) + " " + std::to_string(c.rpnLsb) + " " +
         std::to_string(c.cutoff) + " " + std::to_string(c.resonanceMode) + " " + (c.tone ? "tone" : "none");
}

class ChannelMemoReplay : public ::testing::TestWithParam<MemoCase> {};

TEST_P(ChannelMemoReplay, BringsAFreshEngineToTheSameChannelState) {
  const std::string tones = std::string(QUMBRA_DATA_DIR) + "/fmstone.dat";
  auto heard = std::make_unique<FmSynth>();
  auto fresh = std::make_unique<FmSynth>();
  ASSERT_TRUE(heard->Create(8, tones.c_str()));
  ASSERT_TRUE(fresh->Create(8, tones.c_str()));
  ChannelMemo memo;
  // Both sides get the same steps in the same order; fresh hears none of them.
  for (const Step& s : GetParam().steps) {
    if (s.command) {
      heard->SystemCommand(s.bytes);
      memo.SystemCommand(s.bytes);
    } else {
      heard->ShortMessage(s.packed);
      memo.ShortMessage(s.packed);
    }
  }
  // Replay comes once, after the last step, so the memo has to hold the net result of the
  // sequence.
  memo.Replay(*fresh);
  // Channels that no step touched are compared too, so a replay that changes one of them also
  // fails.
  for (int ch = 0; ch < 16; ++ch)
    EXPECT_EQ(ChannelState(fresh->Channel(ch)), ChannelState(heard->Channel(ch))) << "channel " << ch;
}

// The order inside a case matters. In the tuning case RPNs 0, 1 and 2 take 12, 70 and 60, then
// NRPN 1/8 is selected and takes 99: the tunings must survive and the NRPN must end up selected.
// In the last case the volume and program sent before kResetAll must not outlive it unless they do
// in the engine that heard them.
INSTANTIATE_TEST_SUITE_P(
    Messages, ChannelMemoReplay,
    ::testing::Values(MemoCase{"Controllers",
                               {M(0xB0, 1, 30), M(0xB0, 7, 90), M(0xB3, 10, 5), M(0xB3, 11, 60), M(0xB5, 64, 127),
                                M(0xB5, 71, 90), M(0xB5, 74, 33), M(0xC5, 19), M(0xE5, 3, 80), M(0xCF, 127)}},
                      MemoCase{"TuningsThenAnNrpnSelected",
                               {M(0xB2, 101, 0), M(0xB2, 100, 0), M(0xB2, 6, 12), M(0xB2, 100, 1), M(0xB2, 6, 70),
                                M(0xB2, 100, 2), M(0xB2, 6, 60), M(0xB2, 99, 1), M(0xB2, 98, 8), M(0xB2, 6, 99)}},
                      MemoCase{"ResetControllersForgetsWhatItResets",
                               {M(0xB4, 7, 20), M(0xB4, 1, 64), M(0xB4, 101, 0), M(0xB4, 100, 0), M(0xB4, 6, 24),
                                M(0xE4, 0, 0), M(0xB4, 121, 0), M(0xB4, 11, 50)}},
                      MemoCase{"RhythmPartsAndAResetAll",
                               {M(0xB0, 7, 10), M(0xC1, 40), C(kSetDrumChannel, 3, 1), C(kResetAll, 0, 0),
                                C(kSetDrumChannel, 9, 0), C(kSetDrumChannel, 10, 1), M(0xC2, 5)}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra::test
