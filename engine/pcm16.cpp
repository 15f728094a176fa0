#include "engine/pcm16.h"

#include <cstring>

namespace qumbra {

namespace {

// 16 - levelShift as an unsigned count; 32 or more (a level shift above 16
// or below -15) leaves only the sign, as the packed shift does.
inline uint32_t ShiftCount(int32_t levelShift) {
  uint32_t s = static_cast<uint32_t>(16 - int64_t{levelShift});
  return s > 32 ? 32 : s;
}

inline int16_t Convert(int32_t x, uint32_t s) {
  int32_t y = s >= 32 ? (x < 0 ? -1 : 0) : x >> s;
  if (y > 32767) return 32767;
  if (y < -32768) return -32768;
  return static_cast<int16_t>(y);
}

}  // namespace

void ToPcm16Portable(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output) {
  uint32_t s = ShiftCount(levelShift);
  for (uint32_t i = 0; i < frames * 2; ++i) output[i] = Convert(sums[i], s);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {
bool DetectSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
// Asked once at start-up (CPUID), so the audio path never waits on a guard.
const bool kHasSse2 = DetectSse2();
}  // namespace

bool HasSse2() { return kHasSse2; }

bool ToPcm16Sse2(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output) {
  if (!kHasSse2) return false;
  typedef int V4si __attribute__((vector_size(16)));
  typedef short V8hi __attribute__((vector_size(16)));
  uint32_t s = ShiftCount(levelShift);
  const V4si count = {static_cast<int>(s), 0, 0, 0};
  uint32_t values = frames * 2;
  uint32_t i = 0;
  // Four frames (eight values) per step: shift, then pack with saturation.
  for (; i + 8 <= values; i += 8) {
    V4si a, b;
    std::memcpy(&a, sums + i, sizeof a);
    std::memcpy(&b, sums + i + 4, sizeof b);
    a = __builtin_ia32_psrad128(a, count);
    b = __builtin_ia32_psrad128(b, count);
    V8hi packed = __builtin_ia32_packssdw128(a, b);
    std::memcpy(output + i, &packed, sizeof packed);
  }
  for (; i < values; ++i) output[i] = Convert(sums[i], s);
  return true;
}

#else

bool HasSse2() { return false; }

bool ToPcm16Sse2(const int32_t*, uint32_t, int32_t, int16_t*) { return false; }

#endif

void ToPcm16(const int32_t* sums, uint32_t frames, int32_t levelShift, int16_t* output) {
  if (!ToPcm16Sse2(sums, frames, levelShift, output))
    ToPcm16Portable(sums, frames, levelShift, output);
}

}  // namespace qumbra
