// A set-tempo meta event and its place in the song's tempo map.
#pragma once

#include <cstdint>

#include "player/song_event.h"

namespace qumbra {

inline constexpr uint32_t kDefaultTempo = 500000;  // µs per quarter note, 120 bpm

class TempoEvent final : public SongEvent {
 public:
  // tempo: µs per quarter note, at least 1.
  TempoEvent(uint32_t tick, uint8_t track, uint32_t tempo);

  // Appends itself to the tempo map and computes its start time from the
  // tempo before it (the default before the first).
  void Link(Song& song) override;

  uint8_t Track() const { return track_; }
  uint32_t Tempo() const { return tempo_; }
  uint32_t StartMs() const { return startMs_; }

 private:
  uint8_t track_;
  uint32_t tempo_;
  uint32_t startMs_ = 0;
};

}  // namespace qumbra
