// File values (seconds, hertz, ratios, levels) to the engine's fixed-point
// units at 44100 samples per second. Pure functions: the parser calls them for
// each statement and the defaults go through them too, so both always share
// the same arithmetic.
#pragma once

#include <cstdint>

namespace qumbra {

inline constexpr double kSampleRate = 44100.0;  // samples per second

// The common rule: truncate toward zero to 64 bits, keep the low 32 bits.
// Defined for every double: beyond the 64-bit range it saturates first, and
// NaN gives 0.
int32_t TruncateToInt32(double x);

int32_t FixedPoint20(double x);  // x * 2^20: mul
int32_t FixedPoint24(double x);  // x * 2^24: ml, vs
int32_t FixedPoint30(double x);  // x * 2^30: det, levels, dpt, amd, pmd
int32_t PhaseFromCycles(double cycles);       // x * 2^32, whole cycles drop out: ph
int32_t SamplesFromSeconds(double seconds);   // ht, dly
// 2^30 / (t * 44100); a time of 0 gives 2^30, a negative time 0 (never ends).
int32_t EnvelopeRateFromSeconds(double seconds);
// The same with 2^24 as full depth: the LFO fade-in.
int32_t FadeRateFromSeconds(double seconds);
int32_t PhaseStepFromHertz(double hertz);     // 2^32 = one cycle per sample: spd

// Output smoothing: refuses anything outside 0..1, else stores 16 * x.
bool OutputSmoothing(double x, double& stored);

// Integer statements.
bool CarrierMask(int32_t v, uint8_t& stored);       // tone con: 0..63
bool OperatorCount(int32_t v, uint8_t& stored);     // on: 0..6
bool ModulatorMask(int32_t v, uint8_t& stored);     // operator con: low 8 bits below 64
uint8_t PercussiveFlag(int32_t v);                  // perc: 1 when v > 0
uint8_t LowByte(int32_t v);                         // sc, pan, alt

}  // namespace qumbra
