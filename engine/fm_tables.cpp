#include "engine/fm_tables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qumbra {

int32_t SineTable[4096];
int32_t SemitoneTable[256];
int32_t FineTable[256];
uint8_t PanTable[128][128];

namespace {

constexpr double kFullScale = 1073741824.0;              // 2^30 = +1.0
constexpr double kSineStep = 0.0015339807878856412;       // 2 pi / 4096
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kSemitoneRatio = 1.0594630943592953;     // the double nearest 2^(1/12)
constexpr double kFineStep = 0.00390625;                  // 1/256 semitone

int32_t Trunc(double x) { return static_cast<int32_t>(x); }

void BuildSine() {
  // The first quarter rises from 0; the second is mirrored through pi/2, so
  // entry 1024 is exactly full scale; the negative half is the complement.
  for (int i = 0; i < 1024; ++i) {
    SineTable[i] = Trunc(kFullScale * std::sin(i * kSineStep));
    SineTable[1024 + i] = Trunc(kFullScale * std::sin(kHalfPi - i * kSineStep));
  }
  for (int i = 2048; i < 4096; ++i) SineTable[i] = ~SineTable[i - 2048];
}

void BuildPitch() {
  for (int k = 0; k < 256; ++k) SemitoneTable[k] = Trunc(std::pow(kSemitoneRatio, k - 128) * 1024.0);
  for (int j = 0; j < 256; ++j) FineTable[j] = Trunc(std::pow(kSemitoneRatio, j * kFineStep) * 1024.0);
}

void BuildPan() {
  // Row: the voice's own position (64 for melodic notes); column: the
  // channel's pan or its mirror. 63 is full level.
  for (int j = 0; j < 128; ++j) {
    for (int k = 0; k < 128; ++k) {
      int f;
      if (k <= 63) {
        f = k * j / 63;
      } else {
        int n = (127 - j) * (127 - k);
        f = 127 - (n + 62) / 63;  // ceiling of n / 63, n >= 0
      }
      PanTable[j][k] = static_cast<uint8_t>(f < 64 ? 63 : 127 - f);
    }
  }
}

}  // namespace

void BuildTables() {
  BuildSine();
  BuildPitch();
  BuildPan();
}

void EnsureTables() {
  static std::once_flag built;
  std::call_once(built, BuildTables);
}

int32_t NotePitchIndex(int32_t pitchKey, int32_t coarseTune, int32_t fineTune, int32_t det) {
  int64_t i = 256 * (int64_t{pitchKey} + coarseTune - 6) + 4 * int64_t{fineTune} + (det >> 22);
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, 65535));
}

uint32_t NoteIncrement(int32_t pitchIndex, int32_t mul) {
  int32_t i = std::clamp<int32_t>(pitchIndex, 0, 65535);
  uint64_t p = uint64_t(uint32_t(SemitoneTable[i >> 8])) * uint32_t(FineTable[i & 255]);
  // Very high pitches with very large multiples wrap; nothing relies on them.
  int64_t q = static_cast<int64_t>(p * static_cast<uint64_t>(int64_t{mul}) * 440u);
  q /= kSampleRate;
  return static_cast<uint32_t>(q >> 8);
}

int32_t PitchFactor(int32_t offset) {
  int64_t j = std::clamp<int64_t>(int64_t{offset} + 32768, 0, 65535);
  return static_cast<int32_t>((int64_t{FineTable[j & 255]} * SemitoneTable[j >> 8]) >> 10);
}

}  // namespace qumbra
