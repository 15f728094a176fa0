// Loads arbitrary bytes as a Standard MIDI File and plays the start of it
// through the internal FM synthesizer offline, as `qumplay --render` does,
// with the real General MIDI bank: every event that plays reaches the
// device's queue, the engine's channels and voices and the renderer. The
// clock steps change pause, transpose and speed as the loader target does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/synth_device.h"
#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/internal_synth_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "tests/fuzz/song_fuzz.h"

#ifndef QUMBRA_FUZZ_TONE_FILE
#error "QUMBRA_FUZZ_TONE_FILE: the path of data/fmstone.dat"
#endif

using qumbra::fuzz::Check;

namespace {

constexpr int32_t kVoices = 24;     // the renderer's default
constexpr int32_t kLevelShift = 6;  // the renderer's default
constexpr uint32_t kStepMs = qumbra::Sequencer::kPeriodMs;
// 2 s of song at most (the speed-up halfway plays far more of a song in
// them), so that an execution stays well under a second with the sanitizers.
constexpr int kSteps = 400;
constexpr uint64_t kMaxFrames = uint64_t{kSteps} * kStepMs * 441 / 10;  // 441 frames are 10 ms
// After the stop, the note-offs and a little of their release.
constexpr uint64_t kTailFrames = 100 * 441 / 10;  // 100 ms

// Renders until `frames` more frames have passed or `done()` holds before a
// frame, with onStep(n) at the n-th 5 ms clock step, as the offline renderer
// steps the sequencer.
template <class OnStep, class Done>
void Render(qumbra::SynthDevice& device, qumbra::VirtualClock& clock, uint64_t& frame, uint64_t& nextStep,
            uint64_t frames, OnStep onStep, Done done) {
  int16_t out[2];
  for (const uint64_t last = frame + frames; frame < last; ++frame) {
    const uint64_t t = 10 * frame / 441;  // ms: 441 frames are 10 ms
    while (kStepMs * nextStep <= t) {
      clock.Set(static_cast<uint32_t>(kStepMs * nextStep));
      onStep(nextStep++);
    }
    device.ApplyOfflineEvents(static_cast<uint32_t>(t));
    if (done()) return;
    device.RenderOfflineFrame(static_cast<uint32_t>(t), out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    qumbra::SetMessageBoxesToStderrOnly(true);
    return true;
  }();
  (void)quiet;

  // Most inputs are no song: refuse them before the bank is read.
  qumbra::Song song;
  if (!song.LoadImage(data, size)) return 0;
  qumbra::fuzz::CheckSong(song);

  qumbra::VirtualClock clock;
  qumbra::CurrentPort port(clock);
  if (!port.OpenInternalSynthOffline(QUMBRA_FUZZ_TONE_FILE, kVoices, kLevelShift)) {
    std::fprintf(stderr, "cannot load the tone file %s\n", QUMBRA_FUZZ_TONE_FILE);
    std::abort();
  }
  qumbra::SynthDevice& device = port.InternalSynth()->Device();
  qumbra::MidiMonitor monitor(port);
  qumbra::Sequencer sequencer(song, monitor, port);
  sequencer.StartManualClock();
  clock.Set(0);
  sequencer.Play();

  uint64_t frame = 0;
  uint64_t nextStep = 1;
  // Past the song's end only the releases ring on, until the engine is idle.
  Render(
      device, clock, frame, nextStep, kMaxFrames,
      [&](uint64_t step) {
        sequencer.ClockStep();
        qumbra::fuzz::ListenerAction(static_cast<int>(step), kSteps, sequencer, monitor);
      },
      [&] { return !sequencer.Playing() && device.Idle(); });

  sequencer.Stop();
  qumbra::fuzz::CheckStopped(sequencer);
  Render(device, clock, frame, nextStep, kTailFrames, [](uint64_t) {}, [] { return false; });
  sequencer.Shutdown();
  return 0;
}
