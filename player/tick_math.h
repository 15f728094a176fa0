// Arithmetic the song, the loader and the sequencer share: bar and beat
// lengths in ticks and the truncation of computed times.
#pragma once

#include <cmath>
#include <cstdint>

namespace qumbra {

// Toward zero into 32 bits; values past either end (and NaN, as 0) are held
// at the end instead of wrapping, so a damaged file cannot make a computed
// time undefined.
inline uint32_t TruncateToU32(long double value) {
  if (!(value > 0.0L)) return 0;
  if (value >= 4294967295.0L) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// numerator * division * 4 / 2^power, truncated; at least one tick, so that
// a zero numerator or a huge power cannot stall a walk over the bars.
inline uint32_t BarLengthTicks(uint32_t division, uint32_t numerator, uint32_t denominatorPower) {
  const long double length =
      static_cast<long double>(numerator) * division * 4.0L / std::ldexp(1.0L, static_cast<int>(denominatorPower));
  const uint32_t ticks = TruncateToU32(length);
  return ticks == 0 ? 1 : ticks;
}

// (division * 4) / 2^power in whole ticks; at least one tick.
inline uint32_t BeatLengthTicks(uint32_t division, uint32_t denominatorPower) {
  if (denominatorPower >= 32) return 1;
  const uint64_t ticks = (static_cast<uint64_t>(division) * 4u) >> denominatorPower;
  return ticks == 0 ? 1 : static_cast<uint32_t>(ticks);
}

// Ticks one clock period of periodMs advances at the speed and tempo (µs
// per quarter note), in the written order and in double: speed x period x
// division x 1000 / tempo. Whoever predicts the clock must use this too.
inline double StepAdvanceTicks(float speed, uint32_t periodMs, uint32_t division, uint32_t tempo) {
  return static_cast<double>(speed) * static_cast<double>(periodMs) * static_cast<double>(division) * 1000.0 /
         static_cast<double>(tempo);
}

}  // namespace qumbra
