/*
 * Pins down the exact integers an FM tone works with: its defaults, the ordering of operator
 * levels, and the values found for a key between sections. A tone is filled in, optionally split
 * by CreateSections, then passed through Finish, which clamps levels and computes slopes;
 * ParamsForKey afterwards reads those slopes. Arithmetic is 32-bit, truncating and wrapping, and
 * the expected numbers depend on that.
 */
#include "tones/fm_tone.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace qumbra {
namespace {

constexpr int32_t kFull = 1 << 30;  // level 1.0, and the rate of a 0 s segment

TEST(FmToneDefaults, ToneAndLfo) {
  const FmTone tone;
  EXPECT_EQ(tone.con, 1);
  EXPECT_EQ(tone.on, 1);
  EXPECT_EQ(tone.lpf, 16.0);
  EXPECT_EQ(tone.perc, 0);
  EXPECT_EQ(tone.sn, 0);
  EXPECT_EQ(tone.sections, nullptr);
  EXPECT_EQ(tone.lfo.dly, 0);
  EXPECT_EQ(tone.lfo.fade, 1902);     // 0.2 s
  EXPECT_EQ(tone.lfo.spd, 486957);    // 5 Hz
  EXPECT_EQ(tone.lfo.dpt, 0);
  EXPECT_EQ(tone.lfo.amd, 107374182);  // 0.1
  // Fractions are scaled by 1 << 30 and cut, not rounded: 0.4 gives 429496729.6 and is stored as
  // 429496729.
  EXPECT_EQ(tone.lfo.pmd, 429496729);  // 0.4
}

TEST(FmToneDefaults, EveryOperator) {
  const FmTone tone;
  for (const ToneOperator& op : tone.op) {
    EXPECT_EQ(op.con, 0);
    EXPECT_EQ(op.mul, 1 << 20);
    EXPECT_EQ(op.det, 0);
    EXPECT_EQ(op.ph, 0);
    EXPECT_EQ(op.ml, 1 << 24);
    EXPECT_EQ(op.vs, 0);
    EXPECT_EQ(op.ht, 0);
    for (int32_t rate : {op.at1, op.at2, op.dt1, op.dt2, op.rt2}) EXPECT_EQ(rate, kFull);
    EXPECT_EQ(op.st, 0);        // -1 s: held until released
    EXPECT_EQ(op.rt1, 243478);  // 0.1 s
    for (int32_t level : {op.il, op.al, op.tl, op.rl}) EXPECT_EQ(level, 0);
    EXPECT_EQ(op.dl, kFull);
    EXPECT_EQ(op.sl, kFull);
  }
}

TEST(FmToneDefaults, ResetDiscardsSectionsAndKeepsTheNumber) {
  FmTone tone;
  tone.number = 9;
  tone.on = 4;
  tone.op[2].mul = 7;
  tone.lfo.spd = 1;
  tone.CreateSections(3);
  tone.ResetToDefaults();
  EXPECT_EQ(tone.number, 9);
  EXPECT_EQ(tone.on, 1);
  EXPECT_EQ(tone.op[2].mul, 1 << 20);
  EXPECT_EQ(tone.lfo.spd, 486957);
  EXPECT_EQ(tone.sn, 0);
  EXPECT_EQ(tone.sections, nullptr);
}

// The default tl is 0 while dl and sl are 1.0, so clamping pulls dl down to tl and then sl down to
// dl.
TEST(FmToneFinish, DefaultToneEndsWithAllLevelsZero) {
  FmTone tone;
  tone.Finish();
  const ToneOperator& op = tone.op[0];
  for (int32_t level : {op.il, op.al, op.tl, op.dl, op.sl, op.rl}) EXPECT_EQ(level, 0);
}

struct Levels {
  int32_t il, al, tl, dl, sl, rl;
  bool operator==(const Levels&) const = default;
};

struct ClampCase {
  const char* name;
  Levels given;
  Levels clamped;
};

// googletest finds this by argument-dependent lookup and prints named levels on a failure instead
// of raw bytes.
void PrintTo(const Levels& l, std::ostream* os) {
  *os << "il " << l.il << " al " << l.al << " tl " << l.tl << " dl " << l.dl << " sl " << l.sl << " rl " << l.rl;
}

class ClampLevelsTest : public testing::TestWithParam<ClampCase> {};

// Two chains must hold afterwards: il, al, tl rising, and il, rl, sl, dl, tl rising. They meet
// only in il and tl, so al is not compared with dl.
TEST_P(ClampLevelsTest, OrdersTheLevels) {
  const ClampCase& c = GetParam();
  OperatorParams p{};
  p.il = c.given.il, p.al = c.given.al, p.tl = c.given.tl;
  p.dl = c.given.dl, p.sl = c.given.sl, p.rl = c.given.rl;
  p.ClampLevels();
  const Levels got{p.il, p.al, p.tl, p.dl, p.sl, p.rl};
  EXPECT_EQ(got, c.clamped);
  EXPECT_TRUE(got.il <= got.al && got.al <= got.tl);
  EXPECT_TRUE(got.il <= got.rl && got.rl <= got.sl && got.sl <= got.dl && got.dl <= got.tl);
}

// In RaiseHappensBeforeCapping, il 6 lifts al, tl, sl and rl to 6 and leaves dl at 9; dl is then
// capped at the new tl, 6. In DecayCascadesDown, tl 4 caps dl, dl caps sl and sl caps rl, so one
// low top brings all three 9s to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampLevelsTest,
    testing::Values(
        ClampCase{"OrderedLevelsStay", {1, 2, 9, 8, 5, 3}, {1, 2, 9, 8, 5, 3}},
        ClampCase{"EverythingRaisedToInitial", {5, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5}},
        ClampCase{"AttackCappedAtTop", {0, 10, 5, 3, 2, 1}, {0, 5, 5, 3, 2, 1}},
        ClampCase{"DecayCascadesDown", {0, 0, 4, 9, 9, 9}, {0, 0, 4, 4, 4, 4}},
        ClampCase{"SustainCappedAtDecay", {0, 0, 9, 3, 7, 1}, {0, 0, 9, 3, 3, 1}},
        ClampCase{"ReleaseCappedAtSustain", {0, 0, 9, 8, 2, 6}, {0, 0, 9, 8, 2, 2}},
        ClampCase{"RaiseHappensBeforeCapping", {6, 0, 3, 9, 0, 0}, {6, 6, 6, 6, 6, 6}},
        ClampCase{"ComparedAsSigned", {-10, -20, INT32_MIN, 0, 0, 0}, {-10, -10, -10, -10, -10, -10}}),
    [](const testing::TestParamInfo<ClampCase>& p) { return std::string(p.param.name); });

