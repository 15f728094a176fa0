// What --render spends besides the engine's own render, piece by piece, for
// the three songs whose render speed is compared with other renderers:
//   Load:      Song::Load of the file;
//   Steps:     the sequencer's clock steps over the whole song, 5 ms each,
//              and once a millisecond the device's queue applying what they
//              sent, as the offline render runs them, through the internal
//              synthesizer's port (the engine takes the messages, so its
//              voice starts are in here, but renders no frame) or through
//              the null port (the sequencer alone);
//   WavWrite:  the WAV writer writing the song's length of frames, 4410 at a
//              time as the render hands them on, into a file or /dev/null;
//              and behind a render at the target speed, through the
//              background writer, as --render writes (WavWriteBehindRender).
// Each is reported as a share of the render's time at the engine's target
// speed, song seconds / 565: share_of_565x = 0.05 is 5 %.
#include <benchmark/benchmark.h>
#include <unistd.h>  // getpid: a temporary name of its own

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/synth_device.h"
#include "audio/wav_writer.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "shell/background_block_writer.h"
#include "shell/offline_render.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTargetSpeed = 565.0;  // × real time: the engine's goal at 24 voices
constexpr uint32_t kStepMs = qumbra::Sequencer::kPeriodMs;
constexpr uint32_t kBlockFrames = 4410;  // as the offline render hands them on

const char* const kSongs[] = {"freedoom-d_e1m1.mid", "generaluser-HYBRID_Collage.mid",
                              "pianomidi-debussy_clair_de_lune.mid"};

std::string SongPath(int64_t index) { return (fs::path(QUMBRA_MIDI_DIR) / kSongs[index]).string(); }

// The frames the render hands on for the song (its end step and the whole
// tail), or 0 when it does not load.
uint64_t RenderFrames(const std::string& song) {
  qumbra::OfflineRender render;
  qumbra::RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.song = song;
  if (render.Load(options) != qumbra::RenderResult::Done) return 0;
  return render.MostFrames(UINT64_MAX).value_or(0);
}

// Times the timed part of each iteration, so that the share can be worked
// out from the mean.
class PieceTimer {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() { seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  double Seconds() const { return seconds_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double seconds_ = 0;
};

// The mean time of an iteration as a share of the song's render at the
// target speed, in percent.
void ReportShare(benchmark::State& state, uint64_t frames, const PieceTimer& timer) {
  const double songSeconds = static_cast<double>(frames) / 44100.0;
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["song_s"] = songSeconds;
  state.counters["pct_of_565x"] = 100.0 * timer.Seconds() / iterations / (songSeconds / kTargetSpeed);
  state.SetLabel(kSongs[state.range(0)]);
}

void Load(benchmark::State& state) {
  const std::string path = SongPath(state.range(0));
  const uint64_t frames = RenderFrames(path);
  if (frames == 0) {
    state.SkipWithError(("cannot render " + path).c_str());
    return;
  }
  qumbra::Song song;
  PieceTimer timer;
  for (auto _ : state) {
    timer.Start();
    benchmark::DoNotOptimize(song.Load(path.c_str()));
    timer.Stop();
  }
  ReportShare(state, frames, timer);
}
BENCHMARK(Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// range(1): 1 through the internal synthesizer, 0 through the null port.
void Steps(benchmark::State& state) {
  const std::string path = SongPath(state.range(0));
  const uint64_t frames = RenderFrames(path);
  if (frames == 0) {
    state.SkipWithError(("cannot render " + path).c_str());
    return;
  }
  const bool synth = state.range(1) != 0;
  const uint64_t lastMs = frames * 10 / 441;
  PieceTimer timer;
  for (auto _ : state) {
    state.PauseTiming();
    qumbra::VirtualClock clock;
    qumbra::CurrentPort port(clock);
    if (synth ? !port.OpenInternalSynthOffline(QUMBRA_TONE_FILE, 24, 6) : !port.OpenNull()) {
      state.SkipWithError("cannot open the port");
      return;
    }
    qumbra::SynthDevice* device = synth ? &port.InternalSynth()->Device() : nullptr;
    qumbra::Song song;
    qumbra::MidiMonitor monitor(port);
    qumbra::Sequencer sequencer(song, monitor, port);
    song.Load(path.c_str());
    sequencer.StartManualClock();
    clock.Set(0);
    sequencer.Play();
    state.ResumeTiming();
    timer.Start();
    uint64_t nextStep = 1;
    for (uint64_t t = 0; t <= lastMs; ++t) {
      while (kStepMs * nextStep <= t) {
        clock.Set(static_cast<uint32_t>(kStepMs * nextStep++));
        sequencer.ClockStep();
      }
      if (device != nullptr) device->ApplyOfflineEvents(static_cast<uint32_t>(t));
    }
    timer.Stop();
    state.PauseTiming();
    sequencer.Shutdown();
    state.ResumeTiming();
  }
  ReportShare(state, frames, timer);
  state.SetLabel(std::string(kSongs[state.range(0)]) + (synth ? " internal synth" : " null port"));
}
BENCHMARK(Steps)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);

// A block of a real song's kind of samples: a wandering tone, not zeros.
std::vector<int16_t> SampleBlock() {
  std::vector<int16_t> block(2 * kBlockFrames);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i * 2654435761u) >> 16);
  return block;
}

