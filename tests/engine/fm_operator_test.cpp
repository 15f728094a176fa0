// One operator: envelope walk, release re-targeting, phase, gain, output and
// the order in which modulators are read.
#include "engine/fm_operator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/fm_channel.h"
#include "engine/fm_tables.h"
#include "engine/fm_voice.h"
#include "engine_test_support.h"

namespace qumbra {
namespace {

using test::kFull;
using test::Ref;
using ES = EnvelopeState;

// Used as both a level and a rate: added to a positive level it no longer fits in int32_t, so a
// rise has to clamp before it overflows.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Levels and rates all zero except unity multiple and modulation depth.
OperatorParams Blank() {
  OperatorParams p{};
  p.mul = test::kUnityMul;
  p.ml = test::kUnityMl;
  return p;
}

// Every level at full and every rate at the fastest: the level is 2^30 on
// every sample, so the output is a plain lookup at 256 times the sine.
OperatorParams Flat() {
  // Because il is full as well, even the one-sample hold is at full level. With equal levels and
  // nonzero rates the envelope soon runs through to Done, but the level stays put and Tick goes on
  // producing output, which the long phase test relies on.
  OperatorParams p = Blank();
  p.at1 = p.at2 = p.dt1 = p.dt2 = p.st = p.rt1 = p.rt2 = kFull;
  p.il = p.al = p.tl = p.dl = p.sl = p.rl = kFull;
  return p;
}

// Gives each test one voice on a centred channel. Tests poke operators directly and read
// voice.finishedCarriers to see how a carrier reports its end.
class OperatorTest : public ::testing::Test {
 protected:
  // 64 is the centre of both tunings, so a pitch set without further changes is untransposed.
  void SetUp() override {
    BuildTables();
    channel.coarseTune = 64;
    channel.fineTune = 64;
    voice.channel = &channel;
    voice.operatorCount = 1;
  }

  // SetParams has to follow Init, which zeroes the phase, or the start phase ph would be lost. No
  // pitch is set here, so tests that need a known phase step write increment themselves after this
  // call.
  FmOperator& Setup(int k, const OperatorParams& p, bool carrier = true, uint8_t mask = 0) {
    FmOperator& op = voice.op[k];
    op.Init(static_cast<uint8_t>(k), carrier, &voice);
    op.BindModulators(mask, &voice);
    op.SetParams(p);
    return op;
  }

  // One sample of the first operatorCount operators, in index order.
  void TickAll(int32_t pitchFactor = 1024) {
    // Ascending order is part of what is tested: an operator sees the new output of a lower index
    // but the previous output of a higher one.
    for (uint32_t k = 0; k < voice.operatorCount; ++k) voice.op[k].Tick(pitchFactor);
  }

