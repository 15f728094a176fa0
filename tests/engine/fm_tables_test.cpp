// The engine's lookup tables and its two pitch formulas.
#include "engine/fm_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/fm_synth.h"
#include "engine_test_support.h"

namespace qumbra {
namespace {

using test::Ref;
using test::RefIncrement;
using test::RefPitchFactor;

// Checks the sine, semitone, fine and pan tables against hand-worked entries and a separately
// computed reference, then the functions that turn a note into a pitch index, an oscillator
// increment or a pitch factor. The index holds 256 steps per semitone: its high byte selects a
// SemitoneTable entry and its low byte a FineTable entry, so 32768 means entries 128 and 0. The
// tables are writable globals built once per suite, before its first test. A test that overwrites
// an entry therefore has to call BuildTables() before it ends, or later tests read the damage.
class TablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildTables(); }
};

TEST_F(TablesTest, SineWorkedEntries) {
  struct Case {
    int index;
    int32_t value;
  };
  // A cycle is 4096 entries with a peak of 2^30. Entry 512 is an eighth of a cycle, 2^30 * sin(45
  // degrees) = 759250124.99, truncated. The second half is the first half negated minus one, so
  // entry 2048 is -1 rather than 0 and the trough is -2^30 - 1.
  const Case cases[] = {
      {0, 0}, {512, 759250124}, {1024, 1073741824}, {2048, -1}, {3072, -1073741825},
  };
  for (const Case& c : cases) EXPECT_EQ(SineTable[c.index], c.value) << "entry " << c.index;
}

TEST_F(TablesTest, SineIsTheQuarterWaveConstructionOverTheWholeCycle) {
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(SineTable[i], Ref().sine[i]) << "entry " << i;
}

TEST_F(TablesTest, SineNegativeHalfIsOneBelowTheMirror) {
  for (int i = 0; i < 2048; ++i) {
    ASSERT_EQ(SineTable[i + 2048], -SineTable[i] - 1) << "entry " << i + 2048;
  }
  // With the first half known to be non-negative, the mirror rule above puts the whole second half
  // at -1 or lower.
  for (int i = 0; i < 2048; ++i) ASSERT_GE(SineTable[i], 0) << "entry " << i;
}

TEST_F(TablesTest, SemitoneOctaveEntries) {
  struct Case {
    int index;
    int32_t value;
  };
  // Neighbours here are 12 entries, one octave, apart. Octaves above entry 128 double exactly, but
  // those below it come out one under the power of two: 511 instead of 512, down to 0 instead of 1
  // at entry 8.
  const Case cases[] = {
      {128, 1024}, {116, 511}, {104, 255}, {92, 127}, {80, 63},     {68, 31},      {56, 15},
      {44, 7},     {32, 3},    {20, 1},    {8, 0},    {140, 2048},  {152, 4096},   {164, 8192},
      {176, 16384}, {188, 32768}, {200, 65536}, {212, 131072}, {224, 262144}, {236, 524288},
      {248, 1048576},
  };
  for (const Case& c : cases) EXPECT_EQ(SemitoneTable[c.index], c.value) << "entry " << c.index;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(SemitoneTable[k], 0) << "entry " << k;
}

TEST_F(TablesTest, SemitoneAndFineFollowThePowerFormula) {
  for (int k = 0; k < 256; ++k) ASSERT_EQ(SemitoneTable[k], Ref().semitone[k]) << "semitone " << k;
  for (int j = 0; j < 256; ++j) ASSERT_EQ(FineTable[j], Ref().fine[j]) << "fine " << j;
}

// The 256 entries span a single semitone, 1024 * 2^(j/3072) truncated. Entry 4 is 1024.92 and
// stays 1024, while entry 253 is 1084.15 and gives 1084. Neighbours often repeat, so the order
// check allows equality.
TEST_F(TablesTest, FineRunsFrom1024To1084) {
  for (int j = 0; j <= 4; ++j) EXPECT_EQ(FineTable[j], 1024) << "entry " << j;
  for (int j = 253; j <= 255; ++j) EXPECT_EQ(FineTable[j], 1084) << "entry " << j;
  for (int j = 1; j < 256; ++j) EXPECT_GE(FineTable[j], FineTable[j - 1]) << "entry " << j;
}