// range(1): 1 into a file beside the others of the temporary folder, 0 into
// /dev/null (the writer without the file system).
void WavWrite(benchmark::State& state) {
  const uint64_t frames = RenderFrames(SongPath(state.range(0)));
  if (frames == 0) {
    state.SkipWithError("cannot render the song");
    return;
  }
  const std::vector<int16_t> block = SampleBlock();
  const bool toFile = state.range(1) != 0;
  const std::string path =
      toFile ? (fs::temp_directory_path() / ("qumbra-wav-bench-" + std::to_string(::getpid()) + ".wav")).string()
             : "/dev/null";
  PieceTimer timer;
  for (auto _ : state) {
    timer.Start();
    qumbra::WavWriter wav;
    if (!wav.Open(path)) {
      state.SkipWithError(("cannot write " + path).c_str());
      break;
    }
    for (uint64_t done = 0; done < frames; done += kBlockFrames) {
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, frames - done));
      wav.Write(block.data(), n);
    }
    benchmark::DoNotOptimize(wav.Finish());
    timer.Stop();
    // Each render writes a new file: the last one's pages go untimed.
    state.PauseTiming();
    std::error_code ec;
    if (toFile) fs::remove(path, ec);
    state.ResumeTiming();
  }
  ReportShare(state, frames, timer);
  state.SetLabel(std::string(kSongs[state.range(0)]) + (toFile ? " file" : " /dev/null"));
}
BENCHMARK(WavWrite)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);

// The WAV writer behind the render, as --render runs it: the blocks go to
// the background writer's thread, and the render goes on. The render itself
// is modelled by waiting, between blocks, for the time the engine takes for
// one at the target speed; timed is only what the render's thread spends
// handing blocks on and waiting for the last to be written.
void WavWriteBehindRender(benchmark::State& state) {
  const uint64_t frames = RenderFrames(SongPath(state.range(0)));
  if (frames == 0) {
    state.SkipWithError("cannot render the song");
    return;
  }
  const std::vector<int16_t> block = SampleBlock();
  const std::string path =
      (fs::temp_directory_path() / ("qumbra-wav-bench-" + std::to_string(::getpid()) + ".wav")).string();
  const auto engineTime = std::chrono::duration<double>(kBlockFrames / 44100.0 / kTargetSpeed);
  PieceTimer timer;
  for (auto _ : state) {
    qumbra::WavWriter wav;
    if (!wav.Open(path)) {
      state.SkipWithError(("cannot write " + path).c_str());
      break;
    }
    qumbra::BackgroundBlockWriter writer([&](const int16_t* s, uint32_t n) { return wav.Write(s, n); },
                                         kBlockFrames);
    for (uint64_t done = 0; done < frames; done += kBlockFrames) {
      const auto rendered = std::chrono::steady_clock::now() + engineTime;
      while (std::chrono::steady_clock::now() < rendered) {
      }
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, frames - done));
      timer.Start();
      writer.Put(block.data(), n);
      timer.Stop();
    }
    timer.Start();
    benchmark::DoNotOptimize(writer.Finish());
    benchmark::DoNotOptimize(wav.Finish());
    timer.Stop();
    state.PauseTiming();
    std::error_code ec;
    fs::remove(path, ec);
    state.ResumeTiming();
  }
  ReportShare(state, frames, timer);
}
BENCHMARK(WavWriteBehindRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