  // Declared before voice, which keeps a pointer to it, so it is destroyed after the voice.
  FmChannel channel;
  FmVoice voice;
};

// The row in which a level reaches its target already carries the next segment's state, as in
// {1000, Attack2}.
struct Step {
  int32_t level;
  ES state;  // state after the sample (in effect from the next one)
};

// Expected samples of one falling segment from `from` at `rate` down to
// `target`, ending in `next`.
void AppendFall(std::vector<Step>& out, int32_t from, int32_t rate, int32_t target, ES during, ES next) {
  // The starting level gets no row of its own: 1200 down to 100 at 50 gives 22 rows, 1150 first. A
  // start at the target adds nothing, and a start above it needs a positive rate or the loop never
  // ends.
  int32_t level = from;
  while (level > target) {
    // The last step is cut short at the target. From 100000 at 300, 333 steps leave 100, and step
    // 334 lands on 0 rather than -200.
    level = level - rate <= target ? target : level - rate;
    out.push_back({level, level == target ? next : during});
  }
}

// A failed ASSERT leaves this helper but not the test that called it, so the caller's later checks
// still run.
void ExpectWalk(FmOperator& op, const std::vector<Step>& expected, const char* what) {
  for (size_t n = 0; n < expected.size(); ++n) {
    op.Tick(1024);
    ASSERT_EQ(op.level, expected[n].level) << what << ", sample " << n + 1;
    ASSERT_EQ(op.state, expected[n].state) << what << ", sample " << n + 1;
  }
}

TEST_F(OperatorTest, InitClearsThePreviousNote) {
  FmOperator& op = voice.op[0];
  // Nonzero leftovers make a reset that Init forgot visible, since a fresh operator could hold the
  // right values by chance.
  op.phase = 123;
  op.level = 456;
  op.output = 789;
  op.holdCounter = 10;
  op.state = ES::Release1;
  op.Init(0, true, &voice);
  EXPECT_EQ(op.phase, 0u);
  EXPECT_EQ(op.level, 0);
  EXPECT_EQ(op.output, 0);
  EXPECT_EQ(op.holdCounter, 0);
  EXPECT_EQ(op.state, ES::Hold);
  EXPECT_EQ(op.voice, &voice);
  EXPECT_EQ(op.channel, &channel);
  EXPECT_TRUE(op.carrier);
}

TEST_F(OperatorTest, FullRateAttackClampsToEachTarget) {
  OperatorParams p = Blank();
  p.at1 = p.at2 = kFull;
  p.al = kFull / 2;
  p.tl = kFull;
  p.dl = p.sl = kFull / 2;
  p.dt1 = 1 << 20;
  p.dt2 = 1 << 20;
  FmOperator& op = Setup(0, p);
  // The first row is the hold at il = 0. The 2^30 rate would overshoot al = 2^29, so the second
  // row stops there. The third stops at tl, and the fall of 2^20 a sample starts in the row after.
  ExpectWalk(op,
             {{0, ES::Attack1}, {kFull / 2, ES::Attack2}, {kFull, ES::Decay1}, {kFull - (1 << 20), ES::Decay1}},
             "full-rate attack");
}

TEST_F(OperatorTest, WalksEverySegmentToDone) {
  OperatorParams p = Blank();
  p.il = 100;
  p.al = 1000;
  p.tl = 2000;
  p.dl = 1500;
  p.sl = 1200;
  p.rl = 100;
  p.at1 = 300;
  p.at2 = 400;
  p.dt1 = 200;
  p.dt2 = 100;
  p.st = 50;
  p.rt1 = p.rt2 = 7;
  FmOperator& op = Setup(0, p);
  // Attack1 adds 300 to reach 1000, Attack2 adds 400 and is cut at 2000, Decay1 takes 200 and is
  // cut at 1500, and Decay2 takes 100 down to 1200. That is 13 rows including the hold.
  std::vector<Step> walk = {{100, ES::Attack1},  {400, ES::Attack1},  {700, ES::Attack1},  {1000, ES::Attack2},
                            {1400, ES::Attack2}, {1800, ES::Attack2}, {2000, ES::Decay1},  {1800, ES::Decay1},
                            {1600, ES::Decay1},  {1500, ES::Decay2},  {1400, ES::Decay2},  {1300, ES::Decay2},
                            {1200, ES::Sustain}};
  // Without a key-off the sustain keeps falling by st to 100, the value of both il and rl here.
  // Its 22 rows bring the walk to 35, and rt1 and rt2 play no part.
  AppendFall(walk, 1200, 50, 100, ES::Sustain, ES::Done);
  ASSERT_EQ(walk.size(), 35u);
  for (size_t n = 0; n < walk.size(); ++n) {
    op.Tick(1024);
    ASSERT_EQ(op.level, walk[n].level) << "sample " << n + 1;
    ASSERT_EQ(op.state, walk[n].state) << "sample " << n + 1;
    // The carrier is counted in the very Tick that reaches Done, not one sample later.
    ASSERT_EQ(voice.finishedCarriers, n + 1 == walk.size() ? 1u : 0u) << "sample " << n + 1;
  }
  for (int n = 0; n < 100; ++n) op.Tick(1024);
  EXPECT_EQ(op.level, 100);
  EXPECT_EQ(op.state, ES::Done);
  EXPECT_EQ(voice.finishedCarriers, 1u);  // each carrier ends once
}

TEST_F(OperatorTest, ModulatorReachingDoneIsNotCounted) {
  OperatorParams p = Blank();
  p.al = p.tl = p.dl = p.sl = 1000;
  p.at1 = p.at2 = p.dt1 = p.dt2 = p.st = kFull;
  FmOperator& op = Setup(0, p, /*carrier=*/false);
  // Ten samples are enough, because each rate covers its whole segment in one step.
  for (int n = 0; n < 10; ++n) op.Tick(1024);
  EXPECT_EQ(op.state, ES::Done);
  EXPECT_EQ(voice.finishedCarriers, 0u);
}

TEST_F(OperatorTest, HoldLastsHoldTimePlusOneSamples) {
  for (int32_t ht : {0, 1, 7, 441}) {
    SCOPED_TRACE("ht " + std::to_string(ht));
    OperatorParams p = Blank();
    p.ht = ht;
    p.il = p.rl = 1000;
    p.al = p.tl = p.dl = p.sl = 100000;
    p.at1 = 10;
    FmOperator& op = Setup(0, p);
    // With ht 0 this loop is skipped and the hold is the single sample below. With ht 7, seven
    // samples report Hold and the eighth reports Attack1.
    for (int n = 1; n <= ht; ++n) {
      op.Tick(1024);
      ASSERT_EQ(op.state, ES::Hold) << "sample " << n;
      ASSERT_EQ(op.level, 1000) << "sample " << n;
    }
    op.Tick(1024);  // sample ht + 1: the last one of the hold
    EXPECT_EQ(op.level, 1000);
    EXPECT_EQ(op.state, ES::Attack1);
    // The first attack sample already adds at1: 1000 + 10.
    op.Tick(1024);
    EXPECT_EQ(op.level, 1010);
  }
}

struct RateZeroCase {
  const char* name;
  OperatorParams params;
  int keyOffAfter;  // samples before KeyOff, or -1 for none
  int samples;
  ES state;
  int32_t level;
};

TEST_F(OperatorTest, RateZeroHoldsTheLevelUnlessAtTheTarget) {
  // Full rates cross a segment in one sample, so just the rate a case sets to zero can stop the
  // walk. The targets 800, 600, 400, 200 and 0 differ, so the final level tells where it stopped.
  auto base = [] {
    OperatorParams p = Blank();
    p.il = 0;
    p.al = p.tl = 800;
    p.dl = 600;
    p.sl = 400;
    p.rl = 200;
    p.at1 = p.at2 = p.dt1 = p.dt2 = p.st = p.rt1 = p.rt2 = kFull;
    return p;
  };
  std::vector<RateZeroCase> cases;
  {
    OperatorParams p = base();
    p.dt1 = 0;
    cases.push_back({"Decay1RateZeroStaysAtTop", p, -1, 10000, ES::Decay1, 800});
  }
  {
    OperatorParams p = base();
    p.dt1 = 0;
    p.dl = 800;  // already at its target: the segment ends at once
    p.dt2 = 0;
    p.sl = 800;
    p.st = 0;
    cases.push_back({"Decay1RateZeroAtTargetEndsAtOnce", p, -1, 10000, ES::Sustain, 800});
  }
  {
    OperatorParams p = base();
    p.st = 0;
    cases.push_back({"SustainRateZeroHoldsSustainLevel", p, -1, 10000, ES::Sustain, 400});
  }
  {
    OperatorParams p = base();
    p.at1 = 0;
    cases.push_back({"Attack1RateZeroNeverRises", p, -1, 10000, ES::Attack1, 0});
  }
  {
    OperatorParams p = base();
    // With st at zero the note waits at the sustain level 400 until the key-off. That level is not
    // above sl, so KeyOff goes to Release1 and not to a faster decay.
    p.st = 0;
    p.rt1 = 0;
    cases.push_back({"Release1RateZeroKeepsSounding", p, 100, 10000, ES::Release1, 400});
  }
  {
    OperatorParams p = base();
    p.st = 0;
    p.rt2 = 0;
    cases.push_back({"Release2RateZeroStopsAtReleaseLevel", p, 100, 10000, ES::Release2, 200});
  }
  {
    OperatorParams p = base();
    p.st = 0;
    // Release1 drops from 400 to 0 in one sample. Release2 then finds the level already at its
    // target, so its zero rate does not keep the carrier alive.
    p.rl = 0;
    p.rt2 = 0;  // il = rl: the second release ends at once
    cases.push_back({"Release2RateZeroAtFloorEnds", p, 100, 10000, ES::Done, 0});
  }
  for (const RateZeroCase& c : cases) {
    SCOPED_TRACE(c.name);
    FmOperator& op = Setup(0, c.params);
    for (int n = 0; n < c.samples; ++n) {
      // Key-off comes before sample n + 1, so 100 samples have run by then. A value of -1 never
      // matches n.
      if (n == c.keyOffAfter) op.KeyOff();
      op.Tick(1024);
    }
    EXPECT_EQ(op.state, c.state);
    EXPECT_EQ(op.level, c.level);
  }
}

struct WideAttackCase {
  const char* name;
  int32_t il, al, tl, at1, at2;
  int samples;  // samples until the top is reached
};

TEST_F(OperatorTest, RisesStopAtTheirTargetWithoutWrapping) {
  // In the first case the second attack would go from 2^30 to 2^31, one more than int32_t can
  // hold. In the last, kMax - 5 rises by 4 to kMax - 1 and the next step must stop at kMax.
  const WideAttackCase cases[] = {
      {"Attack2FullRateFromFullAttackLevel", 0, kFull, kMax, kFull, kFull, 3},
      {"Attack2LargestRate", 0, kFull, kMax, kFull, kMax, 3},
      {"Attack1LargestRate", kFull, kMax, kMax, kMax, kFull, 2},
      {"Attack1NearTheTop", kMax - 5, kMax, kMax, 4, 4, 3},
  };
  for (const WideAttackCase& c : cases) {
    SCOPED_TRACE(c.name);
    OperatorParams p = Blank();
    p.il = c.il;
    p.al = c.al;
    p.tl = c.tl;
    p.dl = p.sl = c.tl;
    p.rl = c.il;
    p.at1 = c.at1;
    p.at2 = c.at2;
    // Zero decays with dl and sl equal to tl keep the level at the top for the hundred extra
    // samples.
    p.dt1 = p.dt2 = p.st = 0;
    p.ph = 1 << 30;  // a quarter cycle: the sine's peak
    FmOperator& op = Setup(0, p);
    op.increment = 0;
    for (int n = 1; n <= c.samples + 100; ++n) {
      op.Tick(1024);
      // A sum that wrapped would turn negative and fall below il.
      ASSERT_GE(op.level, c.il) << "sample " << n;
      if (n >= c.samples) {
        ASSERT_EQ(op.level, c.tl) << "sample " << n;
      }
    }
    // The top level squares to the largest amplitude: (2047 * 2047) >> 12 = 1023.
    EXPECT_EQ(op.output, (Ref().sine[1024] >> 14) * 1023);
  }
}

struct KeyOffCase {
  const char* name;
  ES before;
  int32_t level;
  int32_t dt1, dt2, rt1;
  ES after;
};

// Combines the fixture with the case table, so each row runs on a freshly built voice.
class KeyOffTest : public OperatorTest, public ::testing::WithParamInterface<KeyOffCase> {};

TEST_P(KeyOffTest, RetargetsWithoutChangingTheLevel) {
  const KeyOffCase& c = GetParam();
  OperatorParams p = Blank();
  p.il = 0;
  p.rl = 100;
  p.sl = 400;
  p.dl = 800;
  p.al = p.tl = 1000;
  p.dt1 = c.dt1;
  p.dt2 = c.dt2;
  p.rt1 = c.rt1;
  p.rt2 = 3;
  FmOperator& op = Setup(0, p);
  // State and level are set by hand and no sample is run, so the new state comes from KeyOff
  // alone.
  op.state = c.before;
  op.level = c.level;
  op.KeyOff();
  EXPECT_EQ(op.state, c.after);
  EXPECT_EQ(op.level, c.level);
}

// The level decides more than the old segment does. With dt1 faster than rt1, a level above dl =
// 800 takes ReleaseDecay1, and one above sl = 400 takes ReleaseDecay2 if dt2 is also faster.
// Otherwise a level above rl = 100 takes Release1 and the rest Release2. Being exactly at a level
// counts as not above it, and Done never leaves Done.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOffTest,
    ::testing::Values(
        KeyOffCase{"DoneStaysDone", ES::Done, 0, 10, 8, 5, ES::Done},
        KeyOffCase{"AboveDecayLevelFastDecay", ES::Decay1, 900, 10, 8, 5, ES::ReleaseDecay1},
        KeyOffCase{"AtTopInAttack2", ES::Attack2, 1000, 10, 8, 5, ES::ReleaseDecay1},
        KeyOffCase{"RisingInAttack1AboveDecayLevel", ES::Attack1, 850, 10, 8, 5, ES::ReleaseDecay1},
        KeyOffCase{"BetweenSustainAndDecayFastSecondDecay", ES::Decay2, 600, 10, 8, 5, ES::ReleaseDecay2},
        KeyOffCase{"AtDecayLevelFastSecondDecay", ES::Decay2, 800, 10, 8, 5, ES::ReleaseDecay2},
        KeyOffCase{"BetweenSustainAndDecaySlowSecondDecay", ES::Decay2, 600, 10, 3, 5, ES::Release1},
        KeyOffCase{"SecondDecayEqualToRelease", ES::Decay2, 600, 10, 5, 5, ES::Release1},
        KeyOffCase{"SlowFirstDecayAboveDecayLevel", ES::Decay1, 900, 5, 8, 5, ES::Release1},
        KeyOffCase{"SlowFirstDecayBelowDecayLevel", ES::Decay2, 600, 4, 8, 5, ES::Release1},
        KeyOffCase{"AtSustainLevel", ES::Sustain, 400, 10, 8, 5, ES::Release1},
        KeyOffCase{"SustainingAboveReleaseLevel", ES::Sustain, 200, 10, 8, 5, ES::Release1},
        KeyOffCase{"AtReleaseLevel", ES::Sustain, 100, 10, 8, 5, ES::Release2},
        KeyOffCase{"InHoldAtFloor", ES::Hold, 0, 10, 8, 5, ES::Release2},
        KeyOffCase{"EarlyInAttackBelowReleaseLevel", ES::Attack1, 50, 10, 8, 5, ES::Release2}),
    test::CaseName());

struct ReleasePathCase {
  const char* name;
  int32_t dt1, dt2;
  int keyOffAfter;  // samples before the key-off
  int32_t levelAtKeyOff;
  ES firstRelease;
};

TEST_F(OperatorTest, ReleaseFollowsFasterDecaysThenBothReleases) {
  // il 0, rl 100000, sl 400000, dl 500000, tl 1000000; rt1 500, rt2 300.
  const ReleasePathCase cases[] = {
      // Key-off between sl and dl: the second decay (1000 > 500) first.
      {"BetweenSustainAndDecay", kFull, 1000, 54, 450000, ES::ReleaseDecay2},
      // Key-off at the top: the first decay (2000 > 500), then the second.
      {"AtTopFastSecondDecay", 2000, 1000, 3, 1000000, ES::ReleaseDecay1},
      // Key-off at the top with a second decay slower than the release.
      {"AtTopSlowSecondDecay", 2000, 400, 3, 1000000, ES::ReleaseDecay1},
      // A second decay only as fast as the release is not followed.
      {"AtTopEqualSecondDecay", 2000, 500, 3, 1000000, ES::ReleaseDecay1},
  };
  for (const ReleasePathCase& c : cases) {
    SCOPED_TRACE(c.name);
    OperatorParams p = Blank();
    p.il = 0;
    p.rl = 100000;
    p.sl = 400000;
    p.dl = 500000;
    p.al = p.tl = 1000000;
    p.at1 = p.at2 = kFull;
    p.dt1 = c.dt1;
    p.dt2 = c.dt2;
    p.st = 0;
    p.rt1 = 500;
    p.rt2 = 300;
    FmOperator& op = Setup(0, p);
    // In the first case the hold, two attacks and the full-rate first decay take 4 samples to
    // reach 500000. Fifty more at 1000 a sample give 450000, hence 54. The other cases stop at the
    // top after 3.
    for (int n = 0; n < c.keyOffAfter; ++n) op.Tick(1024);
    ASSERT_EQ(op.level, c.levelAtKeyOff);
    op.KeyOff();
    ASSERT_EQ(op.state, c.firstRelease);

    std::vector<Step> walk;
    int32_t level = c.levelAtKeyOff;
    if (c.firstRelease == ES::ReleaseDecay1) {
      // The comparison with rt1 = 500 is strict: an equal second decay goes straight to Release1.
      ES next = c.dt2 > 500 ? ES::ReleaseDecay2 : ES::Release1;
      AppendFall(walk, level, c.dt1, 500000, ES::ReleaseDecay1, next);
      // The fall ended exactly on its target, so the next segment starts there whatever the rate
      // was.
      level = 500000;
      if (next == ES::ReleaseDecay2) {
        AppendFall(walk, level, c.dt2, 400000, ES::ReleaseDecay2, ES::Release1);
        level = 400000;
      }
    } else {
      AppendFall(walk, level, c.dt2, 400000, ES::ReleaseDecay2, ES::Release1);
      level = 400000;
    }
    AppendFall(walk, level, 500, 100000, ES::Release1, ES::Release2);
    // The second release falls from rl to il, which is 0 here, and that ends the carrier.
    AppendFall(walk, 100000, 300, 0, ES::Release2, ES::Done);
    // The voice is shared by the cases of this loop, so the count is cleared to make each case
    // check its own single ending.
    voice.finishedCarriers = 0;
    ExpectWalk(op, walk, c.name);
    EXPECT_EQ(voice.finishedCarriers, 1u);
  }
}

TEST_F(OperatorTest, KeyOffInHoldEndsOnTheNextSample) {
  OperatorParams p = Blank();
  p.ht = 100;
  p.il = 100;
  p.rl = 200;
  p.al = p.tl = p.dl = p.sl = 1000;
  p.at1 = p.at2 = kFull;
  p.rt1 = p.rt2 = 1;
  FmOperator& op = Setup(0, p);
  op.Tick(1024);
  // The level is still il = 100, below rl = 200, so Release1 is skipped. Release2 heads for il,
  // which is already met, so one sample ends the note with most of the hold time left.
  op.KeyOff();
  EXPECT_EQ(op.state, ES::Release2);
  op.Tick(1024);
  EXPECT_EQ(op.state, ES::Done);
  EXPECT_EQ(op.level, 100);
  EXPECT_EQ(voice.finishedCarriers, 1u);
  op.KeyOff();  // after Done: nothing
  op.Tick(1024);
  EXPECT_EQ(op.state, ES::Done);
  EXPECT_EQ(voice.finishedCarriers, 1u);
}

TEST_F(OperatorTest, GainFromOutputScale) {
  struct Case {
    int32_t vs;
    uint32_t gain;
  };
  // The gain is vs, read as unsigned, shifted right by 14, plus 1024. So 2^23 gives 512 + 1024 =
  // 1536, and -(2^24) becomes a large positive number: 261120 + 1024 = 262144.
  const Case cases[] = {
      {0, 1024}, {1 << 24, 2048}, {1 << 23, 1536}, {3 << 24, 4096}, {-(1 << 24), 262144},
  };
  for (const Case& c : cases) {
    OperatorParams p = Flat();
    p.vs = c.vs;
    EXPECT_EQ(Setup(0, p).gain, c.gain) << "vs " << c.vs;
  }
}

TEST_F(OperatorTest, AmplitudeIsTheSquaredScaledLevel) {
  struct Case {
    int32_t level;
    int32_t vs;
    int32_t amplitude;
  };
  const Case cases[] = {
      {kFull, 0, 256},                // unity
      {kFull, 1 << 24, 1024},         // vs 1.0: four times
      {kFull, 1 << 23, 576},          // (1536^2) >> 12
      {kFull / 2, 0, 64},             // half level, a quarter of the amplitude
      {3 << 28, 0, 144},              // (768^2) >> 12
      {(1 << 20) - 1, 0, 0},          // below one level step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " vs " + std::to_string(c.vs));
    OperatorParams p = Flat();
    // With every level equal, the one Tick below already plays at the level under test, hold or
    // not.
    p.il = p.al = p.tl = p.dl = p.sl = p.rl = c.level;
    p.vs = c.vs;
    p.ph = 1 << 30;  // quarter cycle: SineTable[1024]
    FmOperator& op = Setup(0, p);
    op.increment = 0;
    op.Tick(1024);
    EXPECT_EQ(op.output, (Ref().sine[1024] >> 14) * c.amplitude);
    // Built as unsigned because 3 << 30 does not fit a signed int. The top 12 bits of the phase
    // are the table index: 3072.
    p.ph = static_cast<int32_t>(3u << 30);  // three quarters: SineTable[3072]
    FmOperator& neg = Setup(0, p);
    neg.increment = 0;
    neg.Tick(1024);
    EXPECT_EQ(neg.output, (Ref().sine[3072] >> 14) * c.amplitude);
  }
  EXPECT_EQ(Ref().sine[1024] >> 14, 65536);  // full scale 2^24 at unity
  EXPECT_EQ(Ref().sine[3072] >> 14, -65537);
}

TEST_F(OperatorTest, PhaseAdvancesByTheIncrementTimesThePitchFactor) {
  for (int32_t factor : {1024, 1084, 966, 0, 2048}) {
    SCOPED_TRACE("factor " + std::to_string(factor));
    OperatorParams p = Flat();
    p.ph = 12345678;
    FmOperator& op = Setup(0, p);
    op.increment = 42852281;
    uint32_t phase = 12345678;
    for (int n = 1; n <= 3000; ++n) {
      op.Tick(factor);
      // The increment is shifted before the multiplication, so its low 10 bits never count:
      // 42852281 >> 10 is 41847, and at 1024 the step is 42851328. The unsigned sum wraps once a
      // cycle, and factor 0 keeps the phase still.
      phase += (42852281u >> 10) * static_cast<uint32_t>(factor);
      ASSERT_EQ(op.phase, phase) << "sample " << n;
      // The output is read from the phase after the step, so the start phase itself is not heard
      // when the increment is nonzero.
      ASSERT_EQ(op.output, (Ref().sine[phase >> 20] >> 14) * 256) << "sample " << n;
    }
  }
  // At unity the step is the increment with its low 10 bits cleared.
  OperatorParams p = Flat();
  FmOperator& op = Setup(0, p);
  op.increment = 42852281;
  op.Tick(1024);
  EXPECT_EQ(op.phase, 42852281u & ~1023u);
}

struct SetPitchCase {
  const char* name;
  uint8_t key;
  int32_t coarse, fine;
  bool rhythm;
  int32_t mul, det;
  int32_t expectedIndex;  // the index the note must use
};

TEST_F(OperatorTest, SetPitchUsesTheChannelTuning) {
  // The index has 256 steps a semitone and is 32768 for key 69, so key 60 gives 32768 - 9 * 256 =
  // 30464. Coarse tune moves whole semitones around 64, fine tune 4 steps a unit: 127 adds 63 * 4
  // = 252. A det of 2^29 adds 128, half a semitone. The last case would go negative and stops at
  // 0.
  const SetPitchCase cases[] = {
      {"CentreA4", 69, 64, 64, false, 1 << 20, 0, 32768},
      {"CoarsePlusTwo", 69, 66, 64, false, 1 << 20, 0, 33280},
      {"FineTune0", 69, 64, 0, false, 1 << 20, 0, 32512},
      {"FineTune127", 69, 64, 127, false, 1 << 20, 0, 33020},
      {"MultipleAndDetune", 60, 64, 64, false, 3 << 20, 1 << 29, 30464 + 128},
      {"RhythmIgnoresTuning", 69, 70, 10, true, 1 << 20, 0, 32768},
      {"LowestClampsToZero", 0, 0, 0, false, 1 << 20, 0, 0},
  };
  for (const SetPitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    channel.coarseTune = c.coarse;
    channel.fineTune = c.fine;
    channel.rhythm = c.rhythm;
    FmOperator& op = Setup(0, Flat());
    op.SetPitch(c.key, c.mul, c.det);
    EXPECT_EQ(op.increment, test::RefIncrement(c.expectedIndex, c.mul));
  }
  channel.coarseTune = channel.fineTune = 64;
  channel.rhythm = false;
  FmOperator& op = Setup(0, Flat());
  op.SetPitch(69, 1 << 20, 0);
  // 42852281 / 2^32 * 44100 is 440 Hz, the A above middle C.
  EXPECT_EQ(op.increment, 42852281u);
}

// Bit k of mask makes the operator read operator k, and bit k in operator k's own mask is
// self-feedback.
struct ModulatorSpec {
  uint8_t mask;
  uint32_t ph;
  int32_t ml;
};

struct WiringCase {
  const char* name;
  uint32_t operatorCount;
  std::vector<ModulatorSpec> ops;
  int observed;
  std::vector<int32_t> outputs;  // observed operator, samples 1..n
};

TEST_F(OperatorTest, ModulatorsAreReadInIndexOrder) {
  const int32_t peak = (Ref().sine[1024] >> 14) * 256;  // 2^24
  // ml 0.25: a modulator at 2^24 moves the phase by a quarter cycle.
  const int32_t quarter = 1 << 22;
  // An ml of 2^24 is full depth. Two modulators at 2^21 each move the phase by an eighth of a
  // cycle and together reach the peak. At full depth the shift is 2^32, which wraps to no shift at
  // all.
  const std::vector<WiringCase> cases = {
      {"LowerIndexGivesThisSample", 2, {{0, 1u << 30, 0}, {1, 0, quarter}}, 1, {peak, peak, peak}},
      {"HigherIndexGivesThePreviousSample", 2, {{2, 0, quarter}, {0, 1u << 30, 0}}, 0, {0, peak, peak}},
      {"SelfFeedbackGivesThePreviousSample",
       1,
       {{1, 1u << 30, quarter}},
       0,
       // 0 -> index 1024; 2^24 -> 2048 (SineTable -1); -256 -> phase 2^30 - 2^14.
       {peak, (Ref().sine[2048] >> 14) * 256, (Ref().sine[1023] >> 14) * 256}},
      {"ModulatorsAreSummed", 3, {{0, 1u << 30, 0}, {0, 1u << 30, 0}, {3, 0, 1 << 21}}, 2, {peak, peak, peak}},
      {"FullDepthFullOutputIsOneWholeCycle", 2, {{0, 1u << 30, 0}, {1, 0, 1 << 24}}, 1, {0, 0, 0}},
      {"BitsAtOrAboveTheCountAreIgnored", 1, {{2 | 4 | 32, 0, quarter}}, 0, {0, 0, 0}},
  };
  for (const WiringCase& c : cases) {
    SCOPED_TRACE(c.name);
    voice = FmVoice{};
    voice.channel = &channel;
    voice.operatorCount = c.operatorCount;
    for (FmOperator& op : voice.op) op.output = 1 << 24;  // stale values must not leak in
    for (size_t k = 0; k < c.ops.size(); ++k) {
      OperatorParams p = Flat();
      p.ph = static_cast<int32_t>(c.ops[k].ph);
      p.ml = c.ops[k].ml;
      Setup(static_cast<int>(k), p, true, c.ops[k].mask);
    }
    // With the phases frozen, an output can change from sample to sample through modulation alone.
    for (size_t k = 0; k < c.ops.size(); ++k) voice.op[k].increment = 0;
    for (size_t n = 0; n < c.outputs.size(); ++n) {
      TickAll();
      EXPECT_EQ(voice.op[c.observed].output, c.outputs[n]) << "sample " << n + 1;
    }
  }
}

TEST_F(OperatorTest, BindModulatorsCountsOnlyRunningOperators) {
  struct Case {
    uint32_t operatorCount;
    uint8_t mask;
    uint8_t count;
  };
  const Case cases[] = {{6, 63, 6}, {3, 63, 3}, {1, 1, 1}, {1, 2, 0}, {4, 0b1010, 2}, {6, 0, 0}};
  for (const Case& c : cases) {
    // The count has to be set before BindModulators, which drops mask bits at or above it: mask 63
    // with three operators binds three.
    voice.operatorCount = c.operatorCount;
    FmOperator& op = voice.op[0];
    op.Init(0, true, &voice);
    op.BindModulators(c.mask, &voice);
    EXPECT_EQ(op.modulatorCount, c.count) << "count " << c.operatorCount << " mask " << int{c.mask};
  }
}

}  // namespace
}  // namespace qumbra
