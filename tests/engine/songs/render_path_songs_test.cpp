// The shared MIDI files through the offline render with every render path:
// the first seconds of each song come out identical on all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render_path.h"
#include "shell/offline_render.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

// Enough of every song for its first notes, releases and voice stealing,
// while the whole folder stays a few seconds per path.
constexpr uint64_t kFrames = 5 * 44100;

std::vector<std::string> SongNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(QUMBRA_MIDI_DIR, ec))
    if (entry.path().extension() == ".mid") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");  // reported as a skip
  return names;
}

std::vector<int16_t> RenderStart(const std::string& song, RenderPath path, int32_t voices) {
  // The engine takes its path from the environment at creation.
  setenv("QUMBRA_SIMD", RenderPathName(path), 1);
  RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.voices = voices;
  options.song = song;
  std::vector<int16_t> samples;
  RenderSongTo(options, [&](const int16_t* block, uint32_t frames) {
    samples.insert(samples.end(), block, block + size_t{frames} * 2);
    return samples.size() < kFrames * 2;
  });
  unsetenv("QUMBRA_SIMD");
  return samples;
}

class RenderPathSongTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RenderPathSongTest, EveryPathRendersTheSameSamples) {
  if (GetParam().empty()) GTEST_SKIP() << "no MIDI files in " QUMBRA_MIDI_DIR;
  const std::string song = (fs::path(QUMBRA_MIDI_DIR) / GetParam()).string();
  for (int32_t voices : {24, 64}) {
    const std::vector<int16_t> reference = RenderStart(song, RenderPath::Scalar, voices);
    for (RenderPath path : {RenderPath::Sse, RenderPath::Avx2, RenderPath::Avx512}) {
      if (!RenderPathSupported(path)) continue;
      const std::vector<int16_t> samples = RenderStart(song, path, voices);
      ASSERT_EQ(samples.size(), reference.size()) << RenderPathName(path) << ", " << voices << " voices";
      const auto diff = std::mismatch(samples.begin(), samples.end(), reference.begin());
      EXPECT_TRUE(diff.first == samples.end())
          << RenderPathName(path) << ", " << voices << " voices: first difference at sample "
          << (diff.first - samples.begin());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderPathSongTest, ::testing::ValuesIn(SongNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = fs::path(param.param).stem().string();
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name.empty() ? std::string("none") : name;
                         });

}  // namespace
}  // namespace qumbra
