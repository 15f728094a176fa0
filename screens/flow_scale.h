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

  // Pixels per tick: the flow speed truncated to whole pixels per quarter
  // note, over the division. 0 when that gives no forward scale (a speed
  // under one pixel, which an overshooting smoothing step can reach for a
  // frame, or no division): nothing ahead is drawn then.
  static double PixelsPerTick(float flowSpeed, uint16_t division) {
    if (division == 0 || !(flowSpeed >= 1.0f && flowSpeed < 1.0e6f)) return 0.0;
    return static_cast<double>(static_cast<int32_t>(flowSpeed)) / division;
  }
};

// Glow level (0-32) of a note age ms after its note-on: 16 at the note-on,
// one level less every 12 ms, none from 192 ms on.
constexpr int32_t kGlowMs = 192;
constexpr int32_t GlowLevel(uint32_t age) {
  return age < static_cast<uint32_t>(kGlowMs) ? static_cast<int32_t>((3072 - 16 * age) / kGlowMs) : 0;
}

}  // namespace qumbra
