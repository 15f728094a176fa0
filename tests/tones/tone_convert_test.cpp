/*
 * Table-driven checks of the conversions that turn numbers from a tone file into stored fields.
 * One group maps a double to a 32-bit fixed-point number, rate or sample count and is compared as
 * unsigned bits; the others handle a smoothing value kept as a double or integers that shrink to a
 * byte. Most tables pair a function with an input and its exact result, so a change of scale,
 * rounding or range check shows up as a named case.
 */
#include "tones/tone_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qumbra {
namespace {

constexpr double kTwoPow31 = 2147483648.0;
constexpr double kTwoPow32 = 4294967296.0;

// One row: a conversion, the value as written in a file, and the exact 32 bits it must leave.
struct ConvertCase {
  const char* name;
  int32_t (*convert)(double);
  double fileValue;
  uint32_t stored;  // as bits, so that wrapped values read naturally
};

class ConverterTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConverterTest, StoresTheTruncatedLow32Bits) {
  const ConvertCase& c = GetParam();
  // The cast keeps the bit pattern and makes a negative result comparable with the unsigned
  // column: -1048576 reads as 4293918720.
  EXPECT_EQ(static_cast<uint32_t>(c.convert(c.fileValue)), c.stored);
}

// Rates assume 44100 samples a second, and fractions are cut, not rounded: 0.1 s gives 2^30 / 4410
// = 243478.87, stored as 243478; 5 Hz gives 5 * 2^32 / 44100 = 486957.74, stored as 486957; a fade
// of 0.2 s gives 2^24 / 8820 = 1902.18, stored as 1902.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ConverterTest,
    testing::Values(ConvertCase{"Mul1", FixedPoint20, 1.0, 1048576},
                    ConvertCase{"MulHalf", FixedPoint20, 0.5, 524288},
                    ConvertCase{"Ml1", FixedPoint24, 1.0, 16777216},
                    ConvertCase{"DetHalf", FixedPoint30, 0.5, 536870912},
                    ConvertCase{"PhQuarter", PhaseFromCycles, 0.25, 1073741824},
                    ConvertCase{"Ht10ms", SamplesFromSeconds, 0.01, 441},
                    ConvertCase{"Rt1Tenth", EnvelopeRateFromSeconds, 0.1, 243478},
                    ConvertCase{"At1OneSecond", EnvelopeRateFromSeconds, 1.0, 24347},
                    ConvertCase{"Spd5Hz", PhaseStepFromHertz, 5.0, 486957},
                    ConvertCase{"Fade200ms", FadeRateFromSeconds, 0.2, 1902},
                    ConvertCase{"AmdTenth", FixedPoint30, 0.1, 107374182},
                    ConvertCase{"Pmd04", FixedPoint30, 0.4, 429496729}),
    [](const testing::TestParamInfo<ConvertCase>& p) { return std::string(p.param.name); });

// Time 0 would divide by zero and instead gets the full step, 2^30 or 2^24 for a fade, while a
// negative time gives rate 0. Phases keep only the part within a cycle: -0.25 * 2^32 =
// -1073741824, whose 32 bits read as 3221225472, the same as 0.75.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ConverterTest,
    testing::Values(
        ConvertCase{"ZeroTimeIsTheFastestRate", EnvelopeRateFromSeconds, 0.0, 1u << 30},
        ConvertCase{"NegativeZeroTimeIsZero", EnvelopeRateFromSeconds, -0.0, 1u << 30},
        ConvertCase{"NegativeTimeNeverEnds", EnvelopeRateFromSeconds, -1.0, 0},
        ConvertCase{"NegativeSustainNeverEnds", EnvelopeRateFromSeconds, -0.5, 0},
        // 2^30 / 0.441 = 2434788716.55: above 2^31, kept as its low 32 bits.
        ConvertCase{"TimeBelowOneSampleWraps", EnvelopeRateFromSeconds, 0.00001, 2434788716u},
        ConvertCase{"ZeroFadeIsFullDepthAtOnce", FadeRateFromSeconds, 0.0, 1u << 24},
        ConvertCase{"NegativeFadeIsZero", FadeRateFromSeconds, -2.0, 0},
        ConvertCase{"WholeCycleDropsOut", PhaseFromCycles, 1.0, 0},
        ConvertCase{"NegativePhaseWraps", PhaseFromCycles, -0.25, 3221225472u},
        ConvertCase{"ThreeQuarterPhase", PhaseFromCycles, 0.75, 3221225472u},
        ConvertCase{"PhaseAboveOneCycle", PhaseFromCycles, 1.25, 1073741824},
        ConvertCase{"NegativeMulUnchecked", FixedPoint20, -1.0, static_cast<uint32_t>(-1048576)},
        ConvertCase{"NegativeVs", FixedPoint24, -0.5, static_cast<uint32_t>(-8388608)},
        ConvertCase{"HoldTruncatesToZero", SamplesFromSeconds, 0.00001, 0},  // 0.441 samples
        ConvertCase{"LevelTwoWrapsToMinimum", FixedPoint30, 2.0, 0x80000000u}),
    [](const testing::TestParamInfo<ConvertCase>& p) { return std::string(p.param.name); });

struct TruncateCase {
  const char* name;
  double x;
  uint32_t bits;
};

