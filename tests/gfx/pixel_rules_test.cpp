/*
 * Checks the RGB555 blend and additive rules against hand-worked cases and against plain formulas
 * that treat one channel at a time. BlendLevel turns an integer into a level from 0 to 32, which
 * BlendPixel and AddPixel then take as the source's weight. The exhaustive test passes its levels
 * straight in, since its loop stays within that range.
 */
#include "gfx/pixel_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace qumbra {
namespace {

// The rules channel by channel, the plain way.
Pixel16 BlendReference(Pixel16 s, Pixel16 d, int a) {
  // The two weights add up to 32, so the shift by 5 divides by the full weight and rounds down: 31
  // over 0 at level 16 gives 496 >> 5 = 15.
  auto ch = [&](int cs, int cd) { return (cs * a + cd * (32 - a)) >> 5; };
  return Rgb555(ch(Red555(s), Red555(d)), ch(Green555(s), Green555(d)), ch(Blue555(s), Blue555(d)));
}
Pixel16 AddReference(Pixel16 s, Pixel16 d, int a) {
  // The source is scaled and truncated before the sum, and the destination keeps its full value.
  // The cap holds the result in five bits: 20 + 20 becomes 31, not 40.
  auto ch = [&](int cs, int cd) { return std::min(31, ((cs * a) >> 5) + cd); };
  return Rgb555(ch(Red555(s), Red555(d)), ch(Green555(s), Green555(d)), ch(Blue555(s), Blue555(d)));
}

struct RuleCase {
  const char* name;
  bool add;
  Pixel16 s;
  Pixel16 d;
  int level;
  Pixel16 expected;
};

TEST(PixelRules, NamedCases) {
  const RuleCase cases[] = {
      {"blend red onto blue at half", false, 0x7C00, 0x001F, 16, 0x3C0F},
      {"blend at full gives the source", false, 0x1234, 0x7FFF, 32, 0x1234},
      {"blend at zero keeps the destination", false, 0x7FFF, 0x2345, 0, 0x2345},
      {"blend truncates each channel", false, Rgb555(1, 1, 1), 0x0000, 16, 0x0000},
      {"add white at full saturates black", true, 0x7FFF, 0x0000, 32, 0x7FFF},
      {"add white at full saturates grey", true, 0x7FFF, 0x4210, 32, 0x7FFF},
      {"add white at full saturates white", true, 0x7FFF, 0x7FFF, 32, 0x7FFF},
      {"add keeps red at 31, adds green and blue", true, 0x0421, 0x7C00, 32, 0x7C21},
      {"add black adds nothing", true, 0x0000, 0x1234, 32, 0x1234},
      {"add at zero adds nothing", true, 0x7FFF, 0x1234, 0, 0x1234},
      {"add scales the source first", true, Rgb555(31, 16, 2), Rgb555(0, 0, 0), 16, Rgb555(15, 8, 1)},
      {"add saturates only the channel that overflows", true, Rgb555(20, 20, 20), Rgb555(20, 5, 0), 32,
       Rgb555(31, 25, 20)},
  };
  for (const RuleCase& c : cases) {
    const uint32_t a = BlendLevel(c.level);
    EXPECT_EQ(c.add ? AddPixel(c.s, c.d, a) : BlendPixel(c.s, c.d, a), c.expected) << c.name;
  }
}

// Channels are independent, so every pair of channel values at every level,
// in each channel with the other two set to varied values, covers the rules.
TEST(PixelRules, SpreadFormsEqualTheChannelRulesEverywhere) {
  const int shifts[] = {10, 5, 0};
  for (int a = 0; a <= 32; ++a)
    for (int cs = 0; cs < 32; ++cs)
      for (int cd = 0; cd < 32; ++cd)
        for (int shift : shifts) {
          // The neighbouring channels change with the loop values and differ between s and d, so a
          // carry or borrow leaking across a channel border would be seen. The mask keeps the
          // value within five bits.
          const int other = (cs * 7 + cd * 3 + a) & 31;
          // Clears the channel under test so that cs can be put in unmixed; d is built the same
          // way with cd.
          const Pixel16 base = Rgb555(other, 31 - other, other ^ 21) & static_cast<Pixel16>(~(31 << shift));
          const Pixel16 s = static_cast<Pixel16>(base | (cs << shift));
          const Pixel16 d = static_cast<Pixel16>((Rgb555(31 - other, other, other) & ~(31 << shift)) | (cd << shift));
          ASSERT_EQ(BlendPixel(s, d, static_cast<uint32_t>(a)), BlendReference(s, d, a)) << s << " " << d << " " << a;
          ASSERT_EQ(AddPixel(s, d, static_cast<uint32_t>(a)), AddReference(s, d, a)) << s << " " << d << " " << a;
        }
}

// The mask comes before the cap: 272 has low bits 16 and gives 16, and -256 gives 0, while 33
// survives the mask and is cut to 32.
TEST(PixelRules, LevelTakesTheLowEightBitsAndStopsAt32) {
  EXPECT_EQ(BlendLevel(0), 0u);
  EXPECT_EQ(BlendLevel(17), 17u);
  EXPECT_EQ(BlendLevel(32), 32u);
  EXPECT_EQ(BlendLevel(256 + 16), 16u);
  EXPECT_EQ(BlendLevel(-256), 0u);
  EXPECT_EQ(BlendLevel(33), 32u);   // beyond full source the products would spill over
  EXPECT_EQ(BlendLevel(255), 32u);
  EXPECT_EQ(BlendLevel(-1), 32u);   // low 8 bits 0xFF
}

}  // namespace
}  // namespace qumbra
