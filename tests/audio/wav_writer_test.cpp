// The WAV writer: the header with its sizes, and every sample little-endian
// in the order given, over writes of many sizes (blocks larger than any
// buffer of the writer's among them).
#include "audio/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_file.h"

namespace qumbra {
namespace {

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WavWriter, WritesTheHeaderAndEverySampleLittleEndian) {
  test::TempFile file("", "out.wav");
  // Samples over the whole range, the extremes included.
  std::vector<int16_t> samples(2 * 100000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 40503u + (i >> 3));
  samples[0] = INT16_MIN;
  samples[1] = INT16_MAX;
  samples[2] = -1;

  WavWriter wav;
  ASSERT_TRUE(wav.Open(file.Path()));
  size_t frame = 0;
  for (uint32_t frames : {0u, 1u, 4410u, 3u, 65536u, 17u}) {
    ASSERT_TRUE(wav.Write(samples.data() + 2 * frame, frames));
    frame += frames;
  }
  ASSERT_TRUE(wav.Write(samples.data() + 2 * frame, static_cast<uint32_t>(samples.size() / 2 - frame)));
  EXPECT_EQ(wav.DataBytes(), samples.size() * 2);
  ASSERT_TRUE(wav.Finish());

  const std::string bytes = ReadAll(file.Path());
  ASSERT_EQ(bytes.size(), 44 + samples.size() * 2);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), 36 + samples.size() * 2);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 24), 44100u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    ASSERT_EQ(static_cast<uint8_t>(bytes[44 + 2 * i]), value & 0xFF) << "sample " << i;
    ASSERT_EQ(static_cast<uint8_t>(bytes[45 + 2 * i]), value >> 8) << "sample " << i;
  }
}

TEST(WavWriter, AWriteThatFailsIsReportedAndFinishFails) {
  // /dev/full takes the open and refuses every write.
  WavWriter wav;
  ASSERT_TRUE(wav.Open("/dev/full"));
  std::vector<int16_t> samples(2 * 70000, 5);
  // The stream holds up to a megabyte before it writes, and fails; five
  // blocks of 280 KB are past its buffer.
  bool all = true;
  for (int block = 0; block < 5; ++block) all = wav.Write(samples.data(), 70000) && all;
  EXPECT_FALSE(all);
  EXPECT_FALSE(wav.Write(samples.data(), 1));  // stays failed
  EXPECT_FALSE(wav.Finish());
}

}  // namespace
}  // namespace qumbra
