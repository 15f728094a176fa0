// The bank as it sounds through the engine: every program and drum key is
// heard, loudness is balanced over the first second and at its loudest
// 400 ms, melodic programs play at the key's pitch, struck tones decay, held
// tones hold, strings take a delayed vibrato, drum pairs cut each other and
// the pitched drums are tuned in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bank_test_support.h"

namespace qumbra {
namespace {

using bank::kRate;

constexpr int kVelocity = 100;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Loudness of one program over the first second of a note held for it.
double ProgramLoudness(int program) {
  auto pcm = test::Bank().Note(program, bank::LoudnessKey(program), kVelocity, 1.0, 1.0);
  return bank::RmsDb(pcm, 0, kRate);
}

double DrumLoudness(int key) {
  auto pcm = test::Bank().Note(-1, key, kVelocity, 1.0, 1.0);
  return bank::RmsDb(pcm, 0, kRate);
}

// Momentary loudness of the same note heard on to 1.2 s: its loudest 400 ms,
// where a tone that swells or peaks late shows what the one-second RMS
// averages away.
double ProgramMomentary(int program) {
  auto pcm = test::Bank().Note(program, bank::LoudnessKey(program), kVelocity, 1.0, bank::kMomentarySpan);
  return bank::MomentaryDb(pcm);
}

double DrumMomentary(int key) {
  return bank::MomentaryDb(test::Bank().Note(-1, key, kVelocity, 1.0, bank::kMomentarySpan));
}

// Heard at all: a short note well above the 16-bit floor at the bottom and
// the top of the program's range (the loudness check covers the middle).
TEST(BankSound, EveryProgramSoundsAcrossItsRange) {
  for (int program = 0; program < 128; ++program) {
    const bank::KeyRange r = bank::ProgramRange(program);
    for (int key : {r.low, r.high}) {
      auto pcm = test::Bank().Note(program, key, kVelocity, 0.5, 0.6);
      EXPECT_GT(bank::RmsDb(pcm, 0, 3 * kRate / 5), -60.0) << "program " << program << " key " << key;
      EXPECT_GT(bank::Peak(pcm), 100) << "program " << program << " key " << key;
    }
  }
}

TEST(BankSound, EveryDrumKeySounds) {
  for (int key = 35; key <= 81; ++key) {
    auto pcm = test::Bank().Note(-1, key, kVelocity, 0.1, 0.3);
    EXPECT_GT(bank::RmsDb(pcm, 0, 3 * kRate / 10), -60.0) << "drum key " << key;
    EXPECT_GT(bank::Peak(pcm), 100) << "drum key " << key;
  }
}

TEST(BankSound, ProgramLoudnessWithinFourDbOfTheMedian) {
  std::vector<double> db(128);
  for (int program = 0; program < 128; ++program) db[program] = ProgramLoudness(program);
  const double median = Median(db);
  RecordProperty("median_dbfs", std::to_string(median));
  for (int program = 0; program < 128; ++program)
    EXPECT_NEAR(db[program], median, 4.0) << "program " << program << " at key " << bank::LoudnessKey(program);
  const auto [lo, hi] = std::minmax_element(db.begin(), db.end());
  std::printf("program loudness: median %.2f dBFS, %.2f .. %.2f\n", median, *lo, *hi);
}

TEST(BankSound, ProgramMomentaryLoudnessWithinFourDbOfTheMedian) {
  std::vector<double> db(128);
  for (int program = 0; program < 128; ++program) db[program] = ProgramMomentary(program);
  const double median = Median(db);
  RecordProperty("median_dbfs", std::to_string(median));
  for (int program = 0; program < 128; ++program)
    EXPECT_NEAR(db[program], median, 4.0) << "program " << program << " at key " << bank::LoudnessKey(program);
  const auto [lo, hi] = std::minmax_element(db.begin(), db.end());
  std::printf("program momentary loudness: median %.2f dBFS, %.2f .. %.2f\n", median, *lo, *hi);
}

TEST(BankSound, DrumLoudnessWithinFourDbOfTheKitMedian) {
  std::vector<double> db;
  for (int key = 35; key <= 81; ++key) db.push_back(DrumLoudness(key));
  const double median = Median(db);
  for (int key = 35; key <= 81; ++key) EXPECT_NEAR(db[key - 35], median, 4.0) << "drum key " << key;
  const auto [lo, hi] = std::minmax_element(db.begin(), db.end());
  std::printf("drum loudness: median %.2f dBFS, %.2f .. %.2f\n", median, *lo, *hi);
}

TEST(BankSound, DrumMomentaryLoudnessWithinFourDbOfTheKitMedian) {
  std::vector<double> db;
  for (int key = 35; key <= 81; ++key) db.push_back(DrumMomentary(key));
  const double median = Median(db);
  for (int key = 35; key <= 81; ++key) EXPECT_NEAR(db[key - 35], median, 4.0) << "drum key " << key;
  const auto [lo, hi] = std::minmax_element(db.begin(), db.end());
  std::printf("drum momentary loudness: median %.2f dBFS, %.2f .. %.2f\n", median, *lo, *hi);
}

// Programs that General MIDI does not mean to sound at the key's pitch.
const std::map<int, const char*> kPitchExceptions = {
    {86, "Lead 7 (fifths): the parallel fifth makes the period an octave below the key"},
    {118, "Synth Drum: the pitch falls after the hit, as the electronic drum does"},
    {119, "Reverse Cymbal: noise"},
    {120, "Guitar Fret Noise: a squeak of noise"},
    {121, "Breath Noise: noise"},
    {122, "Seashore: noise"},
    {123, "Bird Tweet: chirps warbling far above the key"},
    {124, "Telephone Ring: the fixed interval of a ringing bell"},
    {125, "Helicopter: noise"},
    {126, "Applause: noise"},
    {127, "Gunshot: noise"},
};

// Three keys spread over the part of C2 to C6 that the program plays.
std::vector<int> PitchKeys(int program) {
  const bank::KeyRange r = bank::ProgramRange(program);
  const int lo = std::max(36, r.low), hi = std::min(84, r.high);
  return {lo, (lo + hi) / 2, hi};
}

class ProgramPitch : public testing::TestWithParam<int> {};

TEST_P(ProgramPitch, FundamentalWithinThirtyCentsOfTheKey) {
  const int family = GetParam();
  double worst = 0.0;
  int worstProgram = -1, worstKey = -1;
  for (int program = family * 8; program < family * 8 + 8; ++program) {
    if (kPitchExceptions.count(program)) continue;
    for (int key : PitchKeys(program)) {
      const double expect = bank::KeyHz(key);
      // After the attack transient: a stretch of a few periods of the
      // lowest frequency searched, at least a fifth of a second.
      const int first = kRate / 8;
      const int length = std::max(8192, static_cast<int>(6 * 2.2 * kRate / expect));
      auto mono = bank::Mono(test::Bank().Note(program, key, kVelocity, 1.0,
                                               static_cast<double>(first + length) / kRate + 0.01));
      auto hz = bank::FundamentalHz(mono, first, length, expect / 2.2, expect * 2.2);
      ASSERT_TRUE(hz.has_value()) << "program " << program << " key " << key << ": no period found";
      const double cents = bank::Cents(*hz, expect);
      EXPECT_NEAR(cents, 0.0, 30.0) << "program " << program << " key " << key;
      if (std::abs(cents) > std::abs(worst)) {
        worst = cents;
        worstProgram = program;
        worstKey = key;
      }
    }
  }
  if (worstProgram >= 0)
    std::printf("family %d: largest pitch error %+.1f cents (program %d, key %d)\n", family, worst, worstProgram,
                worstKey);
}

INSTANTIATE_TEST_SUITE_P(Families, ProgramPitch, testing::Range(0, 16));

// Struck and plucked programs fade by themselves; held ones keep sounding.
TEST(BankSound, StruckAndPluckedTonesDecay) {
  const int programs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 31,
                          32, 33, 34, 36, 37, 45, 46, 47, 104, 105, 106, 107, 108, 112, 113, 114, 115,
                          116, 117};
  for (int program : programs) {
    const int key = bank::LoudnessKey(program);
    auto pcm = test::Bank().Note(program, key, kVelocity, 1.6, 1.6);
    const double start = bank::RmsDb(pcm, 0, 2 * kRate / 5);
    const double late = bank::RmsDb(pcm, 6 * kRate / 5, 2 * kRate / 5);
    EXPECT_LT(late, start - 12.0) << "program " << program;
  }
}

TEST(BankSound, OrgansWindsAndBowedTonesHold) {
  const int programs[] = {16, 18, 19, 20, 21, 22, 23, 40, 41, 42, 43, 48, 49, 52, 56, 57, 58, 60, 61,
                          64, 65, 66, 68, 71, 73, 74, 79, 80, 81, 109};
  for (int program : programs) {
    const int key = bank::LoudnessKey(program);
    auto pcm = test::Bank().Note(program, key, kVelocity, 1.6, 1.6);
    const double early = bank::RmsDb(pcm, 2 * kRate / 5, kRate / 2);
    const double late = bank::RmsDb(pcm, 11 * kRate / 10, kRate / 2);
    EXPECT_NEAR(late, early, 3.0) << "program " << program;
  }
}

// Mallets, bells, harp, pizzicato, timpani and the like ring on after a
// short note: the note-off does not cut them.
TEST(BankSound, PercussiveProgramsRingPastTheNoteOff) {
  const int programs[] = {8, 9, 10, 12, 13, 14, 15, 45, 46, 47, 55, 108, 112, 113, 114, 115, 116, 117};
  for (int program : programs) {
    const int key = bank::LoudnessKey(program);
    auto tapped = test::Bank().Note(program, key, kVelocity, 0.03, 0.4);
    auto held = test::Bank().Note(program, key, kVelocity, 1.0, 0.4);
    EXPECT_NEAR(bank::RmsDb(tapped, kRate / 5, kRate / 5), bank::RmsDb(held, kRate / 5, kRate / 5), 0.5)
        << "program " << program;
  }
}

// Bowed strings start steady and swell into vibrato a moment later.
TEST(BankSound, StringsTakeADelayedVibrato) {
  for (int program : {40, 41, 42, 43, 110}) {
    const int key = bank::LoudnessKey(program);
    auto mono = bank::Mono(test::Bank().Note(program, key, kVelocity, 1.5, 1.5));
    const double expect = bank::KeyHz(key);
    auto track = [&](double from, double to) {
      double lo = 1e9, hi = -1e9;
      for (double t = from; t < to; t += 0.02) {
        auto hz = bank::FundamentalHz(mono, static_cast<int>(t * kRate), 4096, expect / 1.5, expect * 1.5);
        if (!hz) continue;
        lo = std::min(lo, bank::Cents(*hz, expect));
        hi = std::max(hi, bank::Cents(*hz, expect));
      }
      return hi - lo;
    };
    EXPECT_LT(track(0.1, 0.22), 4.0) << "program " << program << ": vibrato from the start";
    EXPECT_GT(track(0.9, 1.4), 10.0) << "program " << program << ": no vibrato";
  }
}

// A drum that starts cuts the ringing partner of its pair.
TEST(BankSound, DrumPairsCutTheRingingPartner) {
  struct Pair {
    int ringing;
    int cutting;
  };
  const Pair pairs[] = {{46, 42}, {46, 44}, {72, 71}, {74, 73}, {79, 78}, {81, 80}};
  for (const Pair& p : pairs) {
    auto alone = test::Bank().Phrase(-1, {{p.ringing, 0.0, 0.05}}, 0.5);
    auto cut = test::Bank().Phrase(-1, {{p.ringing, 0.0, 0.05}, {p.cutting, 0.1, 0.05}}, 0.5);
    const double rings = bank::RmsDb(alone, 3 * kRate / 10, kRate / 10);
    EXPECT_GT(rings, bank::RmsDb(alone, 0, kRate / 10) - 30.0)
        << "key " << p.ringing << " does not ring long enough to be cut";
    EXPECT_LT(bank::RmsDb(cut, 3 * kRate / 10, kRate / 10), rings - 20.0)
        << "key " << p.cutting << " does not cut key " << p.ringing;
  }
}

// The pitched drums of the kit are tuned in order: toms from the high tom
// down to the low floor tom, and the high one of each hand-drum pair above
// the low one.
TEST(BankSound, PitchedDrumsAreTunedHighToLow) {
  auto pitch = [](int key) {
    auto mono = bank::Mono(test::Bank().Note(-1, key, kVelocity, 0.05, 0.25));
    return bank::FundamentalHz(mono, kRate / 50, kRate / 5, 40.0, 2000.0);
  };
  const int order[][2] = {{50, 48}, {48, 47}, {47, 45}, {45, 43}, {43, 41}, {60, 61},
                          {63, 64}, {65, 66}, {67, 68}, {76, 77}};
  for (const auto& pair : order) {
    auto high = pitch(pair[0]), low = pitch(pair[1]);
    ASSERT_TRUE(high && low) << "keys " << pair[0] << " and " << pair[1];
    EXPECT_GT(bank::Cents(*high, *low), 100.0) << "key " << pair[0] << " not above key " << pair[1];
  }
}

}  // namespace
}  // namespace qumbra
