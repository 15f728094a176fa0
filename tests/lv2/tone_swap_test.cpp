// A tone-file change in a running plugin: the worker loads it off the audio
// thread, the new bank takes over exactly at a block boundary with the
// channel state carried over and the old notes dying away, the audio
// thread's share (run and the worker's response) allocates nothing, and a
// file that fails leaves the playing bank alone with one log line.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "lv2/lilv_host.h"
#include "lv2/test_tones.h"
#include "support/counting_allocator.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

constexpr uint32_t kBlock = 256;

// The audio thread's share of a host's block, counted.
void Counted(const std::function<void()>& block) {
  AllocationCounter::everyThread = true;
  block();
  AllocationCounter::everyThread = false;
}

long AllocationsAndFrees() { return AllocationCounter::allocations + AllocationCounter::frees; }

struct Block {
  std::vector<std::vector<uint8_t>> midi;  // at frame 0 .. in order, spaced 17 frames apart
  std::string toneFile;                    // patch:Set at frame 100 when not empty
};

// Runs the blocks; the worker's jobs are done after each block, off the
// counted share. Returns left then right, block after block.
std::vector<float> Play(LilvHost& host, const std::vector<Block>& blocks) {
  std::vector<float> out;
  for (const Block& b : blocks) {
    uint32_t frame = 0;
    for (const auto& m : b.midi) {
      host.AddMidi(frame, m.data(), static_cast<uint32_t>(m.size()));
      frame += 17;
    }
    if (!b.toneFile.empty()) host.AddToneFile(100, b.toneFile);
    host.Run(kBlock, Counted);
    out.insert(out.end(), host.Left(), host.Left() + kBlock);
    out.insert(out.end(), host.Right(), host.Right() + kBlock);
    host.DoWork();
  }
  return out;
}

std::vector<float> BlockOf(const std::vector<float>& out, size_t block) {
  return {out.begin() + static_cast<long>(2 * kBlock * block),
          out.begin() + static_cast<long>(2 * kBlock * (block + 1))};
}

bool Silent(const std::vector<float>& samples) {
  for (float s : samples)
    if (s != 0.0f) return false;
  return true;
}

class ToneSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    for (LilvHost* host : {&changed_, &reference_}) {
      ASSERT_TRUE(host->Instantiate());
      host->Run(kBlock);  // the first block's announcement
    }
    AllocationCounter::Reset();
  }

  TempFile sine_{SineBank(), "sine.dat"};
  LilvHost changed_{QUMBRA_LV2_BUNDLE};
  LilvHost reference_{QUMBRA_LV2_BUNDLE};
};

// Program, volume, pan and bend range set before the change: the new bank
// plays the next notes exactly as an instance that had it from the start.
TEST_F(ToneSwap, TheNewBankTakesOverAtTheNextBlockWithTheChannelState) {
  const std::vector<std::vector<uint8_t>> setup = {{0xC0, 0},      {0xB0, 7, 70},  {0xB0, 10, 25},
                                                   {0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 7}};
  const std::vector<std::vector<uint8_t>> notes = {{0x90, 60, 100}, {0xE0, 0, 90}, {0x90, 67, 90}};
  // The worker loads after block 1; its answer reaches the plugin after
  // block 2, and block 3 plays the new bank from its first frame.
  std::vector<Block> changed = {{setup, ""}, {{}, sine_.Path()}, {}, {notes, ""}, {}, {}, {{{0x80, 60, 0}}, ""}, {}};
  const std::vector<float> got = Play(changed_, changed);

  // The reference has the sine bank before anything is played.
  reference_.AddToneFile(0, sine_.Path());
  reference_.Run(kBlock);
  reference_.DoWork();
  reference_.Run(kBlock);
  std::vector<Block> fromStart = {{setup, ""}, {}, {}, {notes, ""}, {}, {}, {{{0x80, 60, 0}}, ""}, {}};
  const std::vector<float> expected = Play(reference_, fromStart);

  EXPECT_EQ(got, expected);
  EXPECT_FALSE(Silent(BlockOf(got, 3)));
  EXPECT_EQ(changed_.AnnouncedToneFile(), sine_.Path());
  EXPECT_EQ(AllocationsAndFrees(), 0);
}

TEST_F(ToneSwap, NotesSoundingAcrossTheChangeDieAwayInsteadOfStopping) {
  const std::vector<std::vector<uint8_t>> chord = {{0xC0, 0}, {0x90, 60, 110}, {0x90, 64, 110}};
  std::vector<Block> changed = {{chord, ""}, {}, {{}, sine_.Path()}, {}, {}, {}, {}};
  std::vector<Block> unchanged = {{chord, ""}, {}, {}, {}, {}, {}, {}};
  const std::vector<float> got = Play(changed_, changed);
  const std::vector<float> held = Play(reference_, unchanged);

  // Up to the block after which the worker's answer arrived, nothing differs.
  for (size_t b = 0; b <= 3; ++b) EXPECT_EQ(BlockOf(got, b), BlockOf(held, b)) << "block " << b;
  // From the next block the old bank's notes are released, not cut: the
  // block still sounds and starts where the held notes were.
  const std::vector<float> after = BlockOf(got, 4);
  EXPECT_NE(after, BlockOf(held, 4));
  EXPECT_FALSE(Silent(after));
  EXPECT_LT(std::fabs(after[0] - BlockOf(held, 4)[0]), 0.01f);
  EXPECT_EQ(AllocationsAndFrees(), 0);
}

// The counter is live in this program: the worker's load, which builds an
// engine and reads a file, is seen allocating.
TEST_F(ToneSwap, TheCounterSeesTheWorkersLoad) {
  changed_.AddToneFile(0, sine_.Path());
  changed_.Run(kBlock);
  Counted([this] { changed_.DoWork(); });
  EXPECT_GT(AllocationsAndFrees(), 0);
  changed_.Run(kBlock);  // takes the loaded engine
}

struct BadFile {
  const char* name;
  bool exists;
  const char* logged;
};

void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

class ToneSwapError : public ToneSwap, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ToneSwapError, ThePlayingBankStaysAndTheLogSaysWhy) {
  const BadFile& bad = GetParam();
  TempFile broken(BrokenBank(), "broken.dat");
  const std::string path = bad.exists ? broken.Path() : broken.Path() + ".missing";
  const std::vector<std::vector<uint8_t>> notes = {{0xC0, 0}, {0x90, 60, 100}};
  std::vector<Block> changed = {{notes, ""}, {{}, path}, {}, {{{0x90, 72, 100}}, ""}, {}};
  std::vector<Block> unchanged = {{notes, ""}, {}, {}, {{{0x90, 72, 100}}, ""}, {}};
  EXPECT_EQ(Play(changed_, changed), Play(reference_, unchanged));
  ASSERT_EQ(changed_.LogLines().size(), 1u);
  EXPECT_NE(changed_.LogLines()[0].find(bad.logged), std::string::npos) << changed_.LogLines()[0];
  EXPECT_NE(changed_.LogLines()[0].find(path), std::string::npos) << changed_.LogLines()[0];
  EXPECT_EQ(changed_.AnnouncedToneFile(), DefaultBank());
  EXPECT_EQ(AllocationsAndFrees(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, ToneSwapError,
                         ::testing::Values(BadFile{"BrokenLine", true, "tone file error at line 3"},
                                           BadFile{"Missing", false, "cannot open tone file"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra::test
