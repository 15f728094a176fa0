// The render's background writer: every block written whole, once and in
// order whatever the interleaving of the two threads, and a failed write
// stopping the taking of blocks.
#include "shell/background_block_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qumbra {
namespace {

constexpr uint32_t kBlockFrames = 64;

// Frames of block b: sizes from 1 to kBlockFrames, samples that tell block,
// frame and channel apart.
std::vector<int16_t> Block(uint32_t b) {
  const uint32_t frames = 1 + (b * 37) % kBlockFrames;
  std::vector<int16_t> samples(2 * frames);
  for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(b * 1000 + i);
  return samples;
}

TEST(BackgroundBlockWriter, WritesEveryBlockWholeAndInOrder) {
  std::vector<int16_t> written;
  uint32_t calls = 0;
  std::vector<int16_t> expected;
  {
    BackgroundBlockWriter writer(
        [&](const int16_t* samples, uint32_t frames) {
          written.insert(written.end(), samples, samples + 2 * frames);
          ++calls;
          return true;
        },
        kBlockFrames);
    // Many more blocks than the writer holds, so that the caller also waits
    // for free slots.
    for (uint32_t b = 0; b < 2000; ++b) {
      const std::vector<int16_t> block = Block(b);
      expected.insert(expected.end(), block.begin(), block.end());
      ASSERT_TRUE(writer.Put(block.data(), static_cast<uint32_t>(block.size() / 2)));
    }
    EXPECT_TRUE(writer.Finish());
  }
  EXPECT_EQ(calls, 2000u);
  EXPECT_EQ(written, expected);
}

TEST(BackgroundBlockWriter, ADestroyedWriterStillWritesWhatItTook) {
  uint32_t frames = 0;
  {
    BackgroundBlockWriter writer(
        [&](const int16_t*, uint32_t n) {
          frames += n;
          return true;
        },
        kBlockFrames);
    const std::vector<int16_t> block = Block(5);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.Put(block.data(), static_cast<uint32_t>(block.size() / 2)));
  }
  EXPECT_EQ(frames, 3 * (Block(5).size() / 2));
}

TEST(BackgroundBlockWriter, AFailedWriteStopsTakingBlocks) {
  uint32_t calls = 0;
  BackgroundBlockWriter writer(
      [&](const int16_t*, uint32_t) {
        ++calls;
        return calls < 6;  // the sixth write fails
      },
      kBlockFrames);
  const std::vector<int16_t> block = Block(1);
  int taken = 0;
  // The failure shows at the latest once every slot waits behind it.
  while (taken < 1000 && writer.Put(block.data(), static_cast<uint32_t>(block.size() / 2))) ++taken;
  EXPECT_LT(taken, 1000);
  EXPECT_GE(taken, 6);
  EXPECT_FALSE(writer.Put(block.data(), 1));  // stays failed
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(calls, 6u);  // nothing written after the failure
}

TEST(BackgroundBlockWriter, RefusesABlockLargerThanItsSlotsAndNothingAfterFinish) {
  uint32_t calls = 0;
  BackgroundBlockWriter writer(
      [&](const int16_t*, uint32_t) {
        ++calls;
        return true;
      },
      kBlockFrames);
  std::vector<int16_t> large(2 * (kBlockFrames + 1));
  EXPECT_FALSE(writer.Put(large.data(), kBlockFrames + 1));
  EXPECT_TRUE(writer.Put(large.data(), kBlockFrames));
  EXPECT_TRUE(writer.Finish());
  EXPECT_FALSE(writer.Put(large.data(), 1));
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace qumbra
