// The lane kernel compiled for AVX-512 (16 lanes), AVX2 (8 lanes), SSE4.1
// and SSE2 (4 lanes).
// Each copy lives in its own namespace under its own target, so no code of
// one instruction set is shared with the rest of the program.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/fm_tables.h"
#include "engine/voice_lanes.h"
#include "tones/fm_tone.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace qumbra {

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

// Four lanes of a table by plain loads: the operators' chain waits on each
// lookup, and the loads come back sooner than a gather (7-10 % faster
// renders, measured with bench_render). Both wide copies below use it.
// The indices leave the vector two at a time (a 64-bit move, then a shift):
// half the vector-to-integer moves, 3-7 % less kernel time.
inline __attribute__((always_inline)) __m128i Load4(const int32_t* table, __m128i at) {
  const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
  const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(at, 1));
  return _mm_setr_epi32(table[static_cast<uint32_t>(low)], table[low >> 32], table[static_cast<uint32_t>(high)],
                        table[high >> 32]);
}

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace lanes_avx512 {

constexpr uint32_t W = 16;
typedef int32_t I __attribute__((vector_size(64)));
typedef uint32_t U __attribute__((vector_size(64)));

inline __attribute__((always_inline)) uint32_t Bits(I m) {
  return static_cast<uint32_t>(_mm512_cmplt_epi32_mask((__m512i)m, _mm512_setzero_si512()));
}

// One bit per lane that is not 0, from a single test.
inline __attribute__((always_inline)) uint32_t NonZero(U v) {
  return static_cast<uint32_t>(_mm512_test_epi32_mask((__m512i)v, (__m512i)v));
}

inline __attribute__((always_inline)) I Gather(const int32_t* table, U index) {
  // The masked form: the plain one leaves its merge source undefined.
  return (I)_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, (__m512i)index, table, 4);
}

// Quarter Q of the lanes, 4 at a time.
template <int Q>
inline __attribute__((always_inline)) __m128i GatherQuarter(const int32_t* table, __m512i index) {
  return Load4(table, _mm512_maskz_extracti32x4_epi32(0xF, index, Q));
}

// Only the quarters with a lane set fetch.
inline __attribute__((always_inline)) I GatherSome(const int32_t* table, U index, uint32_t lanes) {
  const __m512i at = (__m512i)index;
  __m512i v = _mm512_setzero_si512();
  if (lanes & 0x000F) v = _mm512_inserti32x4(v, GatherQuarter<0>(table, at), 0);
  if (lanes & 0x00F0) v = _mm512_inserti32x4(v, GatherQuarter<1>(table, at), 1);
  if (lanes & 0x0F00) v = _mm512_inserti32x4(v, GatherQuarter<2>(table, at), 2);
  if (lanes & 0xF000) v = _mm512_inserti32x4(v, GatherQuarter<3>(table, at), 3);
  return (I)v;
}

#include "engine/voice_lanes_kernel.inc"

// rows[f][i] becomes rows[i][f]: pairs, then quads within each 128-bit lane
// (afterwards lane l of t[4 * g + m] holds column 4 * l + m of rows 4 * g
// to 4 * g + 3), then the lanes gathered across rows in two steps.
// The masked forms: the plain ones leave their merge source undefined.
inline __attribute__((always_inline)) void Transpose(U (&rows)[W]) {
  constexpr __mmask16 kAll = 0xFFFF;
  constexpr __mmask8 kAll64 = 0xFF;
  __m512i t[W], u[W];
  for (uint32_t g = 0; g < 4; ++g) {
    const __m512i a = (__m512i)rows[4 * g], b = (__m512i)rows[4 * g + 1];
    const __m512i c = (__m512i)rows[4 * g + 2], d = (__m512i)rows[4 * g + 3];
    const __m512i ab0 = _mm512_maskz_unpacklo_epi32(kAll, a, b), ab1 = _mm512_maskz_unpackhi_epi32(kAll, a, b);
    const __m512i cd0 = _mm512_maskz_unpacklo_epi32(kAll, c, d), cd1 = _mm512_maskz_unpackhi_epi32(kAll, c, d);
    t[4 * g] = _mm512_maskz_unpacklo_epi64(kAll64, ab0, cd0);
    t[4 * g + 1] = _mm512_maskz_unpackhi_epi64(kAll64, ab0, cd0);
    t[4 * g + 2] = _mm512_maskz_unpacklo_epi64(kAll64, ab1, cd1);
    t[4 * g + 3] = _mm512_maskz_unpackhi_epi64(kAll64, ab1, cd1);
  }
  // Lanes 0, 2 of the first and 0, 2 of the second (0x88), or 1, 3 (0xDD):
  // u[m] holds columns m and 8 + m of rows 0-7 by turns, u[4 + m] columns
  // 4 + m and 12 + m; u[8 + m] and u[12 + m] the same of rows 8-15.
  for (uint32_t m = 0; m < 4; ++m) {
    u[m] = _mm512_maskz_shuffle_i32x4(kAll, t[m], t[4 + m], 0x88);
    u[4 + m] = _mm512_maskz_shuffle_i32x4(kAll, t[m], t[4 + m], 0xDD);
    u[8 + m] = _mm512_maskz_shuffle_i32x4(kAll, t[8 + m], t[12 + m], 0x88);
    u[12 + m] = _mm512_maskz_shuffle_i32x4(kAll, t[8 + m], t[12 + m], 0xDD);
  }
  for (uint32_t m = 0; m < 4; ++m) {
    rows[m] = (U)_mm512_maskz_shuffle_i32x4(kAll, u[m], u[8 + m], 0x88);
    rows[8 + m] = (U)_mm512_maskz_shuffle_i32x4(kAll, u[m], u[8 + m], 0xDD);
    rows[4 + m] = (U)_mm512_maskz_shuffle_i32x4(kAll, u[4 + m], u[12 + m], 0x88);
    rows[12 + m] = (U)_mm512_maskz_shuffle_i32x4(kAll, u[4 + m], u[12 + m], 0xDD);
  }
}

