#include "tones/tone_convert.h"

#include <cmath>

namespace qumbra {

namespace {

constexpr double kTwoPow20 = 1048576.0;
constexpr double kTwoPow24 = 16777216.0;
constexpr double kTwoPow30 = 1073741824.0;
constexpr double kTwoPow32 = 4294967296.0;
constexpr double kTwoPow63 = 9223372036854775808.0;
// The phase step multiplies by this rather than dividing by the rate: the two
// can differ in the last bit, which truncation then exposes.
constexpr double kSamplePeriod = 1.0 / kSampleRate;  // seconds per sample

// The rate at which a segment of t seconds covers `full`: full / (t * 44100),
// with 0 s as `full` per sample and negative times as 0 (a segment that never
// ends).
int32_t RateFromSeconds(double seconds, double full) {
  const double rate = seconds == 0.0 ? full : full / (seconds * kSampleRate);
  return seconds < 0.0 ? 0 : TruncateToInt32(rate);
}

}  // namespace

int32_t TruncateToInt32(double x) {
  int64_t whole;
  if (std::isnan(x)) {
    whole = 0;
  } else if (x >= kTwoPow63) {
    whole = INT64_MAX;
  } else if (x <= -kTwoPow63) {
    whole = INT64_MIN;
  } else {
    whole = static_cast<int64_t>(x);  // truncates toward zero
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

int32_t FixedPoint20(double x) { return TruncateToInt32(x * kTwoPow20); }
int32_t FixedPoint24(double x) { return TruncateToInt32(x * kTwoPow24); }
int32_t FixedPoint30(double x) { return TruncateToInt32(x * kTwoPow30); }
int32_t PhaseFromCycles(double cycles) { return TruncateToInt32(cycles * kTwoPow32); }
int32_t SamplesFromSeconds(double seconds) { return TruncateToInt32(seconds * kSampleRate); }
int32_t EnvelopeRateFromSeconds(double seconds) { return RateFromSeconds(seconds, kTwoPow30); }
int32_t FadeRateFromSeconds(double seconds) { return RateFromSeconds(seconds, kTwoPow24); }
int32_t PhaseStepFromHertz(double hertz) { return TruncateToInt32(hertz * kTwoPow32 * kSamplePeriod); }

bool OutputSmoothing(double x, double& stored) {
  if (!(x >= 0.0 && x <= 1.0)) return false;  // written so that NaN is refused
  stored = 16.0 * x;
  return true;
}

bool CarrierMask(int32_t v, uint8_t& stored) {
  if (v < 0 || v > 63) return false;
  stored = LowByte(v);
  return true;
}

bool OperatorCount(int32_t v, uint8_t& stored) {
  if (v < 0 || v > 6) return false;
  stored = LowByte(v);
  return true;
}

bool ModulatorMask(int32_t v, uint8_t& stored) {
  const uint8_t low = LowByte(v);
  if (low >= 64) return false;
  stored = low;
  return true;
}

uint8_t PercussiveFlag(int32_t v) { return v > 0 ? 1 : 0; }

uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

}  // namespace qumbra
