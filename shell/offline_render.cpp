#include "shell/offline_render.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "audio/synth_device.h"
#include "audio/wav_writer.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"

namespace qumbra {

namespace {

constexpr uint32_t kStepMs = Sequencer::kPeriodMs;  // one clock step
constexpr uint32_t kTailAfterStopMs = 2000;         // releases may ring this long
constexpr uint32_t kBlockFrames = 4410;             // frames written per write

namespace fs = std::filesystem;

// A fresh name beside the target, so the rename cannot cross file systems.
std::string TemporaryNameFor(const fs::path& target) {
  std::random_device random;
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (;;) {
    fs::path candidate = dir / ("." + target.filename().string() + ".part-" + std::to_string(random()));
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate.string();
  }
}

bool CopyToStdout(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  bool ok = true;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, n, stdout) != n) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  return std::fflush(stdout) == 0 && ok;
}

// Runs the song to its end on the virtual clock, handing every frame on.
bool RenderFrames(Song& song, CurrentPort& port, VirtualClock& clock, const FrameSink& sink) {
  MidiMonitor monitor(port);
  Sequencer sequencer(song, monitor, port);
  SynthDevice& device = port.InternalSynth()->Device();

  sequencer.StartManualClock();
  clock.Set(0);
  sequencer.Play();

  std::vector<int16_t> block(kBlockFrames * 2);
  uint32_t filled = 0;
  uint64_t nextStep = 1;
  std::optional<uint64_t> stopTime;
  for (uint64_t frame = 0;; ++frame) {
    uint64_t t = 10 * frame / 441;  // ms: 441 frames are 10 ms
    while (kStepMs * nextStep <= t) {
      uint64_t stepTime = kStepMs * nextStep++;
      clock.Set(static_cast<uint32_t>(stepTime));
      if (sequencer.ClockStep()) stopTime = stepTime;
    }
    device.ApplyOfflineEvents(static_cast<uint32_t>(t));
    if (stopTime && (t >= *stopTime + kTailAfterStopMs || device.Idle())) break;
    device.RenderOfflineFrame(static_cast<uint32_t>(t), &block[2 * filled]);
    if (++filled == kBlockFrames) {
      if (!sink(block.data(), filled)) return false;
      filled = 0;
    }
  }
  bool ok = filled == 0 || sink(block.data(), filled);
  sequencer.Shutdown();
  return ok;
}

}  // namespace

RenderResult RenderSongTo(const RenderOptions& options, const FrameSink& sink, int32_t* toneErrorLine) {
  VirtualClock clock;
  CurrentPort port(clock);
  if (!port.OpenInternalSynthOffline(options.toneFile.c_str(), options.voices, options.levelShift)) {
    InternalSynthPort* synth = port.InternalSynth();
    if (toneErrorLine) *toneErrorLine = synth ? synth->Device().ToneErrorLine() : 0;
    return RenderResult::ToneFileError;
  }
  Song song;
  if (!song.Load(options.song.c_str())) return RenderResult::SongError;
  return RenderFrames(song, port, clock, sink) ? RenderResult::Done : RenderResult::SinkStopped;
}

int RenderSong(const RenderOptions& options) {
  bool toStdout = options.output == "-";
  std::string temporary;
  std::error_code ec;
  if (toStdout)
    temporary = TemporaryNameFor(fs::temp_directory_path(ec) / "qumplay-render.wav");
  else
    temporary = TemporaryNameFor(fs::path(options.output));

  // The output must be writable before anything is rendered.
  WavWriter wav;
  if (!wav.Open(temporary)) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return 1;
  }
  int32_t toneErrorLine = 0;
  RenderResult result = RenderSongTo(
      options, [&](const int16_t* samples, uint32_t frames) { return wav.Write(samples, frames); },
      &toneErrorLine);
  bool tooLong = wav.DataBytes() + 4 * kBlockFrames > WavWriter::kMaxDataBytes;
  bool ok = wav.Finish() && result == RenderResult::Done;
  if (ok) {
    if (toStdout) {
      ok = CopyToStdout(temporary);
    } else {
      fs::rename(temporary, options.output, ec);
      ok = !ec;
    }
  }
  if (toStdout || !ok) fs::remove(temporary, ec);
  if (ok) return 0;

  if (result == RenderResult::ToneFileError)
    std::fprintf(stderr, "tone file error at line %d\n", toneErrorLine);
  else if (result == RenderResult::SongError)
    std::fprintf(stderr, "cannot load %s\n", options.song.c_str());
  else if (tooLong)
    std::fprintf(stderr, "song too long for a WAV file: %s\n", options.song.c_str());
  else
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
  return 1;
}

}  // namespace qumbra