TEST_F(TablesTest, PanRowShapes) {
  // Row 64: 63 up to column 64, then one less per column down to 0.
  for (int k = 0; k <= 64; ++k) EXPECT_EQ(PanTable[64][k], 63) << "[64][" << k << "]";
  for (int k = 65; k < 128; ++k) EXPECT_EQ(PanTable[64][k], 127 - k) << "[64][" << k << "]";
  // Row 0: 63 up to column 96, then about two less per column.
  for (int k = 0; k <= 96; ++k) EXPECT_EQ(PanTable[0][k], 63) << "[0][" << k << "]";
  EXPECT_EQ(PanTable[0][97], 61);
  EXPECT_EQ(PanTable[0][98], 59);
  EXPECT_EQ(PanTable[0][126], 3);
  // Two less per column from 61 at column 97 would leave 1 here; the expected end value is 0.
  EXPECT_EQ(PanTable[0][127], 0);
  // Row 127: 63 up to column 32, 0 from column 63 on.
  for (int k = 0; k <= 32; ++k) EXPECT_EQ(PanTable[127][k], 63) << "[127][" << k << "]";
  EXPECT_EQ(PanTable[127][33], 61);
  for (int k = 63; k < 128; ++k) EXPECT_EQ(PanTable[127][k], 0) << "[127][" << k << "]";
}

TEST_F(TablesTest, PanIsTheExactIntegerFormulaEverywhere) {
  for (int j = 0; j < 128; ++j) {
    for (int k = 0; k < 128; ++k) {
      ASSERT_EQ(PanTable[j][k], Ref().pan[j][k]) << "[" << j << "][" << k << "]";
      ASSERT_LE(PanTable[j][k], 63);
    }
  }
}

TEST_F(TablesTest, RebuildingGivesIdenticalTables) {
  // The copies below are sized by sizeof the tables, so these buffers must be at least as large as
  // SineTable and PanTable.
  auto sine = std::make_unique<int32_t[]>(4096);
  auto pan = std::make_unique<uint8_t[]>(128 * 128);
  int32_t semitone[256], fine[256];
  std::memcpy(sine.get(), SineTable, sizeof SineTable);
  std::memcpy(pan.get(), PanTable, sizeof PanTable);
  std::memcpy(semitone, SemitoneTable, sizeof semitone);
  std::memcpy(fine, FineTable, sizeof fine);
  // Damaging one entry in each of two tables proves that BuildTables() really writes them again;
  // without it, a second call that did nothing would pass as well.
  SineTable[7] = 12345;
  PanTable[3][3] = 99;
  BuildTables();
  EXPECT_EQ(std::memcmp(sine.get(), SineTable, sizeof SineTable), 0);
  EXPECT_EQ(std::memcmp(pan.get(), PanTable, sizeof PanTable), 0);
  EXPECT_EQ(std::memcmp(semitone, SemitoneTable, sizeof semitone), 0);
  EXPECT_EQ(std::memcmp(fine, FineTable, sizeof fine), 0);
}

// A new engine must not write the tables that engines on other threads are
// reading: after the first build, creating one leaves them as they are.
TEST_F(TablesTest, AnEngineCreatedLaterLeavesTheTablesAlone) {
  EnsureTables();
  const int32_t kept = SineTable[7];
  SineTable[7] = 12345;  // a mark the next build would wipe out
  FmSynth synth;
  synth.Create(4, nullptr);
  EnsureTables();
  // The mark survives only if neither Create() nor the second EnsureTables() rebuilt the sine
  // table. A failed EXPECT does not leave the test, so the BuildTables() below still restores the
  // entry.
  EXPECT_EQ(SineTable[7], 12345);
  BuildTables();
  EXPECT_EQ(SineTable[7], kept);
}

struct PitchIndexCase {
  const char* name;
  // det is a signed fraction of the full 32-bit range, worth det >> 22 index steps. 536870912
  // (2^29) gives 128 steps, half a semitone, and the extremes reach about two semitones either
  // way.
  int32_t key, coarse, fine, det;
  int32_t index;
};

class NotePitchIndexTest : public TablesTest, public ::testing::WithParamInterface<PitchIndexCase> {};

TEST_P(NotePitchIndexTest, Index) {
  const PitchIndexCase& c = GetParam();
  EXPECT_EQ(NotePitchIndex(c.key, c.coarse, c.fine, c.det), c.index);
}

