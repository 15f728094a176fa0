// MIDI input that means nothing to the engine (data bytes without a status,
// system real-time and common messages, cut-off or unknown system-exclusive
// messages, empty events) changes nothing in what the plugin plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lv2/lilv_host.h"

namespace qumbra::test {
namespace {

struct Junk {
  const char* name;
  std::vector<uint8_t> bytes;
};

class Lv2MidiJunk : public ::testing::TestWithParam<Junk> {};

// Plays six blocks of 256 frames on a new host, so two calls start from the same state. The result
// holds each block's left samples, then its right: 6 * 512 = 3072 floats. A null junk gives the
// reference.
std::vector<float> Play(const std::vector<uint8_t>* junk) {
  LilvHost host(QUMBRA_LV2_BUNDLE);
  EXPECT_TRUE(host.Instantiate());
  const std::vector<std::vector<uint8_t>> notes = {{0xC0, 0}, {0x90, 60, 100}, {0x91, 64, 90}};
  std::vector<float> out;
  for (int block = 0; block < 6; ++block) {
    // Block 0 runs without events; the program change and the two notes follow at frames 0, 10 and
    // 20 of block 1.
    if (block == 1)
      for (uint32_t i = 0; i < notes.size(); ++i)
        host.AddMidi(10 * i, notes[i].data(), static_cast<uint32_t>(notes[i].size()));
    // The junk goes in twice a block for three blocks, so it also arrives while notes are held.
    if (junk != nullptr && block >= 1 && block <= 3) {
      host.AddMidi(5, junk->data(), static_cast<uint32_t>(junk->size()));
      host.AddMidi(100, junk->data(), static_cast<uint32_t>(junk->size()));
    }
    host.Run(256);
    out.insert(out.end(), host.Left(), host.Left() + 256);
    out.insert(out.end(), host.Right(), host.Right() + 256);
  }
  return out;
}

// Compares floats exactly: a single changed sample fails.
TEST_P(Lv2MidiJunk, LeavesTheSoundAsItWas) {
  const std::vector<float> clean = Play(nullptr);
  EXPECT_EQ(Play(&GetParam().bytes), clean);
}

// Properly framed, with 598 data bytes between start and end, so length and content are what set
// it apart.
std::vector<uint8_t> LongSysEx() {
  std::vector<uint8_t> bytes(600, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Events, Lv2MidiJunk,
    ::testing::Values(Junk{"Empty", {}}, Junk{"DataWithoutStatus", {0x45, 0x10}}, Junk{"Clock", {0xF8}},
                      Junk{"SystemReset", {0xFF}}, Junk{"SongPosition", {0xF2, 0x10, 0x20}},
                      Junk{"CutOffSysEx", {0xF0, 0x7E}}, Junk{"GmOnWithoutEnd", {0xF0, 0x7E, 0x7F, 0x09, 0x01}},
                      Junk{"OtherDevice", {0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
                      Junk{"LongSysEx", LongSysEx()}, Junk{"ChannelPressure", {0xD0, 0x40}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra::test
