// Conversion of the 32-bit stereo sums to 16-bit PCM with the level shift.
#include "engine/pcm16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qumbra {
namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
// A marker put in output buffers beforehand; where it is expected to remain, nothing may have been
// written.
constexpr int16_t kCanary = 0x5A5A;

// 16 - level shift as a shift count; counts of 32 or more (including the
// negative ones a level shift above 16 gives) leave only the sign.
int16_t Expected(int32_t x, int32_t levelShift) {
  const uint32_t s = static_cast<uint32_t>(16 - levelShift);
  // C++ leaves a shift of a 32-bit value by 32 or more undefined, hence the branch. A level shift
  // of 17 gives -1, which as unsigned is far above 32; one of 6 gives 10, and -1025 >> 10 = -2,
  // since the shift rounds down.
  const int32_t y = s >= 32 ? (x < 0 ? -1 : 0) : x >> s;
  return static_cast<int16_t>(std::clamp(y, -32768, 32767));
}

using Converter = void (*)(const int32_t*, uint32_t, int32_t, int16_t*);

// Drops the bool result so that the function fits Converter. Where SSE2 is absent the output stays
// unwritten, so the loops over kPaths check HasSse2 first.
void Sse2Converter(const int32_t* sums, uint32_t frames, int32_t shift, int16_t* out) {
  ToPcm16Sse2(sums, frames, shift, out);
}

struct Path {
  const char* name;
  Converter convert;
};

const Path kPaths[] = {{"ToPcm16", &ToPcm16}, {"Portable", &ToPcm16Portable}, {"Sse2", &Sse2Converter}};

struct ValueCase {
  int32_t x;
  int32_t levelShift;
  int16_t y;
};

TEST(Pcm16Test, WorkedValuesOnEveryPath) {
  const ValueCase cases[] = {
      {40000 * 1024, 6, 32767},     {-40000 * 1024, 6, -32768},   {9652608, 6, 9426},
      {-9652923, 6, -9427},         {1023, 6, 0},                 {-1, 6, -1},
      {-1024, 6, -1},               {-1025, 6, -2},               {32767 * 1024, 6, 32767},
      {32768 * 1024, 6, 32767},     {-32768 * 1024, 6, -32768},   {-32769 * 1024, 6, -32768},
      {1234, 16, 1234},             {40000, 16, 32767},           {-40000, 16, -32768},
      {32767, 16, 32767},           {-32768, 16, -32768},         {kMax32, 16, 32767},
      {kMin32, 16, -32768},         {5, 17, 0},                   {-5, 17, -1},
      {kMax32, 17, 0},              {kMin32, 17, -1},             {0, 17, 0},
      {123456, 40, 0},              {-123456, 40, -1},            {kMax32, -15, 0},
      {kMin32, -15, -1},            {7, -20, 0},                  {-7, -20, -1},
      {3 * 65536, 0, 3},            {-1, 0, -1},                  {1 << 20, 8, 4096},
      {kMax32, 4, 32767},           {kMin32, 8, -32768},          {0, 6, 0},
  };
  for (const Path& p : kPaths) {
    if (p.convert == &Sse2Converter && !HasSse2()) continue;
    for (const ValueCase& c : cases) {
      // Both sides of an even frame count, with the value in either channel.
      const int32_t sums[4] = {c.x, 0, 0, c.x};
      int16_t out[4] = {kCanary, kCanary, kCanary, kCanary};
      p.convert(sums, 2, c.levelShift, out);
      EXPECT_EQ(out[0], c.y) << p.name << ": " << c.x << " at shift " << c.levelShift;
      EXPECT_EQ(out[3], c.y) << p.name << ": " << c.x << " at shift " << c.levelShift;
      // The value sits in the left of the first frame and the right of the second, so the other
      // two outputs must be zero and would show a mix-up of channels.
      EXPECT_EQ(out[1], 0);
      EXPECT_EQ(out[2], 0);
    }
  }
}

TEST(Pcm16Test, FramesKeepTheirOrderLeftBeforeRight) {
  std::vector<int32_t> sums;
  // Value i is (i + 1) * 1024 with alternating sign, and level shift 6 means >> 10, so the outputs
  // are 1, -2, 3, -4 and so on. They all differ, so a swap shows. Thirteen frames taken in pairs
  // leave one over.
  for (int i = 0; i < 2 * 13; ++i) sums.push_back((i + 1) * 1024 * (i % 2 ? -1 : 1));
  for (const Path& p : kPaths) {
    if (p.convert == &Sse2Converter && !HasSse2()) continue;
    std::vector<int16_t> out(sums.size(), kCanary);
    p.convert(sums.data(), 13, 6, out.data());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], static_cast<int16_t>((static_cast<int>(i) + 1) * (i % 2 ? -1 : 1))) << p.name << " value " << i;
    }
  }
}

