// Whole songs through the offline render path (loader, sequencer, device
// queue, engine) on each render path of the engine, and the song loader
// alone, over the shared MIDI files. Reported as x_realtime = seconds of
// audio per second of CPU time. Also the tone file's load, which every
// render pays before its first sample.
#include <benchmark/benchmark.h>

#include <malloc.h>        // malloc_trim: a load in fresh memory
#include <sys/resource.h>  // getrusage: the page faults of a load

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render_path.h"
#include "player/song.h"
#include "shell/offline_render.h"
#include "tones/tone_bank.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Songs() {
  std::vector<std::string> songs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(QUMBRA_MIDI_DIR, ec))
    if (entry.path().extension() == ".mid") songs.push_back(entry.path().string());
  std::sort(songs.begin(), songs.end());
  return songs;
}

void RenderAllSongs(benchmark::State& state) {
  const std::vector<std::string> songs = Songs();
  if (songs.empty()) {
    state.SkipWithError("no MIDI files in " QUMBRA_MIDI_DIR);
    return;
  }
  const auto path = static_cast<qumbra::RenderPath>(state.range(0));
  if (!qumbra::RenderPathSupported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  state.SetLabel(qumbra::RenderPathName(path));
  // The engine takes its path from the environment at creation.
  setenv("QUMBRA_SIMD", qumbra::RenderPathName(path), 1);
  qumbra::RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.voices = static_cast<int32_t>(state.range(1));
  uint64_t frames = 0;
  for (auto _ : state) {
    for (const std::string& song : songs) {
      options.song = song;
      qumbra::RenderSongTo(options, [&](const int16_t* samples, uint32_t n) {
        benchmark::DoNotOptimize(samples);
        frames += n;
        return true;
      });
    }
  }
  unsetenv("QUMBRA_SIMD");
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
  state.counters["audio_s"] = static_cast<double>(frames) / 44100.0 / static_cast<double>(state.iterations());
}
BENCHMARK(RenderAllSongs)
    ->ArgNames({"path", "voices"})
    ->ArgsProduct({{static_cast<int64_t>(qumbra::RenderPath::Scalar), static_cast<int64_t>(qumbra::RenderPath::Sse),
                    static_cast<int64_t>(qumbra::RenderPath::Avx2),
                    static_cast<int64_t>(qumbra::RenderPath::Avx512)},
                   {24, 64}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The three songs whose render speed is compared with other renderers.
const char* const kNamedSongs[] = {"freedoom-d_e1m1.mid", "generaluser-HYBRID_Collage.mid",
                                   "pianomidi-debussy_clair_de_lune.mid"};

void RenderNamedSong(benchmark::State& state) {
  const auto path = static_cast<qumbra::RenderPath>(state.range(0));
  if (!qumbra::RenderPathSupported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const std::string name = kNamedSongs[state.range(1)];
  state.SetLabel(name + " " + qumbra::RenderPathName(path));
  setenv("QUMBRA_SIMD", qumbra::RenderPathName(path), 1);
  qumbra::RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.song = (fs::path(QUMBRA_MIDI_DIR) / name).string();
  uint64_t frames = 0;
  for (auto _ : state) {
    qumbra::RenderSongTo(options, [&](const int16_t* samples, uint32_t n) {
      benchmark::DoNotOptimize(samples);
      frames += n;
      return true;
    });
  }
  unsetenv("QUMBRA_SIMD");
  if (frames == 0) state.SkipWithError("the song did not render");
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(RenderNamedSong)
    ->ArgNames({"path", "song"})
    ->ArgsProduct({{static_cast<int64_t>(qumbra::RenderPath::Scalar), static_cast<int64_t>(qumbra::RenderPath::Sse),
                    static_cast<int64_t>(qumbra::RenderPath::Avx2),
                    static_cast<int64_t>(qumbra::RenderPath::Avx512)},
                   {0, 1, 2}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void LoadAllSongs(benchmark::State& state) {
  const std::vector<std::string> songs = Songs();
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : songs) {
      qumbra::Song song;
      benchmark::DoNotOptimize(song.Load(path.c_str()));
      std::error_code ec;
      bytes += fs::file_size(path, ec);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(LoadAllSongs)->Unit(benchmark::kMillisecond);

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// data/fmstone.dat into a new bank, as a render loads it: the allocator
// hands its free memory back to the system before each load, so that the
// load, like a render's, works in memory it touches for the first time.
// faults: those pages, per load.
void LoadToneFile(benchmark::State& state) {
  bool loaded = true;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const long before = MinorFaults();
    state.ResumeTiming();
    {
      qumbra::ToneBank bank;
      loaded = bank.Load(QUMBRA_TONE_FILE) && loaded;
      benchmark::DoNotOptimize(bank);
    }
    faults += MinorFaults() - before;
  }
  if (!loaded) state.SkipWithError("the tone file did not load");
  std::error_code ec;
  state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(QUMBRA_TONE_FILE, ec)) *
                          static_cast<int64_t>(state.iterations()));
  state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(LoadToneFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
