// The notes the song is about to play, walked from the sequencer's own
// cursor and only as far as the flow area reaches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/channel_events.h"
#include "player/song.h"
#include "screens/flow_scale.h"
#include "screens/screen_set.h"

namespace qumbra {

// Calls f(const ChannelEvent& noteOn, int32_t d) for every note-on with a
// velocity from the event cursor on, in song order, until the first event
// more than the look-ahead away; d is how many rows (truncated) above the now
// line it lies. Ticks behind the position wrap to far ahead and end the walk.
template <class F>
void ForEachComingNote(const Song& song, const PositionSnapshot& position, const FlowScale& scale, F&& f) {
  if (!scale.Usable()) return;
  const auto& events = song.Events();
  for (size_t i = position.eventCursor; i < events.size(); ++i) {
    const SongEvent& event = *events[i];
    const uint32_t t = event.Tick() - position.tick;
    const double d = scale.Rows(t);
    if (d > FlowScale::kLookAhead) return;
    if (event.Kind() != EventKind::Channel) continue;
    const auto& message = static_cast<const ChannelEvent&>(event);
    if ((message.Status() & 0xF0u) != 0x90u || message.Data2() == 0) continue;
    f(message, static_cast<int32_t>(d));
  }
}

}  // namespace qumbra
