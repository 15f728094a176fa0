// Loads arbitrary bytes as a Standard MIDI File, then walks what the player
// reads from a song: the event order, the maps, the length and end tick,
// and some clock steps of playback with pause, transpose and stop through
// the null port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "player/time_signature_event.h"

namespace {

// Stops the run so that the fuzzer records the input.
void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckSong(const qumbra::Song& song) {
  Check(song.Division() > 0);
  uint32_t tick = 0;
  for (const auto& event : song.Events()) {
    Check(event->Tick() >= tick);  // merged in tick order
    tick = event->Tick();
  }
  uint32_t previous = 0;
  for (const qumbra::TempoEvent* tempo : song.TempoMap()) {
    Check(tempo->Tempo() >= 1 && tempo->Tempo() <= 0xFFFFFF);
    Check(tempo->Tick() >= previous);
    previous = tempo->Tick();
  }
  previous = 0;
  uint32_t bar = 0;
  for (const qumbra::TimeSignatureEvent* ts : song.TimeSignatures()) {
    Check(ts->Tick() >= previous && ts->BarIndex() >= bar);
    previous = ts->Tick();
    bar = ts->BarIndex();
  }
  Check(song.LengthMs() >= qumbra::Song::kTailMs);
  // The last bar is the bar of the end tick, counted as the sequencer counts
  // bars while it plays.
  const qumbra::TimeSignatureEvent* last = nullptr;
  for (const qumbra::TimeSignatureEvent* ts : song.TimeSignatures()) {
    if (ts->Tick() <= song.EndTick()) last = ts;
  }
  const uint32_t endBar =
      last == nullptr ? static_cast<uint32_t>(song.EndTick() / (uint64_t{4} * song.Division()))
                      : (song.EndTick() - last->Tick()) /
                                qumbra::BarLengthTicks(song.Division(), last->Numerator(), last->DenominatorPower()) +
                            last->BarIndex();
  Check(song.LastBar() == endBar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    qumbra::SetMessageBoxesToStderrOnly(true);
    return true;
  }();
  (void)quiet;

  qumbra::VirtualClock clock;
  qumbra::CurrentPort port(clock);
  port.OpenNull();
  qumbra::MidiMonitor monitor(port);
  qumbra::Song song;
  qumbra::Sequencer sequencer(song, monitor, port);
  sequencer.StartManualClock();

  if (!song.LoadImage(data, size)) {
    Check(!song.Loaded() && song.Events().empty() && song.TempoMap().empty());
    Check(sequencer.GetState() == qumbra::Sequencer::kNoSong);
    return 0;
  }
  Check(sequencer.GetState() == qumbra::Sequencer::kStopped);
  CheckSong(song);

  sequencer.Play();
  for (int step = 1; step <= 400 && sequencer.Playing(); ++step) {
    clock.Set(5u * static_cast<uint32_t>(step));
    sequencer.ClockStep();
    (void)sequencer.CurrentTimeMs();
    (void)sequencer.CurrentBar();
    const uint32_t beat = sequencer.CurrentBeat();
    Check(!sequencer.Playing() || beat >= 1);
    if (step == 100) sequencer.Pause();
    if (step == 110) sequencer.Resume();
    if (step == 150) sequencer.SetTranspose(7);
    if (step == 200) monitor.speed = 64.0f;
  }
  sequencer.Stop();
  Check(!sequencer.Playing() && sequencer.GetState() == qumbra::Sequencer::kStopped);
  sequencer.SoundingNotes().Walk([](const qumbra::SoundingNote& n) { Check(n.released); });

  // The same bytes again into the same song replace it whole (with the
  // running status the first load left behind).
  Check(song.LoadImage(data, size));
  CheckSong(song);
  return 0;
}
