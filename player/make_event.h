// The event factory: turns the bytes of one track event into an event
// object.
#pragma once

#include <cstdint>

#include "player/song_event.h"

namespace qumbra {

class EventArena;

// bytes points at the event's first byte (a status byte, or a data byte
// under running status); nothing at or past end is read. Sets length to the
// bytes the event occupies, delta time not included, and returns its object,
// made in arena with its text or message, or none:
// - kinds that make no object (most meta events) still report their length;
// - a status byte a file may not hold (F1-F6, F8-FE) shows "unexpected" and
//   reports 0, so the track reader goes on from that byte;
// - an event cut off by end makes no object and reports end - bytes, so the
//   track ends there.
// runningStatus is the last channel status seen; channel events update it.
// The object lives until the arena lets its memory go; it needs no destructor.
SongEvent* MakeEvent(EventArena& arena, uint8_t track, uint32_t tick, const uint8_t* bytes, const uint8_t* end,
                     uint32_t& length, uint8_t& runningStatus);

}  // namespace qumbra
