// The song loader's speed: a generated 1 MB song of 16 busy tracks (see
// tests/player/dense_song.h) from memory and through a file, the same
// megabyte in one track and in 64 (none and many to merge), and the
// largest shared MIDI files. Each iteration replaces the song loaded by the
// one before, as the player does. ms per load, and MB/s of file.
#include <benchmark/benchmark.h>

#include <unistd.h>  // getpid: a temporary name of its own

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/song.h"
#include "tests/player/dense_song.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kTrackBytes = 64 << 10;  // 16 tracks of 64 KB: a 1 MB file

void Report(benchmark::State& state, size_t bytes, const qumbra::Song& song) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
  state.counters["file_KB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["events"] = static_cast<double>(song.Events().size());
}

// range(0): the tracks the 1 MB are spread over.
void LoadDenseImage(benchmark::State& state) {
  const auto tracks = static_cast<int>(state.range(0));
  const std::vector<uint8_t> image = qumbra::test::DenseSongWriter::Make(tracks, kTrackBytes * 16 / tracks);
  qumbra::Song song;
  for (auto _ : state) benchmark::DoNotOptimize(song.LoadImage(image.data(), image.size()));
  if (!song.Loaded()) state.SkipWithError("the song did not load");
  Report(state, image.size(), song);
}
BENCHMARK(LoadDenseImage)->Arg(16)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

void LoadDenseFile(benchmark::State& state) {
  const std::vector<uint8_t> image = qumbra::test::DenseSongWriter::Make(16, kTrackBytes);
  const fs::path path = fs::temp_directory_path() / ("qumbra-load-bench-" + std::to_string(::getpid()) + ".mid");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  qumbra::Song song;
  for (auto _ : state) benchmark::DoNotOptimize(song.Load(path.c_str()));
  std::error_code ec;
  fs::remove(path, ec);
  if (!song.Loaded()) state.SkipWithError("the song did not load");
  Report(state, image.size(), song);
}
BENCHMARK(LoadDenseFile)->Unit(benchmark::kMillisecond);

const char* const kSharedSongs[] = {"bartok-concerto_for_orchestra_1.mid", "jazz-test-all-xg-sounds.mid",
                                    "generaluser-HYBRID_Collage.mid"};

void LoadSharedFile(benchmark::State& state) {
  const fs::path path = fs::path(QUMBRA_MIDI_DIR) / kSharedSongs[state.range(0)];
  std::error_code ec;
  const auto bytes = static_cast<size_t>(fs::file_size(path, ec));
  if (ec) {
    state.SkipWithError(("no " + path.string()).c_str());
    return;
  }
  state.SetLabel(kSharedSongs[state.range(0)]);
  qumbra::Song song;
  for (auto _ : state) benchmark::DoNotOptimize(song.Load(path.c_str()));
  if (!song.Loaded()) state.SkipWithError("the song did not load");
  Report(state, bytes, song);
}
BENCHMARK(LoadSharedFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
