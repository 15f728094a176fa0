/*
 * Places each tempo change in milliseconds from the one linked before it, so events must be linked
 * in tick order.
 */
#include "player/tempo_event.h"

#include "player/song.h"
#include "player/tick_math.h"

namespace qumbra {

TempoEvent::TempoEvent(uint32_t tick, uint8_t track, uint32_t tempo)
    : SongEvent(tick, EventKind::Meta), track_(track), tempo_(tempo) {}

void TempoEvent::Link(Song& song) {
  const long double division = song.Division();
  const auto& map = song.TempoMap();
  if (map.empty()) {
    startMs_ = TruncateToU32(static_cast<long double>(Tick()) * 500.0L / division);
  } else {
    const TempoEvent& previous = *map.back();
    // With division 480, 480 ticks at a previous tempo of 600000 add 480 x 600000 / (480 x 1000) =
    // 600 ms.
    startMs_ = TruncateToU32(previous.startMs_ + static_cast<long double>(Tick() - previous.Tick()) *
                                                     previous.tempo_ / (division * 1000.0L));
  }
  song.AppendTempo(this);
}

}  // namespace qumbra