// Expected values follow 32768 + 256 * ((key - 69) + (coarse - 64)) + 4 * (fine - 64) + (det >>
// 22), clamped to 0..65535. The highest seven-bit case is 32768 + 256 * 121 + 252 + 511 = 64507,
// still inside the range. Key 255 at centre would be 80384 and clamps to 65535; key 1 with both
// tunings 0 would be -1280 and clamps to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotePitchIndexTest,
    ::testing::Values(
        PitchIndexCase{"A4", 69, 64, 64, 0, 32768},
        PitchIndexCase{"A5", 81, 64, 64, 0, 35840},
        PitchIndexCase{"A3", 57, 64, 64, 0, 29696},
        PitchIndexCase{"HalfSemitoneUp", 69, 64, 64, 536870912, 32896},
        PitchIndexCase{"HalfSemitoneDown", 69, 64, 64, -536870912, 32640},
        PitchIndexCase{"DetuneBelowOneStepIsDropped", 69, 64, 64, (1 << 22) - 1, 32768},
        PitchIndexCase{"FineTune0", 69, 64, 0, 0, 32512},
        PitchIndexCase{"FineTune127", 69, 64, 127, 0, 33020},
        PitchIndexCase{"CoarseTuneUp", 69, 66, 64, 0, 33280},
        PitchIndexCase{"CoarseTuneDown", 69, 52, 64, 0, 29696},
        PitchIndexCase{"HighestSevenBitValues", 127, 127, 127, std::numeric_limits<int32_t>::max(), 64507},
        PitchIndexCase{"Key0Coarse0ClampsToZero", 0, 0, 0, 0, 0},
        PitchIndexCase{"NegativeDetuneClampsToZero", 0, 0, 0, std::numeric_limits<int32_t>::min(), 0},
        PitchIndexCase{"Key1Coarse0Fine0ClampsToZero", 1, 0, 0, 0, 0},
        PitchIndexCase{"DrumKey255AtCentreClampsHigh", 255, 64, 64, 0, 65535},
        PitchIndexCase{"DrumKey255HighTuneClampsHigh", 255, 127, 127, std::numeric_limits<int32_t>::max(),
                       65535}),
    test::CaseName());

TEST_F(TablesTest, IncrementAtA4IsThe440HzStep) {
  EXPECT_EQ(NoteIncrement(32768, test::kUnityMul), 42852281u);  // 2^32 * 440 / 44100
}

TEST_F(TablesTest, IncrementsAnOctaveApart) {
  const uint32_t a4 = NoteIncrement(32768, test::kUnityMul);
  const uint32_t a5 = NoteIncrement(35840, test::kUnityMul);
  const uint32_t a3 = NoteIncrement(29696, test::kUnityMul);
  // SemitoneTable[140] = 2048: twice A4 up to the truncations.
  EXPECT_NEAR(static_cast<double>(a5), 2.0 * a4, 2.0);
  // SemitoneTable[116] = 511: 511/512 of half of A4.
  EXPECT_NEAR(static_cast<double>(a3), a4 / 2.0 * 511.0 / 512.0, 1.0);
}

TEST_F(TablesTest, IncrementFormula) {
  struct Case {
    int32_t index;
    int32_t mul;
  };
  // Besides ordinary pitches, these cover both ends of the index range, a fine-only index (255),
  // and multipliers that are fractional, negative or as small as 1.
  const Case cases[] = {
      {32768, 1 << 20},  {35840, 1 << 20},       {29696, 1 << 20},  {32896, 1 << 20}, {33020, 1 << 20},
      {32768, 1 << 19},  {32768, 3 << 20},       {32768, -(1 << 20)}, {12345, 1 << 20}, {60000, 7 << 20},
      {65535, 1 << 20},  {0, 1 << 20},           {255, 1 << 20},    {32768, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteIncrement(c.index, c.mul), RefIncrement(c.index, c.mul))
        << "index " << c.index << " mul " << c.mul;
  }
  EXPECT_EQ(NoteIncrement(32768, 1 << 19), 42852281u / 2);
  EXPECT_EQ(NoteIncrement(0, 1 << 20), 0u);  // SemitoneTable[0] is 0
}

TEST_F(TablesTest, PitchFactorWorkedValues) {
  EXPECT_EQ(PitchFactor(0), 1024);
  EXPECT_EQ(PitchFactor(256), 1084);
  // One semitone down reads entry 127, 1024 * 2^(-1/12) = 966.5, truncated to 966.
  EXPECT_EQ(PitchFactor(-256), 966);
  EXPECT_EQ(PitchFactor(3072), 2048);
}

TEST_F(TablesTest, PitchFactorFormulaAndClamping) {
  // The offset is added to 32768 to form the index, so -32768 and 32767 are the last offsets that
  // fit; -32769 and 32768 are the first to clamp.
  const int32_t offsets[] = {1,      -1,     100,    -100,   1000,   -3071,  12345,
                             -32768, -32769, -40000, 32767,  32768,  40000,  1000000,
                             -1000000};
  for (int32_t o : offsets) EXPECT_EQ(PitchFactor(o), RefPitchFactor(o)) << "offset " << o;
  // Beyond the tables the factor stays at the table ends.
  EXPECT_EQ(PitchFactor(40000), PitchFactor(32767));
  // Clamping to index 0 reads SemitoneTable[0], which is 0, so a far downward offset gives a
  // factor of zero, not merely a small one.
  EXPECT_EQ(PitchFactor(-40000), 0);
}

}  // namespace
}  // namespace qumbra