TEST(FmToneSections, CreatedAsCopiesOfTheOperatorsWithKeyZero) {
  FmTone tone;
  tone.op[1].mul = 111;
  tone.op[5].rl = 555;
  tone.CreateSections(2);
  tone.op[1].mul = 999;  // later changes stay with the tone's own operators
  ASSERT_EQ(tone.sn, 2);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(tone.sections[s].sc, 0);
    EXPECT_EQ(tone.sections[s].op[1].value.mul, 111);
    EXPECT_EQ(tone.sections[s].op[5].value.rl, 555);
  }
}

TEST(FmToneFinish, ClampsTheSectionValuesToo) {
  FmTone tone;
  tone.CreateSections(2);
  tone.sections[1].op[3].value.tl = 100;
  tone.sections[1].op[3].value.al = 300;
  tone.Finish();
  EXPECT_EQ(tone.sections[1].op[3].value.al, 100);
  EXPECT_EQ(tone.sections[0].op[3].value.dl, 0);  // default dl 1.0 capped at tl 0
}

// Three sections at keys 36, 60 and 84 whose mul of operator 2 is 1000, 1100
// and 499: slopes 100 / 24 = 4 and -601 / 24 = -25 (truncated toward zero).
class SectionedToneTest : public testing::Test {
 protected:
  void SetUp() override {
    tone.CreateSections(3);
    const uint8_t keys[3] = {36, 60, 84};
    const int32_t muls[3] = {1000, 1100, 499};
    for (int s = 0; s < 3; ++s) {
      tone.sections[s].sc = keys[s];
      tone.sections[s].op[2].value.mul = muls[s];
    }
    // Keys and values must be in place before this call, as it works out the slopes from them.
    tone.Finish();
  }

  // ParamsForKey fills one entry per operator, so the array needs kMaxOperators of them.
  int32_t MulAt(uint8_t key) const {
    OperatorParams out[kMaxOperators];
    tone.ParamsForKey(key, out);
    return out[2].mul;
  }

  FmTone tone;
};

TEST_F(SectionedToneTest, SlopesTruncateTowardZero) {
  EXPECT_EQ(tone.sections[0].op[2].slope.mul, 4);
  EXPECT_EQ(tone.sections[1].op[2].slope.mul, -25);
  EXPECT_EQ(tone.sections[0].op[2].slope.det, 0);
}

// The result is the value of the nearest section below the key plus the distance times its slope:
// key 48 gives 1000 + 12 * 4 = 1048, key 72 gives 1100 - 300 = 800.
TEST_F(SectionedToneTest, InterpolatesFromTheSectionBelow) {
  EXPECT_EQ(MulAt(48), 1000 + 12 * 4);
  EXPECT_EQ(MulAt(61), 1100 + 1 * -25);  // one key past section 1: it is the base
  EXPECT_EQ(MulAt(72), 1100 + 12 * -25);
}

TEST_F(SectionedToneTest, KeyOfTheMiddleSectionComesFromBelow) {
  // Truncated slopes do not reach section 1's own value exactly.
  EXPECT_EQ(MulAt(60), 1000 + 24 * 4);
  EXPECT_NE(MulAt(60), 1100);
}

