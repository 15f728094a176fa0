// Block conversion of the engine's 32-bit stereo sums to 16-bit PCM.
#pragma once

#include <cstdint>

namespace qumbra {

// Converts frames stereo sums (left, right, ...) to 16-bit PCM: each value is
// shifted right by 16 - levelShift (arithmetic; a count of 32 or more leaves
// only the sign) and saturated. Uses the fastest path the processor offers;
// every path gives the same samples.
void ToPcm16(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output);
void ToPcm16Portable(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output);
// False, and nothing written, where the build or the processor has no SSE2.
bool ToPcm16Sse2(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output);
bool HasSse2();

}  // namespace qumbra
