// The instruments the bank is checked with: loudness and fundamental
// measurement on signals whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/bank/probe/bank_probe.h"

namespace qumbra {
namespace {

using bank::kRate;

constexpr double kPi = 3.14159265358979323846;

// Harmonics (number, amplitude) of f, one second, mono.
std::vector<double> Harmonics(double f, const std::vector<std::pair<int, double>>& partials, double cents = 0.0) {
  std::vector<double> x(kRate);
  for (int i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The cents factor scales every partial alike, so the tone stays harmonic: 25 cents on 220 Hz
    // gives about 223.2 Hz, with the second partial at twice that.
    for (auto [n, a] : partials) x[i] += 8000.0 * a * std::sin(2 * kPi * n * f * std::pow(2.0, cents / 1200.0) * t);
  }
  return x;
}

// Skips the first 4410 samples and searches the next 22050, so x needs at least 26460. The range
// reaches past an octave each way, 100 to 484 Hz for 220, which leaves both octave errors possible
// answers that a test can catch.
std::optional<double> Detect(const std::vector<double>& x, double expect) {
  return bank::FundamentalHz(x, 4410, 22050, expect / 2.2, expect * 2.2);
}

TEST(Measure, FundamentalOfPureAndRichTones) {
  struct Case {
    double hz;
    std::vector<std::pair<int, double>> partials;
  };
  // The last case has its strongest partial at twice the fundamental, so a detector that picks the
  // loudest partial would answer an octave high.
  const Case cases[] = {
      {440.0, {{1, 1.0}}},
      {65.41, {{1, 1.0}, {2, 0.5}, {3, 0.33}, {4, 0.25}, {5, 0.2}, {6, 0.17}}},  // saw-like, C2
      {1046.5, {{1, 1.0}, {3, 0.33}, {5, 0.2}}},                                // square-like, C6
      {261.63, {{1, 0.3}, {2, 1.0}, {3, 0.8}}},                                 // weak fundamental
  };
  for (const Case& c : cases) {
    auto hz = Detect(Harmonics(c.hz, c.partials), c.hz);
    ASSERT_TRUE(hz.has_value()) << c.hz;
    EXPECT_NEAR(bank::Cents(*hz, c.hz), 0.0, 1.0) << c.hz;
  }
}

TEST(Measure, FundamentalFollowsADetunedTone) {
  // The search is still centred on 220 Hz, so the result must follow the tone and not snap to the
  // expected pitch.
  for (double cents : {-45.0, -25.0, 25.0, 45.0}) {
    auto hz = Detect(Harmonics(220.0, {{1, 1.0}, {2, 0.5}}, cents), 220.0);
    ASSERT_TRUE(hz.has_value());
    EXPECT_NEAR(bank::Cents(*hz, 220.0), cents, 1.0);
  }
}

TEST(Measure, AnOctaveBelowIsNotMistakenForTheKey) {
  // A tone at 110 Hz searched around 220 Hz: its period, not half of it.
  auto hz = Detect(Harmonics(110.0, {{1, 1.0}, {2, 0.8}, {3, 0.5}}), 220.0);
  ASSERT_TRUE(hz.has_value());
  // The lower search limit is 220 / 2.2 = 100 Hz, so 110 Hz can be found. An answer of 220 Hz
  // would read 1200 cents here.
  EXPECT_NEAR(bank::Cents(*hz, 110.0), 0.0, 1.0);
}

TEST(Measure, NoFundamentalInNoiseOrSilence) {
  // The fixed seed gives the same noise on each run, so the result does not vary from run to run.
  std::mt19937 rng(7);
  std::normal_distribution<double> gauss(0.0, 5000.0);
  std::vector<double> noise(kRate);
  for (double& v : noise) v = gauss(rng);
  EXPECT_FALSE(Detect(noise, 261.63).has_value());
  EXPECT_FALSE(Detect(std::vector<double>(kRate, 0.0), 261.63).has_value());
}

TEST(Measure, RmsOfKnownSignals) {
  std::vector<int16_t> square(2 * kRate);
  // The index runs over interleaved samples, so each level lasts 100 frames and both channels
  // agree. Using -32767 keeps the two levels equal in size.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 200) % 2 ? 32767 : -32767;
  EXPECT_NEAR(bank::RmsDb(square, 0, kRate), 0.0, 0.01);
  std::vector<int16_t> sine(2 * kRate);
  for (int i = 0; i < kRate; ++i) {
    // Half of full scale gives an RMS of 0.5 / sqrt(2), about -9.03 dB. 441 whole cycles fit in
    // the second, so no partial cycle skews it.
    const auto v = static_cast<int16_t>(std::lround(16384.0 * std::sin(2 * kPi * 441.0 * i / kRate)));
    sine[2 * i] = sine[2 * i + 1] = v;
  }
  EXPECT_NEAR(bank::RmsDb(sine, 0, kRate), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.01);
  EXPECT_EQ(bank::Peak(sine), 16384);
  EXPECT_LT(bank::RmsDb(std::vector<int16_t>(200, 0), 0, 100), -150.0);
}

// Stereo silence with a full-scale square (0 dB) over [from, to) seconds.
std::vector<int16_t> Burst(double seconds, double from, double to) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(std::lround(seconds * kRate)));
  // The end is clipped to the buffer, so a burst may be asked to run past it. Both channels get
  // the same value, changing sign every 50 frames.
  for (size_t f = std::lround(from * kRate); f < std::min<size_t>(pcm.size() / 2, std::lround(to * kRate)); ++f)
    pcm[2 * f] = pcm[2 * f + 1] = (f / 50) % 2 ? 32767 : -32767;
  return pcm;
}

TEST(Measure, MomentaryLoudnessIsTheLoudestWindowOfTheFirstSpan) {
  struct Case {
    const char* what;
    std::vector<int16_t> pcm;
    double db;
  };
  const double tenth = 10.0 * std::log10(0.1);
  // Off the grid, the best window catches 395 of 400 ms, about -0.05 dB, which the 0.01 tolerance
  // tells from 0. The short buffer holds 30 ms of burst in 300 ms, also a tenth; dividing by a
  // full window would give about -11.25 dB. Silence must read as the finite value -200.
  const Case cases[] = {
      {"a 400 ms burst on the step grid", Burst(1.2, 0.5, 0.9), 0.0},
      {"a 400 ms burst 5 ms off the grid", Burst(1.2, 0.505, 0.905), 10.0 * std::log10(395.0 / 400.0)},
      {"a burst at the very end of the span", Burst(1.2, 0.8, 1.2), 0.0},
      {"a 40 ms burst: a tenth of the window", Burst(1.2, 0.3, 0.34), tenth},
      {"a burst after the span does not count", Burst(2.0, 1.2, 2.0), -200.0},
      {"shorter than a window: RMS of it all", Burst(0.3, 0.0, 0.03), tenth},
  };
  for (const Case& c : cases) EXPECT_NEAR(bank::MomentaryDb(c.pcm), c.db, 0.01) << c.what;
  // The one-second RMS averages a late swell away: the burst at the end
  // shows 10 log10(0.2 s / 1 s) there.
  EXPECT_NEAR(bank::RmsDb(Burst(1.2, 0.8, 1.2), 0, kRate), 10.0 * std::log10(0.2), 0.01);
}

}  // namespace
}  // namespace qumbra
