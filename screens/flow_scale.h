// How the flow views lay time out: a moment t ticks ahead lies t x scale
// rows above the now line at the keyboard's top, up to the flow area's 288
// rows; the scale follows the monitor's flow speed (pixels per quarter note).
#pragma once

#include <cstdint>

namespace qumbra {

struct FlowScale {
  static constexpr int32_t kNowY = 352;       // the keyboard's (or kit's) top row
  static constexpr int32_t kLookAhead = 288;  // rows 64-351 of the flow area
  // A falling note is 4 rows high and due now on rows 348-351.
  static constexpr int32_t kNoteBottomY = 384 - 36;

  // The monitor's flow speed truncated to whole pixels per quarter note,
  // over the song's division.
  FlowScale(float flowSpeed, uint16_t division)
      : pixelsPerQuarter(flowSpeed >= 1.0f && flowSpeed < 1.0e6f ? static_cast<int32_t>(flowSpeed) : 0),
        ticksPerQuarter(division) {}

  // False when it gives no forward scale (a speed under one pixel, which an
  // overshooting smoothing step can reach for a frame, or no division):
  // nothing ahead is drawn then.
  bool Usable() const { return pixelsPerQuarter > 0 && ticksPerQuarter > 0; }
  // Rows above the now line of a moment t ticks ahead, t x speed / division:
  // exact in a double for every t and speed, so whole rows come out whole.
  double Rows(double t) const { return t * pixelsPerQuarter / ticksPerQuarter; }

  int32_t pixelsPerQuarter;
  uint32_t ticksPerQuarter;
};

// Glow level (0-32) of a note age ms after its note-on: 16 at the note-on,
// one level less every 12 ms, none from 192 ms on.
constexpr int32_t kGlowMs = 192;
constexpr int32_t GlowLevel(uint32_t age) {
  return age < static_cast<uint32_t>(kGlowMs) ? static_cast<int32_t>((3072 - 16 * age) / kGlowMs) : 0;
}

}  // namespace qumbra