class TruncateTest : public testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateTest, TruncatesThenKeepsTheLow32Bits) {
  EXPECT_EQ(static_cast<uint32_t>(TruncateToInt32(GetParam().x)), GetParam().bits);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Values are reduced modulo 2^32, not clamped to 32 bits: 2^32 + 5 leaves 5, and 2^31 comes out as
// the lowest int32_t. NaN needs a fixed answer, 0, because a plain cast of NaN to an integer is
// undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateTest,
    testing::Values(TruncateCase{"TowardZeroPositive", 1.9, 1},
                    TruncateCase{"TowardZeroNegative", -1.9, static_cast<uint32_t>(-1)},
                    TruncateCase{"TwoPow31WrapsToMinimum", kTwoPow31, 0x80000000u},
                    TruncateCase{"AboveTwoPow32KeepsLowBits", kTwoPow32 + 5.0, 5},
                    TruncateCase{"BelowMinusTwoPow32KeepsLowBits", -kTwoPow32 - 5.0, static_cast<uint32_t>(-5)},
                    // Beyond 64 bits: saturated to INT64_MAX (low bits all ones) or INT64_MIN (zero).
                    TruncateCase{"HugePositiveSaturates", 1e300, 0xFFFFFFFFu},
                    TruncateCase{"HugeNegativeSaturates", -1e300, 0},
                    TruncateCase{"InfinitySaturates", kInf, 0xFFFFFFFFu},
                    TruncateCase{"MinusInfinitySaturates", -kInf, 0},
                    TruncateCase{"NaNIsZero", std::nan(""), 0}),
    [](const testing::TestParamInfo<TruncateCase>& p) { return std::string(p.param.name); });

TEST(OutputSmoothing, StoresSixteenTimesTheValueWithinZeroToOne) {
  // Starts outside the range of results, so that a call that stores nothing is noticed.
  double stored = -1.0;
  EXPECT_TRUE(OutputSmoothing(0.5, stored));
  EXPECT_EQ(stored, 8.0);
  EXPECT_TRUE(OutputSmoothing(1.0, stored));
  EXPECT_EQ(stored, 16.0);
  EXPECT_TRUE(OutputSmoothing(0.0, stored));
  EXPECT_EQ(stored, 0.0);
}

TEST(OutputSmoothing, RefusesOutsideZeroToOneAndKeepsTheField) {
  // NaN compares false with both limits, so a check written as x < 0 || x > 1 would let it
  // through; the condition has to demand that x lies inside.
  for (const double x : {-0.01, 1.0000001, 1.5, std::nan("")}) {
    double stored = 3.0;
    EXPECT_FALSE(OutputSmoothing(x, stored)) << x;
    EXPECT_EQ(stored, 3.0) << x;
  }
}

struct ByteCase {
  const char* name;
  bool (*convert)(int32_t, uint8_t&);
  int32_t v;
  bool accepted;
  uint8_t stored;
};

class CheckedByteTest : public testing::TestWithParam<ByteCase> {};

TEST_P(CheckedByteTest, ChecksThenStoresTheLowByte) {
  const ByteCase& c = GetParam();
  // 0xAA is the result of no accepted row, so finding it afterwards shows that a refused value
  // left the field alone.
  uint8_t field = 0xAA;
  EXPECT_EQ(c.convert(c.v, field), c.accepted);
  EXPECT_EQ(field, c.accepted ? c.stored : 0xAA);
}

// The two masks narrow at different moments. CarrierMask tests the whole integer, so 256 is
// refused. ModulatorMask tests the low byte, so 256 becomes 0 and 257 becomes 1, while 320 leaves
// 64 and -1 leaves 255, both above 63 and refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedByteTest,
    testing::Values(ByteCase{"CarrierMaskTop", CarrierMask, 63, true, 63},
                    ByteCase{"CarrierMask64", CarrierMask, 64, false, 0},
                    ByteCase{"CarrierMaskNegative", CarrierMask, -1, false, 0},
                    ByteCase{"CarrierMask256", CarrierMask, 256, false, 0},
                    ByteCase{"OperatorCountSix", OperatorCount, 6, true, 6},
                    ByteCase{"OperatorCountZero", OperatorCount, 0, true, 0},
                    ByteCase{"OperatorCountSeven", OperatorCount, 7, false, 0},
                    ByteCase{"ModulatorMaskTop", ModulatorMask, 63, true, 63},
                    ByteCase{"ModulatorMask64", ModulatorMask, 64, false, 0},
                    ByteCase{"ModulatorMask256IsZero", ModulatorMask, 256, true, 0},
                    ByteCase{"ModulatorMask257IsOne", ModulatorMask, 257, true, 1},
                    ByteCase{"ModulatorMask320", ModulatorMask, 320, false, 0},
                    ByteCase{"ModulatorMaskMinusOne", ModulatorMask, -1, false, 0},
                    ByteCase{"ModulatorMaskMinus256IsZero", ModulatorMask, -256, true, 0}),
    [](const testing::TestParamInfo<ByteCase>& p) { return std::string(p.param.name); });

// Only positive values set the flag, so -3 clears it as 0 does. LowByte refuses nothing: 300 - 256
// = 44, and -1 wraps to 255.
TEST(IntegerStatements, PercussiveFlagAndLowByte) {
  EXPECT_EQ(PercussiveFlag(5), 1);
  EXPECT_EQ(PercussiveFlag(1), 1);
  EXPECT_EQ(PercussiveFlag(0), 0);
  EXPECT_EQ(PercussiveFlag(-3), 0);
  EXPECT_EQ(LowByte(300), 44);
  EXPECT_EQ(LowByte(-1), 255);
  EXPECT_EQ(LowByte(127), 127);
}

}  // namespace
}  // namespace qumbra
