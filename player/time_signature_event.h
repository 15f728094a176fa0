// A time-signature meta event and its place in the song's list of them.
#pragma once

#include <cstdint>

#include "player/song_event.h"

namespace qumbra {

class TimeSignatureEvent final : public SongEvent {
 public:
  TimeSignatureEvent(uint32_t tick, uint8_t track, uint8_t numerator, uint8_t denominatorPower);

  // Appends itself to the list and computes the bar it starts in (4/4 before
  // the first).
  void Link(Song& song) override;

  uint8_t Track() const { return track_; }
  uint8_t Numerator() const { return numerator_; }
  uint8_t DenominatorPower() const { return denominatorPower_; }  // 2 = quarter note
  uint32_t BarIndex() const { return barIndex_; }                 // zero-based

 private:
  uint8_t track_;
  uint8_t numerator_;
  uint8_t denominatorPower_;
  uint32_t barIndex_ = 0;
};

// The zero-based bar holding tick, given the last time signature at or
// before it (none: 4/4 from the start).
uint32_t BarOfTick(uint32_t tick, const TimeSignatureEvent* last, uint32_t division);

}  // namespace qumbra
