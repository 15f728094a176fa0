// qumplay --video's cost. Frame: one picture of a dense song playing at 30
// frames a second (clock steps, screen-set update and draw, the encoder's
// expansion, scaling and encoding, and the picture's 1470 sound frames),
// per format at scale 1 and 2, as pictures a second. Export: the whole
// export of a real song, as × real time. The encoders run one thread per
// core (the label gives the count): the figures scale with the machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/video_encoder.h"
#include "screen_bench_player.h"
#include "shell/video_export.h"

namespace {

constexpr const char* kDenseSong = QUMBRA_MIDI_DIR "/generaluser-HYBRID_Collage.mid";
constexpr const char* kExportSong = QUMBRA_MIDI_DIR "/freedoom-d_bunny.mid";
constexpr const char* kExtensions[] = {".mkv", ".mp4", ".webm"};

std::string Cores() { return std::to_string(std::thread::hardware_concurrency()) + " cores"; }

std::string OutPath(const char* extension) {
  return (std::filesystem::temp_directory_path() / (std::string("qumbra-video-bench") + extension)).string();
}

struct Player : ScreenBenchPlayer {
  qumbra::TextPainter text;  // draws nothing

  bool Open(std::string& problem) {
    if (!ScreenBenchPlayer::Open(kDenseSong, text, problem)) return false;
    pointer.Update(-1000, -1000, qumbra::PointerLatches{});
    sequencer.Play();
    return true;
  }
};

void Frame(benchmark::State& state) {
  static Player* player = nullptr;  // built once: loading is not what is measured
  static std::string problem;
  if (player == nullptr) {
    player = new Player;
    if (!player->Open(problem) && problem.empty()) problem = "cannot open";
  }
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  Player& p = *player;
  const char* extension = kExtensions[state.range(0)];
  const auto scale = static_cast<int32_t>(state.range(1));
  const std::string out = OutPath(extension);
  qumbra::VideoEncoder encoder;
  if (!encoder.Open(out, out, 640, 480, scale, 30)) {
    state.SkipWithError(encoder.Error().c_str());
    return;
  }
  const std::vector<int16_t> sound(2 * 1470);  // one picture's sound, silent
  uint32_t ms = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // 30 frames a second: six or seven 5 ms steps.
    p.Step(ms, frames % 3 == 2 ? 6 : 7);
    p.screens.Update(nullptr, 2.0f);
    p.screens.Draw();
    if (!encoder.AddFrame(p.frame.Pixels(), p.frame.Pitch()) || !encoder.AddSamples(sound.data(), 1470)) {
      state.SkipWithError(encoder.Error().c_str());
      break;
    }
    ++frames;
  }
  encoder.Finish();  // the encoders' delayed pictures are not timed
  std::filesystem::remove(out);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetLabel(std::string(extension) + " x" + std::to_string(scale) + ", " + Cores());
}

void Export(benchmark::State& state) {
  const char* extension = kExtensions[state.range(0)];
  qumbra::VideoOptions options;
  options.render.song = kExportSong;
  options.render.toneFile = ScreenBenchPlayer::Data("fmstone.dat");
  options.output = OutPath(extension);
  options.scale = static_cast<int32_t>(state.range(1));
  options.dataFolder = QUMBRA_DATA_DIR;
  double songSeconds = 0.0;
  for (auto _ : state) {
    if (qumbra::ExportVideo(options) != 0) {
      state.SkipWithError("export failed");
      break;
    }
  }
  // The song's length: the sound the export wrote.
  qumbra::RenderSongTo(options.render, [&](const int16_t*, uint32_t frames) {
    songSeconds += frames / 44100.0;
    return true;
  });
  std::filesystem::remove(options.output);
  state.counters["x_real_time"] =
      benchmark::Counter(songSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(extension) + " x" + std::to_string(options.scale) + ", " + Cores());
}

}  // namespace

BENCHMARK(Frame)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"format", "scale"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(Export)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 2})
    ->ArgNames({"format", "scale"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