// From the last key on, the last section's own value counts: key 84 gives 499, where the slope
// would have given 1100 - 24 * 25 = 500.
TEST_F(SectionedToneTest, OutsideTheSectionsTakesTheOuterOnes) {
  EXPECT_EQ(MulAt(20), 1000);
  EXPECT_EQ(MulAt(36), 1000);
  EXPECT_EQ(MulAt(84), 499);
  EXPECT_EQ(MulAt(100), 499);
  EXPECT_EQ(MulAt(255), 499);
}

TEST_F(SectionedToneTest, EveryOperatorAndValueIsInterpolated) {
  OperatorParams out[kMaxOperators];
  tone.ParamsForKey(48, out);
  EXPECT_EQ(out[0].mul, 1 << 20);  // equal in every section: slope 0
  EXPECT_EQ(out[2].ml, 1 << 24);
}

TEST(FmToneParamsForKey, WithoutSectionsTheToneOwnValues) {
  FmTone tone;
  tone.op[4].det = 77;
  tone.Finish();
  OperatorParams out[kMaxOperators];
  tone.ParamsForKey(10, out);
  EXPECT_EQ(out[4].det, 77);
  EXPECT_EQ(out[4].mul, tone.op[4].mul);
}

// Two sections on operator 0's mul; returns the tone finished.
void TwoSections(FmTone& tone, uint8_t key0, int32_t mul0, uint8_t key1, int32_t mul1) {
  tone.CreateSections(2);
  tone.sections[0].sc = key0;
  tone.sections[1].sc = key1;
  tone.sections[0].op[0].value.mul = mul0;
  tone.sections[1].op[0].value.mul = mul1;
  tone.Finish();
}

int32_t Mul0At(const FmTone& tone, uint8_t key) {
  OperatorParams out[kMaxOperators];
  tone.ParamsForKey(key, out);
  return out[0].mul;
}

// A key distance of 0 is replaced by 1 before dividing, so the slope is the whole difference, 350
// - 100.
TEST(FmToneFinish, EqualKeysDivideByOne) {
  FmTone tone;
  TwoSections(tone, 40, 100, 40, 350);
  EXPECT_EQ(tone.sections[0].op[0].slope.mul, 250);
  EXPECT_EQ(Mul0At(tone, 40), 100);
  EXPECT_EQ(Mul0At(tone, 41), 350);
}

// The key distance is 40 - 80 = -40, which makes the slope -10. It is not applied to the keys
// tried here: each is either at or below the first section's key or beyond both.
TEST(FmToneFinish, FallingKeysStillDivide) {
  FmTone tone;
  TwoSections(tone, 80, 100, 40, 500);
  EXPECT_EQ(tone.sections[0].op[0].slope.mul, 400 / -40);
  // At or below the first key the first section wins, even above the last.
  EXPECT_EQ(Mul0At(tone, 30), 100);
  EXPECT_EQ(Mul0At(tone, 60), 100);
  EXPECT_EQ(Mul0At(tone, 80), 100);
  EXPECT_EQ(Mul0At(tone, 81), 500);
}

// The search takes sections in order and stops at the first key not below 50: 40 and 30 are below,
// 80 is not. The base is therefore the section at 30, giving 1000 + 20 * 20 = 1400.
TEST(FmToneParamsForKey, DipInKeysPicksTheFirstSectionReachingTheKey) {
  FmTone tone;
  tone.CreateSections(3);
  const uint8_t keys[3] = {40, 30, 80};
  const int32_t muls[3] = {0, 1000, 2000};
  for (int s = 0; s < 3; ++s) {
    tone.sections[s].sc = keys[s];
    tone.sections[s].op[0].value.mul = muls[s];
  }
  tone.Finish();
  EXPECT_EQ(tone.sections[1].op[0].slope.mul, 1000 / 50);
  EXPECT_EQ(Mul0At(tone, 50), 1000 + 20 * (1000 / 50));
}

TEST(FmToneFinish, SlopeDifferenceWrapsIn32Bits) {
  FmTone tone;
  TwoSections(tone, 10, INT32_MIN, 11, INT32_MAX);  // INT32_MAX - INT32_MIN wraps to -1
  EXPECT_EQ(tone.sections[0].op[0].slope.mul, -1);
}

// The exact quotient, 2147483648, does not fit in 32 bits, and a plain signed division would be
// undefined there.
TEST(FmToneFinish, MinimumOverMinusOneStaysMinimum) {
  FmTone tone;
  TwoSections(tone, 61, 0, 60, INT32_MIN);
  EXPECT_EQ(tone.sections[0].op[0].slope.mul, INT32_MIN);
}

TEST(FmToneParamsForKey, InterpolationWrapsIn32Bits) {
  FmTone tone;
  // The difference wraps to +100 over 10 keys: slope 10, and at key 9 the
  // value runs past INT32_MAX.
  TwoSections(tone, 0, INT32_MAX - 5, 10, INT32_MIN + 94);
  ASSERT_EQ(tone.sections[0].op[0].slope.mul, 10);
  // INT32_MAX - 5 + 90 passes the maximum by 85, which wraps to INT32_MIN + 84.
  EXPECT_EQ(Mul0At(tone, 9), INT32_MIN + 84);
}

}  // namespace
}  // namespace qumbra