std::vector<int32_t> RandomSums(size_t count, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> any(kMin32, kMax32);
  // At level shift 6, 1 << 26 becomes 65536, so about half of these values fit 16 bits and the
  // rest are clipped; of the full-range values about 1 in 64 fits.
  std::uniform_int_distribution<int32_t> near(-(1 << 26), 1 << 26);
  std::uniform_int_distribution<int> pick(0, 9);
  // At level shift 6, 1 << 25 becomes 32768, the first value to be clipped, and -(1 << 25) becomes
  // -32768, the lowest that fits.
  const int32_t specials[] = {0, 1, -1, kMin32, kMax32, 32767, 32768, -32768, -32769, 1 << 25, -(1 << 25)};
  std::uniform_int_distribution<size_t> special(0, std::size(specials) - 1);
  std::vector<int32_t> sums(count);
  for (int32_t& x : sums) {
    const int which = pick(rng);
    // On average four in ten come from the full range, four from the near range and two from the
    // specials.
    x = which < 4 ? any(rng) : which < 8 ? near(rng) : specials[special(rng)];
  }
  return sums;
}

TEST(Pcm16Test, PortableMatchesTheDefinitionAtEveryShift) {
  std::mt19937 rng(20250101);
  const std::vector<int32_t> sums = RandomSums(2 * 1001, rng);
  // These level shifts give shift counts from 36 down to -24, past both ends of the valid 0 to 31.
  for (int32_t shift = -20; shift <= 40; ++shift) {
    std::vector<int16_t> out(sums.size() + 8, kCanary);
    ToPcm16Portable(sums.data(), 1001, shift, out.data());
    for (size_t i = 0; i < sums.size(); ++i) {
      ASSERT_EQ(out[i], Expected(sums[i], shift)) << "value " << sums[i] << " at shift " << shift;
    }
    for (size_t i = sums.size(); i < out.size(); ++i) ASSERT_EQ(out[i], kCanary) << "written past the end";
  }
}

TEST(Pcm16Test, Sse2AndPortableAgreeOnRandomSums) {
  if (!HasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
  std::mt19937 rng(7);
  // An SSE2 register holds four sums, which is two frames, so odd counts leave a frame over.
  for (uint32_t frames : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 881u, 882u, 883u, 1764u}) {
    const std::vector<int32_t> sums = RandomSums(2 * frames, rng);
    for (int32_t shift = -20; shift <= 40; ++shift) {
      SCOPED_TRACE("frames " + std::to_string(frames) + " shift " + std::to_string(shift));
      std::vector<int16_t> portable(2 * frames + 8, kCanary);
      std::vector<int16_t> sse2(2 * frames + 8, kCanary);
      std::vector<int16_t> fastest(2 * frames + 8, kCanary);
      ToPcm16Portable(sums.data(), frames, shift, portable.data());
      ASSERT_TRUE(ToPcm16Sse2(sums.data(), frames, shift, sse2.data()));
      ToPcm16(sums.data(), frames, shift, fastest.data());
      // Whole buffers are compared, with the eight markers at the end, so a write past the end by
      // one path shows as a difference.
      ASSERT_EQ(sse2, portable);
      ASSERT_EQ(fastest, portable);
    }
  }
}

TEST(Pcm16Test, Sse2PathReportsWhetherItRan) {
  const int32_t sums[2] = {1 << 20, -(1 << 20)};
  int16_t out[2] = {kCanary, kCanary};
  // Without SSE2 the call returns false and must leave out untouched; with it, 1 << 20 at level
  // shift 6 is 1024.
  const bool ran = ToPcm16Sse2(sums, 1, 6, out);
  EXPECT_EQ(ran, HasSse2());
  if (ran) {
    EXPECT_EQ(out[0], 1024);
    EXPECT_EQ(out[1], -1024);
  } else {
    EXPECT_EQ(out[0], kCanary);
    EXPECT_EQ(out[1], kCanary);
  }
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(HasSse2());  // every x86-64 processor has it
#endif
}

}  // namespace
}  // namespace qumbra
