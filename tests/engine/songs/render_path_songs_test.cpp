// The shared MIDI files through the offline render with every render path:
// the first seconds of each song come out identical on all of them, and
// replaying notes changes no sample.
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

std::vector<int16_t> RenderStart(const std::string& song, RenderPath path, int32_t voices,
                                 uint64_t limit = kFrames, const char* replayMegabytes = nullptr) {
  // The engine takes its path and its room for replay from the environment
  // at creation.
  setenv("QUMBRA_SIMD", RenderPathName(path), 1);
  if (replayMegabytes) setenv("QUMBRA_REPLAY_MB", replayMegabytes, 1);
  RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.voices = voices;
  options.song = song;
  std::vector<int16_t> samples;
  RenderSongTo(options, [&](const int16_t* block, uint32_t frames) {
    samples.insert(samples.end(), block, block + size_t{frames} * 2);
    return samples.size() < limit * 2;
  });
  unsetenv("QUMBRA_SIMD");
  unsetenv("QUMBRA_REPLAY_MB");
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

// Long enough for riffs to come round many times.
constexpr uint64_t kReplayFrames = 60 * 44100;

// Replay on (in the default room and in one so small that it runs out) and
// off: the same samples for the first minute of every song.
TEST_P(RenderPathSongTest, ReplayedSongsGiveTheLiveSamples) {
  if (GetParam().empty()) GTEST_SKIP() << "no MIDI files in " QUMBRA_MIDI_DIR;
  const RenderPath best = RenderPathFromName(nullptr);
  if (best == RenderPath::Scalar) GTEST_SKIP() << "this processor has no lane path";
  const std::string song = (fs::path(QUMBRA_MIDI_DIR) / GetParam()).string();
  const std::vector<int16_t> live = RenderStart(song, best, 24, kReplayFrames, "0");
  for (const char* megabytes : {"256", "1"}) {
    const std::vector<int16_t> samples = RenderStart(song, best, 24, kReplayFrames, megabytes);
    ASSERT_EQ(samples.size(), live.size()) << megabytes << " MB";
    const auto diff = std::mismatch(samples.begin(), samples.end(), live.begin());
    EXPECT_TRUE(diff.first == samples.end())
        << megabytes << " MB: first difference at sample " << (diff.first - samples.begin());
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
