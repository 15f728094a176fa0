// Shared by the MIDI-file fuzz targets: what every loaded song and every
// stopped sequencer guarantee, and the changes a listener makes while a song
// plays.
#pragma once

#include <cstdint>

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/tempo_event.h"
#include "player/tick_math.h"
#include "player/time_signature_event.h"
#include "tests/fuzz/fuzz_check.h"

namespace qumbra::fuzz {

// The event order, the maps, the length and the last bar of a loaded song.
inline void CheckSong(const Song& song) {
  Check(song.Division() > 0);
  uint32_t tick = 0;
  for (const auto& event : song.Events()) {
    Check(event->Tick() >= tick);  // merged in tick order
    tick = event->Tick();
  }
  uint32_t previous = 0;
  for (const TempoEvent* tempo : song.TempoMap()) {
    Check(tempo->Tempo() >= 1 && tempo->Tempo() <= 0xFFFFFF);
    Check(tempo->Tick() >= previous);
    previous = tempo->Tick();
  }
  previous = 0;
  uint32_t bar = 0;
  for (const TimeSignatureEvent* ts : song.TimeSignatures()) {
    Check(ts->Tick() >= previous && ts->BarIndex() >= bar);
    previous = ts->Tick();
    bar = ts->BarIndex();
  }
  Check(song.LengthMs() >= Song::kTailMs);
  // The last bar is the bar of the end tick, counted as the sequencer counts
  // bars while it plays.
  const TimeSignatureEvent* last = nullptr;
  for (const TimeSignatureEvent* ts : song.TimeSignatures()) {
    if (ts->Tick() <= song.EndTick()) last = ts;
  }
  const uint32_t endBar =
      last == nullptr ? static_cast<uint32_t>(song.EndTick() / (uint64_t{4} * song.Division()))
                      : (song.EndTick() - last->Tick()) /
                                BarLengthTicks(song.Division(), last->Numerator(), last->DenominatorPower()) +
                            last->BarIndex();
  Check(song.LastBar() == endBar);
}

// After Stop nothing plays and every note the views still show is released.
inline void CheckStopped(const Sequencer& sequencer) {
  Check(!sequencer.Playing() && sequencer.GetState() == Sequencer::kStopped);
  sequencer.SoundingNotes().Walk([](const SoundingNote& n) { Check(n.released); });
}

// At clock step `step` (5 ms each, from 1) of a run of `steps`: a pause and
// resume, a transpose and, halfway, a speed-up, so that a short run reaches
// far into the song.
inline void ListenerAction(int step, int steps, Sequencer& sequencer, MidiMonitor& monitor) {
  if (step == steps / 4) sequencer.Pause();
  if (step == steps / 4 + 10) sequencer.Resume();
  if (step == steps * 3 / 8) sequencer.SetTranspose(7);
  if (step == steps / 2) monitor.speed = 64.0f;
}

}  // namespace qumbra::fuzz