#include "engine/voice_lanes_sum.inc"

}  // namespace lanes_avx512

void TickLanesAvx512(VoiceLanes& lanes, uint32_t frames) { lanes_avx512::TickGroups(lanes, frames); }

void SumLanesAvx512(const VoiceLanes& lanes, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                    int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                    int32_t (*right)[VoiceLanes::kBlockFrames]) {
  lanes_avx512::SumChannels(lanes, frames, rhythmChannels, channelPan, melodic, left, right);
}

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace lanes_avx2 {

constexpr uint32_t W = 8;
typedef int32_t I __attribute__((vector_size(32)));
typedef uint32_t U __attribute__((vector_size(32)));

inline __attribute__((always_inline)) uint32_t Bits(I m) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps((__m256i)m)));
}

// One bit per lane that is not 0: the zero lanes' bits flipped.
inline __attribute__((always_inline)) uint32_t NonZero(U v) { return Bits((I)(v == 0)) ^ 0xFFu; }

inline __attribute__((always_inline)) I Gather(const int32_t* table, U index) {
  return (I)_mm256_i32gather_epi32(table, (__m256i)index, 4);
}

// Only the halves with a lane set fetch.
inline __attribute__((always_inline)) I GatherSome(const int32_t* table, U index, uint32_t lanes) {
  const __m256i at = (__m256i)index;
  const __m128i low = (lanes & 0x0F) ? Load4(table, _mm256_castsi256_si128(at)) : _mm_setzero_si128();
  const __m128i high = (lanes & 0xF0) ? Load4(table, _mm256_extracti128_si256(at, 1)) : _mm_setzero_si128();
  return (I)_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

#include "engine/voice_lanes_kernel.inc"

// rows[f][i] becomes rows[i][f]: pairs, then quads within each 128-bit lane
// (afterwards lane l of t[4 * g + m] holds column 4 * l + m of rows 4 * g
// to 4 * g + 3), then the two rows' halves joined.
inline __attribute__((always_inline)) void Transpose(U (&rows)[W]) {
  __m256i t[W];
  for (uint32_t g = 0; g < 2; ++g) {
    const __m256i a = (__m256i)rows[4 * g], b = (__m256i)rows[4 * g + 1];
    const __m256i c = (__m256i)rows[4 * g + 2], d = (__m256i)rows[4 * g + 3];
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
    t[4 * g] = _mm256_unpacklo_epi64(ab0, cd0);
    t[4 * g + 1] = _mm256_unpackhi_epi64(ab0, cd0);
    t[4 * g + 2] = _mm256_unpacklo_epi64(ab1, cd1);
    t[4 * g + 3] = _mm256_unpackhi_epi64(ab1, cd1);
  }
  for (uint32_t m = 0; m < 4; ++m) {
    rows[m] = (U)_mm256_permute2x128_si256(t[m], t[4 + m], 0x20);
    rows[4 + m] = (U)_mm256_permute2x128_si256(t[m], t[4 + m], 0x31);
  }
}

#include "engine/voice_lanes_sum.inc"

}  // namespace lanes_avx2

void TickLanesAvx2(VoiceLanes& lanes, uint32_t frames) { lanes_avx2::TickGroups(lanes, frames); }

void SumLanesAvx2(const VoiceLanes& lanes, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                  int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                  int32_t (*right)[VoiceLanes::kBlockFrames]) {
  lanes_avx2::SumChannels(lanes, frames, rhythmChannels, channelPan, melodic, left, right);
}

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("sse4.1"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("sse4.1")
#endif

namespace lanes_sse41 {

#include "engine/voice_lanes_4lane.inc"

}  // namespace lanes_sse41

void TickLanesSse41(VoiceLanes& lanes, uint32_t frames) { lanes_sse41::TickGroups(lanes, frames); }

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// SSE2 is every x86-64's baseline: no target needed.
namespace lanes_sse2 {

#include "engine/voice_lanes_4lane.inc"

}  // namespace lanes_sse2

void TickLanesSse2(VoiceLanes& lanes, uint32_t frames) { lanes_sse2::TickGroups(lanes, frames); }

}  // namespace qumbra

#else

namespace qumbra {

// No lane path is offered off x86 (RenderPathSupported says so).
void TickLanesAvx512(VoiceLanes&, uint32_t) {}
void TickLanesAvx2(VoiceLanes&, uint32_t) {}
void TickLanesSse41(VoiceLanes&, uint32_t) {}
void TickLanesSse2(VoiceLanes&, uint32_t) {}
void SumLanesAvx512(const VoiceLanes&, uint32_t, uint32_t, const int32_t*, int32_t (*)[VoiceLanes::kBlockFrames],
                    int32_t (*)[VoiceLanes::kBlockFrames], int32_t (*)[VoiceLanes::kBlockFrames]) {}
void SumLanesAvx2(const VoiceLanes&, uint32_t, uint32_t, const int32_t*, int32_t (*)[VoiceLanes::kBlockFrames],
                  int32_t (*)[VoiceLanes::kBlockFrames], int32_t (*)[VoiceLanes::kBlockFrames]) {}

}  // namespace qumbra

#endif
