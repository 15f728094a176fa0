// The sounding-note list under load, through the sequencer's clock steps and
// through the whole offline render: many note-on/off pairs due at one tick,
// and a four-minute song of drum notes that never get a note-off. Reported
// as time per note, which stays flat across sizes when the work per note is
// constant.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "shell/offline_render.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDivision = 480;
constexpr uint32_t kTicksPerSecond = 960;  // division 480 at the default 500000 µs per quarter note
constexpr uint32_t kFourMinutesMs = 240000;

void Put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutVarLen(std::string& s, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) s.push_back(bytes[--n]);
}

// A format-0 file around one track's events.
std::string SingleTrackFile(const std::string& events) {
  std::string file = "MThd";
  Put32(file, 6);
  file += std::string("\0\0\0\1", 4);
  file.push_back(static_cast<char>(kDivision >> 8));
  file.push_back(static_cast<char>(kDivision & 0xFF));
  file += "MTrk";
  Put32(file, static_cast<uint32_t>(events.size() + 4));
  return file + events + std::string("\0\xFF\x2F\0", 4);
}

// pairs note-ons, each followed by its note-off (velocity 0), all at tick 0,
// spread over the sixteen channels and all keys. Running status keeps 1M
// pairs near 6 MB.
std::string PairsAtOneTick(uint32_t pairs) {
  std::string events;
  events.reserve(size_t{pairs} * 6 + 16);
  for (uint32_t i = 0; i < pairs; ++i) {
    const char key = static_cast<char>((i / 16) % 128);
    events += std::string{'\0', static_cast<char>(0x90 | (i % 16)), key, 100};
    events += std::string{'\0', key, 0};
  }
  return SingleTrackFile(events);
}

// notes drum note-ons on channel 10 (keys 35-81) evenly over four minutes,
// none of them ever released.
std::string DrumsWithoutNoteOffs(uint32_t notes) {
  const uint32_t songTicks = kFourMinutesMs / 1000 * kTicksPerSecond;
  std::string events;
  events.reserve(size_t{notes} * 4 + 16);
  uint32_t tick = 0;
  for (uint32_t i = 0; i < notes; ++i) {
    const uint32_t next = static_cast<uint32_t>(uint64_t{songTicks} * i / notes);
    PutVarLen(events, next - tick);
    tick = next;
    events += std::string{static_cast<char>(0x99), static_cast<char>(35 + i % 47), 100};
  }
  return SingleTrackFile(events);
}

// A player of its own with the null port, its clock stepped by hand.
struct Player {
  Player() {
    port.OpenNull();
    sequencer.StartManualClock();
  }
  qumbra::VirtualClock clock;
  qumbra::CurrentPort port{clock};
  qumbra::MidiMonitor monitor{port};
  qumbra::Song song;
  qumbra::Sequencer sequencer{song, monitor, port};
};

void SetPerNote(benchmark::State& state, uint32_t notes) {
  state.counters["per_note"] =
      benchmark::Counter(notes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Plays the song to its end and steps on until the last released note has
// faded out of the list.
void PlayThrough(benchmark::State& state, const std::string& file, uint32_t notes) {
  Player player;
  if (!player.song.LoadImage(reinterpret_cast<const uint8_t*>(file.data()), file.size())) {
    state.SkipWithError("the generated song does not load");
    return;
  }
  uint64_t steps = 0;
  for (auto _ : state) {
    player.sequencer.Play();
    while (!player.sequencer.ClockStep()) ++steps;
    while (player.sequencer.SoundingNotes().Size() > 0) {
      player.sequencer.ClockStep();
      ++steps;
    }
  }
  SetPerNote(state, notes);
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}

// The song written to a file of its own and rendered offline, every frame
// discarded.
void RenderThrough(benchmark::State& state, const std::string& file, uint32_t notes) {
  const fs::path path = fs::temp_directory_path() / ("qumbra-notes-bench-" + std::to_string(notes) + ".mid");
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
      state.SkipWithError("cannot write the song file");
      return;
    }
  } else {
    state.SkipWithError("cannot write the song file");
    return;
  }
  qumbra::RenderOptions options;
  options.toneFile = QUMBRA_TONE_FILE;
  options.song = path.string();
  uint64_t frames = 0;
  for (auto _ : state) {
    const qumbra::RenderResult result = qumbra::RenderSongTo(options, [&](const int16_t* samples, uint32_t n) {
      benchmark::DoNotOptimize(samples);
      frames += n;
      return true;
    });
    if (result != qumbra::RenderResult::Done) state.SkipWithError("the render failed");
  }
  std::error_code ec;
  fs::remove(path, ec);
  SetPerNote(state, notes);
  state.counters["audio_s"] = static_cast<double>(frames) / 44100.0 / static_cast<double>(state.iterations());
}

void PairsAtOneTickClock(benchmark::State& state) {
  const auto pairs = static_cast<uint32_t>(state.range(0));
  PlayThrough(state, PairsAtOneTick(pairs), pairs);
}
BENCHMARK(PairsAtOneTickClock)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PairsAtOneTickRender(benchmark::State& state) {
  const auto pairs = static_cast<uint32_t>(state.range(0));
  RenderThrough(state, PairsAtOneTick(pairs), pairs);
}
BENCHMARK(PairsAtOneTickRender)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void UnreleasedDrumsClock(benchmark::State& state) {
  const auto notes = static_cast<uint32_t>(state.range(0));
  PlayThrough(state, DrumsWithoutNoteOffs(notes), notes);
}
BENCHMARK(UnreleasedDrumsClock)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void UnreleasedDrumsRender(benchmark::State& state) {
  const auto notes = static_cast<uint32_t>(state.range(0));
  RenderThrough(state, DrumsWithoutNoteOffs(notes), notes);
}
BENCHMARK(UnreleasedDrumsRender)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
