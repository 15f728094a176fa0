// The plugin in a host plays a song sample for sample as qumplay --render
// writes it: the render reports every message it sends the synthesizer with
// its frame, the host hands them to the plugin at those frames, block by
// block, and the float output taken back to 16 bits equals the WAV.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/app_test_support.h"
#include "apps/run_command.h"
#include "lv2/lilv_host.h"
#include "player/player_test_support.h"
#include "shell/offline_render.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

struct SentMessage {
  uint64_t frame;
  std::vector<uint8_t> bytes;
};

// A float sample back to 16 bits: the plugin writes pcm / 32768.
int16_t ToSample(float value) {
  const long v = std::lrint(static_cast<double>(value) * 32768.0);
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Resets, a GS rhythm part, programs, controllers, sustain, an RPN bend
// range, bends, chords and drums on three channels: three seconds.
std::string BusySong() {
  std::string e = Ev(0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
  e += Ev(0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1A, 0x15, 0x01, 0x0F, 0xF7});  // channel 10 plays drums
  e += Ev(0, {0xC0, 0}) + Ev(0, {0xC1, 40}) + Ev(0, {0xC2, 81});
  e += Ev(0, {0xB1, 7, 90}) + Ev(0, {0xB1, 10, 20}) + Ev(0, {0xB2, 11, 70}) + Ev(0, {0xB2, 74, 40});
  e += Ev(0, {0xB1, 101, 0}) + Ev(0, {0xB1, 100, 0}) + Ev(0, {0xB1, 6, 12});
  e += Ev(0, {0x90, 60, 100}) + Ev(0, {0x90, 64, 90}) + Ev(0, {0x90, 67, 80});
  e += Ev(13, {0x99, 36, 120}) + Ev(0, {0x9A, 42, 100}) + Ev(0, {0x91, 72, 110});
  e += Ev(0, {0xB0, 64, 127});
  e += Ev(48, {0x80, 60, 0}) + Ev(0, {0x80, 64, 0}) + Ev(0, {0x80, 67, 0});
  for (int i = 0; i < 12; ++i) e += Ev(7, {0xE1, i * 10, 64 + i * 5});
  e += Ev(5, {0x92, 48, 127}) + Ev(3, {0x99, 38, 127}) + Ev(0, {0x9A, 49, 90});
  e += Ev(40, {0xB0, 64, 0}) + Ev(0, {0x81, 72, 0});
  e += Ev(30, {0x82, 48, 0}) + Ev(0, {0xE1, 0, 64});
  e += Ev(20, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM System On, then a last note
  e += Ev(0, {0x90, 76, 100}) + Ev(60, {0x80, 76, 0});
  return Smf(96, {e}, 0);
}

class RenderMatch : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string name = GetParam();
    if (name == "busy") {
      fixture_ = std::make_unique<TempFile>(BusySong(), "busy.mid");
      song_ = fixture_->Path();
    } else {
      song_ = std::string(QUMBRA_DATA_DIR) + "/demo/" + name;
    }
    tones_ = std::string(QUMBRA_LV2_BUNDLE) + "/fmstone.dat";
    const std::string wavPath = (fs::path(out_.Path()).parent_path() / "song.wav").string();
    CommandResult r = RunCommand(std::string(QUMPLAY_PATH) + " --render " + Quote(wavPath) + " --tones " +
                                 Quote(tones_) + " " + Quote(song_));
    ASSERT_EQ(r.status, 0) << r.err;
    wav_ = ParseWav(ReadFile(wavPath));
    ASSERT_TRUE(wav_.valid);

    RenderOptions options;
    options.toneFile = tones_;
    options.song = song_;
    // Watching the messages leaves the samples as they were.
    std::vector<int16_t> tapped;
    ASSERT_EQ(RenderSongTo(
                  options,
                  [&](const int16_t* samples, uint32_t n) {
                    tapped.insert(tapped.end(), samples, samples + 2 * n);
                    return true;
                  },
                  [&](uint64_t frame, const uint8_t* bytes, uint32_t length) {
                    sent_.push_back({frame, std::vector<uint8_t>(bytes, bytes + length)});
                  }),
              RenderResult::Done);
    ASSERT_TRUE(tapped == wav_.samples);
    ASSERT_GT(sent_.size(), 10u);
  }

  std::string song_, tones_;
  std::unique_ptr<TempFile> fixture_;
  TempFile out_{"", "placeholder"};
  Wav wav_;
  std::vector<SentMessage> sent_;
};

TEST_P(RenderMatch, EveryBlockSizeGivesTheRenderedSamples) {
  uint64_t sounding = 0;
  for (int16_t s : wav_.samples) sounding += s != 0;
  ASSERT_GT(sounding, wav_.samples.size() / 4) << "the song should be heard";

  for (uint32_t block : {1u, 64u, 256u, 4096u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    LilvHost host(QUMBRA_LV2_BUNDLE);
    ASSERT_TRUE(host.Instantiate());
    size_t next = 0;
    uint64_t mismatches = 0, firstMismatch = 0;
    for (uint64_t start = 0; start < wav_.Frames(); start += block) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, wav_.Frames() - start));
      for (; next < sent_.size() && sent_[next].frame < start + n; ++next)
        host.AddMidi(static_cast<uint32_t>(sent_[next].frame - start), sent_[next].bytes.data(),
                     static_cast<uint32_t>(sent_[next].bytes.size()));
      host.Run(n);
      for (uint32_t i = 0; i < n; ++i) {
        const size_t f = start + i;
        if (ToSample(host.Left()[i]) != wav_.samples[2 * f] || ToSample(host.Right()[i]) != wav_.samples[2 * f + 1])
          if (mismatches++ == 0) {
            firstMismatch = f;
            ADD_FAILURE() << "frame " << f << ": " << ToSample(host.Left()[i]) << "," << ToSample(host.Right()[i])
                          << " rendered " << wav_.samples[2 * f] << "," << wav_.samples[2 * f + 1];
          }
      }
    }
    EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderMatch, ::testing::Values("piano-solo.mid", "busy"),
                         [](const auto& p) { return std::string(p.param) == "busy" ? "BusyFixture" : "PianoSolo"; });

}  // namespace
}  // namespace qumbra::test
