// Channel state and MIDI message handling: controllers, registered and
// non-registered parameters, filter stages, programs, drum notes and the two
// system commands.
#include "engine/fm_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/fm_synth.h"
#include "engine/fm_tables.h"
#include "engine_test_support.h"

namespace qumbra {
namespace {

using test::Cc;
using test::Msg;
using test::NoteOff;
using test::NoteOn;
using test::Program;

using CcList = std::vector<std::pair<int, int>>;

// Sends MIDI short messages and system commands to a whole FmSynth and checks what they leave in
// its channels, voice lists and rendered samples. ChannelTest builds a new 16-voice engine from
// the small test bank before each test, and the table-driven suites derive from it, replaying a
// list of messages and comparing the result. Fields copies a channel's plain state into a tuple so
// that two moments can be compared. Messages set controllers and start or release voices at once,
// whereas bend offsets, envelope ends and the release after a lifted pedal need rendered frames,
// so some tests count frames exactly.
auto Fields(const FmChannel& c) {
  return std::make_tuple(c.outputLeft, c.outputRight, c.index, c.modulation, c.expression, c.volume, c.pan,
                         c.program, c.coarseTune, c.fineTune, c.damper, c.bend, c.bendRange, c.rhythm,
                         static_cast<int>(c.selector), c.nrpnMsb, c.nrpnLsb, c.rpnMsb, c.rpnLsb, c.tone,
                         c.drumSet, c.cutoff, c.resonanceMode, c.filterVelocityLeft, c.filterVelocityRight,
                         static_cast<int>(c.filterStage));
}

// The members are public because the check functions in the MaskCase table are lambdas outside the
// fixture and reach the engine through a ChannelTest reference.
class ChannelTest : public ::testing::Test {
 public:
  void SetUp() override {
    synth = test::SynthFromText(16, test::kBankText);
    // SynthFromText returns null when the bank does not load. A fatal failure in SetUp makes gtest
    // skip the test body, so the helpers below never run on a null engine.
    ASSERT_NE(synth, nullptr);
  }

  FmChannel& Ch(int i) { return synth->Channel(i); }
  void Send(uint32_t m) { synth->ShortMessage(m); }
  void SendCcs(int ch, const CcList& ccs) {
    for (auto [number, value] : ccs) Send(Cc(ch, number, value));
  }
  FmVoice* Find(int ch, uint32_t key, int nth = 0) {
    for (FmVoice* v : test::Voices(Ch(ch).voices)) {
      // The decrement runs only when the key matches, so nth counts matches and not voices:
      // Find(0, 60, 1) gives the second voice of key 60 in note-on order, or null if there is just
      // one.
      if (v->key == key && nth-- == 0) return v;
    }
    return nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) synth->RenderFrame();
  }

  std::unique_ptr<FmSynth> synth;
};


// The controller values a reset leaves: what Init and controller 121 share.
void ExpectControllerDefaults(const FmChannel& c) {
  EXPECT_EQ(c.pan, 64);
  EXPECT_EQ(c.expression, 127);
  EXPECT_EQ(c.modulation, 0);
  EXPECT_EQ(c.volume, 100);
  EXPECT_FALSE(c.damper);
  EXPECT_EQ(c.bend, 0);
  EXPECT_EQ(c.bendRange, 2);
  // 64 is the centre of both tuning values. With it key 69 lands on index 256 * (69 + 64 - 6) + 4
  // * 64 = 32768, the middle of the pitch tables.
  EXPECT_EQ(c.fineTune, 64);
  EXPECT_EQ(c.coarseTune, 64);
  // The stored cutoff is the controller value plus one, so 128 stands for controller value 127 and
  // goes with the Bypass stage.
  EXPECT_EQ(c.cutoff, 128);
  EXPECT_EQ(c.resonanceMode, 0);
  EXPECT_EQ(c.filterStage, FilterStage::Bypass);
}

TEST_F(ChannelTest, ChannelsStartInitialised) {
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i));
    const FmChannel& c = Ch(i);
    EXPECT_EQ(c.index, i);
    EXPECT_EQ(c.rhythm, i == 9);
    ExpectControllerDefaults(c);
    EXPECT_EQ(c.program, 0);
    ASSERT_NE(c.tone, nullptr);
    EXPECT_EQ(c.tone->number, 0);
    ASSERT_NE(c.drumSet, nullptr);
    // The sc(48) on key 36 identifies drum set 0, because drum set 3 gives its key 36 no sc.
    EXPECT_EQ(c.drumSet->note[36].sc, 48);
    EXPECT_EQ(c.selector, ParameterSelector::Nrpn);
    // The OR is zero only if each of the four numbers is zero.
    EXPECT_EQ(c.nrpnMsb | c.nrpnLsb | c.rpnMsb | c.rpnLsb, 0);
    EXPECT_TRUE(c.voices.Empty());
  }
}

struct SimpleControllerCase {
  const char* name;
  int number, value;
  // Returns int so that one table can hold both the integer fields and the boolean damper.
  std::function<int(const FmChannel&)> field;
  int expected;
};

TEST_F(ChannelTest, SimpleControllersSetTheirField) {
  const SimpleControllerCase cases[] = {
      {"Modulation", 1, 90, [](const FmChannel& c) { return c.modulation; }, 90},
      {"Volume", 7, 33, [](const FmChannel& c) { return c.volume; }, 33},
      {"Pan", 10, 0, [](const FmChannel& c) { return c.pan; }, 0},
      {"PanRight", 10, 127, [](const FmChannel& c) { return c.pan; }, 127},
      {"Expression", 11, 5, [](const FmChannel& c) { return c.expression; }, 5},
      {"DamperAt64", 64, 64, [](const FmChannel& c) { return int{c.damper}; }, 1},
      {"DamperAt127", 64, 127, [](const FmChannel& c) { return int{c.damper}; }, 1},
      {"DamperBelow64", 64, 63, [](const FmChannel& c) { return int{c.damper}; }, 0},
  };
  for (const SimpleControllerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Send(Cc(4, 64, 127));  // damper down, so that 63 visibly lifts it
    Send(Cc(4, c.number, c.value));
    EXPECT_EQ(c.field(Ch(4)), c.expected);
    // Controller 121 puts the defaults back, so no row inherits the value set by the row before
    // it.
    Send(Cc(4, 121, 0));
  }
}

TEST_F(ChannelTest, UnnamedControllersAndStatusesChangeNothing) {
  Send(NoteOn(2, 60, 100));
  Frames(10);
  // The tuple holds copies, so it keeps the old values whatever happens to the channel. No frame
  // is rendered after this point, which keeps the output and filter velocity fields comparable
  // too.
  const auto before = Fields(Ch(2));
  for (int number : {0, 2, 5, 32, 38, 65, 66, 67, 84, 91, 93, 96, 97, 102, 119, 122, 124, 125, 126, 127}) {
    Send(Cc(2, number, 77));
    EXPECT_EQ(Fields(Ch(2)), before) << "controller " << number;
  }
  for (uint32_t status : {0xA2u, 0xD2u, 0xF0u, 0xF2u, 0xF8u, 0xFFu}) {
    // If one of these statuses were handled as a note-on, the first message would release key 60
    // and the second would start key 61. The two voice checks after the loop would show either.
    Send(Msg(status, 60, 0));
    Send(Msg(status, 61, 100));
    EXPECT_EQ(Fields(Ch(2)), before) << "status " << status;
  }
  EXPECT_EQ(test::Keys(synth->activeVoices), std::vector<uint32_t>{60});
  EXPECT_FALSE(Find(2, 60)->released);
}

struct MaskCase {
  const char* name;
  std::vector<uint32_t> messages;
  // Receives the fixture, since the cases look at different parts of the engine: voices,
  // controllers, programs or bend.
  std::function<void(ChannelTest&)> check;
};

// ChannelTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class MaskTest : public ChannelTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, DataBytesAreTakenAsSevenBits) {
  for (uint32_t m : GetParam().messages) Send(m);
  GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(
        MaskCase{"NoteKeyAndVelocity",
                 {Msg(0x90, 0x80 | 60, 0x80 | 100)},
                 [](ChannelTest& fx) {
                   FmVoice* v = fx.Find(0, 60);
                   ASSERT_NE(v, nullptr);
                   // The velocity byte 228 masks to 100, and 156 is the factor that a plain
                   // velocity of 100 gives, as the UpperByteCarriesNothing case also expects.
                   EXPECT_EQ(v->velocityFactor, 156);
                   EXPECT_EQ(test::Count(fx.synth->activeVoices), 1u);
                 }},
        MaskCase{"NoteOffKey",
                 {NoteOn(0, 60, 100), Msg(0x80, 0x80 | 60, 0xFF)},
                 [](ChannelTest& fx) { EXPECT_TRUE(fx.Find(0, 60)->released); }},
        MaskCase{"VelocityMaskedToZeroIsANoteOff",
                 {NoteOn(0, 60, 100), Msg(0x90, 60, 0x80)},
                 [](ChannelTest& fx) {
                   ASSERT_NE(fx.Find(0, 60), nullptr);
                   EXPECT_TRUE(fx.Find(0, 60)->released);
                   // Velocity byte 0x80 masks to 0. A second voice of key 60 would mean that the
                   // message had started a note instead of ending one.
                   EXPECT_EQ(fx.Find(0, 60, 1), nullptr);
                 }},
        MaskCase{"ControllerNumber", {Msg(0xB0, 0x80 | 7, 50)}, [](ChannelTest& fx) { EXPECT_EQ(fx.Ch(0).volume, 50); }},
        MaskCase{"ControllerValue",
                 {Msg(0xB0, 7, 0x80 | 50), Msg(0xB0, 10, 0xFF)},
                 [](ChannelTest& fx) {
                   EXPECT_EQ(fx.Ch(0).volume, 50);
                   EXPECT_EQ(fx.Ch(0).pan, 127);
                 }},
        MaskCase{"DataEntryValue",
                 {Cc(0, 99, 1), Cc(0, 98, 32), Msg(0xB0, 6, 0x80 | 50)},
                 [](ChannelTest& fx) { EXPECT_EQ(fx.Ch(0).cutoff, 51); }},
        MaskCase{"Program",
                 {Msg(0xC0, 0x80 | 2)},
                 [](ChannelTest& fx) {
                   EXPECT_EQ(fx.Ch(0).program, 2);
                   ASSERT_NE(fx.Ch(0).tone, nullptr);
                   EXPECT_EQ(fx.Ch(0).tone->number, 2);
                 }},
        MaskCase{"Bend", {Msg(0xE0, 0xFF, 0xFF)}, [](ChannelTest& fx) { EXPECT_EQ(fx.Ch(0).bend, 8191); }},
        MaskCase{"BendCentre", {Msg(0xE0, 0x80, 0xC0)}, [](ChannelTest& fx) { EXPECT_EQ(fx.Ch(0).bend, 0); }},
        MaskCase{"DrumKey",
                 {Msg(0x99, 0x80 | 36, 100)},
                 [](ChannelTest& fx) {
                   FmVoice* v = fx.Find(9, 36);
                   ASSERT_NE(v, nullptr);
                   // Key byte 164 masks to 36, and drum key 36 is pitched as key 48 through its
                   // sc(48), not as key 36.
                   EXPECT_EQ(v->op[0].increment, test::RefIncrement(test::RefPitchIndex(48, 64, 64, 0), 1 << 20));
                 }},
        MaskCase{"UpperByteCarriesNothing",
                 {NoteOn(0, 60, 100) | 0xAB000000u, Cc(0, 7, 20) | 0xFF000000u},
                 [](ChannelTest& fx) {
                   ASSERT_NE(fx.Find(0, 60), nullptr);
                   EXPECT_EQ(fx.Find(0, 60)->velocityFactor, 156);
                   EXPECT_EQ(fx.Ch(0).volume, 20);
                 }}),
    test::CaseName());

TEST_F(ChannelTest, BendMessageValue) {
  struct Case {
    uint32_t d1, d2;
    int32_t bend;
  };
  // The bend is d2 * 128 + d1 - 8192. For example {127, 127} gives 16383 - 8192 = 8191, {127, 63}
  // gives 8191 - 8192 = -1 and {0, 96} gives 12288 - 8192 = 4096.
  const Case cases[] = {{0, 64, 0}, {127, 127, 8191}, {0, 0, -8192}, {1, 64, 1}, {127, 63, -1}, {0, 96, 4096}};
  for (const Case& c : cases) {
    Send(Msg(0xE5, c.d1, c.d2));
    EXPECT_EQ(Ch(5).bend, c.bend) << c.d1 << ", " << c.d2;
  }
}

TEST_F(ChannelTest, BendOffsetIsBendTimesRangeOver32) {
  struct Case {
    int range, bend;
    int32_t offset;
  };
  // The quotient rounds down, also below zero: 12 * 8191 / 32 = 3071.6 becomes 3071, and 2 * -1 /
  // 32 = -0.06 becomes -1, not 0. 24 * 100 / 32 is exactly 75.
  const Case cases[] = {{12, 8191, 3071},   {12, -8192, -3072}, {2, 8191, 511}, {2, -8192, -512},
                        {2, -1, -1},        {0, 8191, 0},       {127, 8191, 32508}, {24, 100, 75}};
  for (const Case& c : cases) {
    // Controllers 101 and 100 select registered parameter 0/0, the bend range, and controller 6
    // then writes the range into it.
    SendCcs(3, {{101, 0}, {100, 0}, {6, c.range}});
    Send(test::Bend(3, c.bend));
    synth->RenderFrame();  // the mixer recomputes the offset every sample
    EXPECT_EQ(Ch(3).bendOffset, c.offset) << "range " << c.range << " bend " << c.bend;
  }
}

// Each row lists all six values that data entry can change, not just the one it aims at, so a
// write that lands in the wrong parameter fails as well. An untouched channel reads 2, 64, 64,
// 128, 0, Bypass.
struct DataEntryCase {
  const char* name;
  CcList ccs;
  int bendRange, fineTune, coarseTune, cutoff, resonanceMode;
  FilterStage stage;
};

class DataEntryTest : public ChannelTest, public ::testing::WithParamInterface<DataEntryCase> {};

TEST_P(DataEntryTest, AddressesTheSelectedParameter) {
  const DataEntryCase& c = GetParam();
  // The order of the list matters: controllers 98 to 101 only choose a parameter, and controller 6
  // writes to whichever was chosen last.
  SendCcs(1, c.ccs);
  EXPECT_EQ(Ch(1).bendRange, c.bendRange);
  EXPECT_EQ(Ch(1).fineTune, c.fineTune);
  EXPECT_EQ(Ch(1).coarseTune, c.coarseTune);
  EXPECT_EQ(Ch(1).cutoff, c.cutoff);
  EXPECT_EQ(Ch(1).resonanceMode, c.resonanceMode);
  EXPECT_EQ(Ch(1).filterStage, c.stage);
}

constexpr FilterStage kBypass = FilterStage::Bypass;
constexpr FilterStage kOnePole = FilterStage::OnePole;
constexpr FilterStage kResonant = FilterStage::Resonant;

// Registered parameters 0/0, 0/1 and 0/2 are bend range, fine tune and coarse tune; non-registered
// 1/32 and 1/33 are cutoff and resonance. The most recent of the two kinds wins: in RpnAfterNrpn
// the 12 goes to the bend range and the cutoff stays 128, while in NrpnAfterRpn the 50 becomes
// cutoff 51. MSB and LSB may come in either order, and the MSBs start at 0, so controller 100
// alone can select a registered parameter. With nothing selected yet, data entry addresses
// non-registered 0/0 and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataEntryTest,
    ::testing::Values(
        DataEntryCase{"BendRange", {{101, 0}, {100, 0}, {6, 12}}, 12, 64, 64, 128, 0, kBypass},
        DataEntryCase{"FineTune", {{101, 0}, {100, 1}, {6, 0}}, 2, 0, 64, 128, 0, kBypass},
        DataEntryCase{"CoarseTune", {{101, 0}, {100, 2}, {6, 70}}, 2, 64, 70, 128, 0, kBypass},
        DataEntryCase{"OtherRpnIgnored", {{101, 0}, {100, 3}, {6, 5}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"RpnMsbNonZeroIgnored", {{101, 1}, {100, 0}, {6, 12}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"NullRpnIgnored", {{101, 127}, {100, 127}, {6, 12}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"NrpnCutoff", {{99, 1}, {98, 32}, {6, 50}}, 2, 64, 64, 51, 0, kOnePole},
        DataEntryCase{"NrpnResonance", {{99, 1}, {98, 33}, {6, 100}}, 2, 64, 64, 128, 2, kResonant},
        DataEntryCase{"NrpnMsbOtherThan1Ignored", {{99, 2}, {98, 32}, {6, 50}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"OtherNrpnIgnored", {{99, 1}, {98, 34}, {6, 50}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"RpnAfterNrpn", {{99, 1}, {98, 32}, {101, 0}, {100, 0}, {6, 12}}, 12, 64, 64, 128, 0,
                      kBypass},
        DataEntryCase{"NrpnAfterRpn", {{101, 0}, {100, 0}, {99, 1}, {98, 32}, {6, 50}}, 2, 64, 64, 51, 0,
                      kOnePole},
        DataEntryCase{"NrpnLsbBeforeMsb", {{98, 32}, {99, 1}, {6, 126}}, 2, 64, 64, 127, 0, kOnePole},
        DataEntryCase{"RpnLsbBeforeMsb", {{100, 2}, {101, 0}, {6, 60}}, 2, 64, 60, 128, 0, kBypass},
        DataEntryCase{"DataEntryLsbIgnored", {{101, 0}, {100, 0}, {38, 5}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"FirstSelectionIsNrpnZero", {{6, 12}}, 2, 64, 64, 128, 0, kBypass},
        DataEntryCase{"RpnLsbAloneUsesMsbZero", {{100, 0}, {6, 5}}, 5, 64, 64, 128, 0, kBypass},
        DataEntryCase{"SelectionStaysForLaterEntries", {{101, 0}, {100, 0}, {6, 12}, {6, 24}}, 24, 64, 64, 128,
                      0, kBypass},
        DataEntryCase{"SelectionSurvivesControllerReset", {{101, 0}, {100, 0}, {121, 0}, {6, 7}}, 7, 64, 64,
                      128, 0, kBypass},
        DataEntryCase{"ResetRestoresTuning", {{101, 0}, {100, 2}, {6, 70}, {100, 1}, {6, 3}, {121, 0}}, 2, 64,
                      64, 128, 0, kBypass}),
    test::CaseName());

struct FilterCase {
  const char* name;
  CcList ccs;
  FilterStage stage;
  int cutoff, resonanceMode;
};

class FilterStageTest : public ChannelTest, public ::testing::WithParamInterface<FilterCase> {};

// Resonance decides first: a mode other than 0 gives Resonant whatever the cutoff is. With mode 0
// the cutoff decides, 128 giving Bypass and anything lower OnePole.
TEST_P(FilterStageTest, ResonanceAndCutoffSelectTheStage) {
  const FilterCase& c = GetParam();
  SendCcs(6, c.ccs);
  EXPECT_EQ(Ch(6).filterStage, c.stage);
  EXPECT_EQ(Ch(6).cutoff, c.cutoff);
  EXPECT_EQ(Ch(6).resonanceMode, c.resonanceMode);
}

// Resonance values below 80 give mode 0, then each band of 16 is one mode: 80 to 95 is 1, 96 to
// 111 is 2, 112 to 127 is 3. The two settings are kept apart: after {74, 50}, {71, 112}, {71, 64}
// the mode has gone from 3 back to 0 while cutoff 51 remains, so the stage ends as OnePole and not
// Bypass. The last two rows reach the same state through data entry as controllers 74 and 71 do
// directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterStageTest,
    ::testing::Values(
        FilterCase{"Resonance90", {{71, 90}}, kResonant, 128, 1},
        FilterCase{"ResonantKeepsTheNewCutoff", {{71, 90}, {74, 127}}, kResonant, 128, 1},
        FilterCase{"ResonanceOffAtFullCutoffBypasses", {{71, 90}, {74, 127}, {71, 0}}, kBypass, 128, 0},
        FilterCase{"Cutoff126IsOnePole", {{74, 126}}, kOnePole, 127, 0},
        FilterCase{"Cutoff127Bypasses", {{74, 126}, {74, 127}}, kBypass, 128, 0},
        FilterCase{"Resonance79IsNone", {{71, 79}}, kBypass, 128, 0},
        FilterCase{"Resonance79WithCutoffIsOnePole", {{74, 10}, {71, 79}}, kOnePole, 11, 0},
        FilterCase{"Resonance80IsMode1", {{71, 80}}, kResonant, 128, 1},
        FilterCase{"Resonance95IsMode1", {{71, 95}}, kResonant, 128, 1},
        FilterCase{"Resonance96IsMode2", {{71, 96}}, kResonant, 128, 2},
        FilterCase{"Resonance111IsMode2", {{71, 111}}, kResonant, 128, 2},
        FilterCase{"Resonance112IsMode3", {{71, 112}}, kResonant, 128, 3},
        FilterCase{"Resonance127IsMode3", {{71, 127}}, kResonant, 128, 3},
        FilterCase{"ResonantLowestCutoff", {{71, 100}, {74, 0}}, kResonant, 1, 2},
        FilterCase{"LowestCutoffOnePole", {{74, 0}}, kOnePole, 1, 0},
        FilterCase{"ResonanceOffKeepsTheCutoff", {{74, 50}, {71, 112}, {71, 64}}, kOnePole, 51, 0},
        FilterCase{"ControllerResetBypasses", {{74, 50}, {71, 112}, {121, 0}}, kBypass, 128, 0},
        FilterCase{"NrpnCutoffLikeController74", {{99, 1}, {98, 32}, {6, 126}}, kOnePole, 127, 0},
        FilterCase{"NrpnResonanceLikeController71", {{74, 20}, {99, 1}, {98, 33}, {6, 120}}, kResonant, 21, 3}),
    test::CaseName());

TEST_F(ChannelTest, ControllerResetRestoresDefaultsAndKeepsTheRest) {
  Send(Program(0, 2));
  Send(NoteOn(0, 60, 127));
  SendCcs(0, {{10, 10}, {11, 100}, {1, 30}, {7, 90}, {64, 127}, {101, 0}, {100, 0}, {6, 12}, {100, 1}, {6, 10},
              {100, 2}, {6, 70}, {71, 100}, {74, 20}});
  Send(test::Bend(0, 500));
  Frames(200);
  // The filter velocity and the output must be non-zero before the reset, or the zero checks after
  // it would prove nothing.
  ASSERT_NE(Ch(0).filterVelocityLeft, 0);
  ASSERT_NE(Ch(0).outputLeft, 0);
  const FmTone* tone = Ch(0).tone;
  const DrumSet* drums = Ch(0).drumSet;
  Send(Cc(0, 121, 0));
  const FmChannel& c = Ch(0);
  ExpectControllerDefaults(c);
  EXPECT_EQ(c.outputLeft, 0);
  EXPECT_EQ(c.outputRight, 0);
  EXPECT_EQ(c.filterVelocityLeft, 0);
  EXPECT_EQ(c.filterVelocityRight, 0);
  // Left as they were:
  EXPECT_EQ(c.program, 2);
  EXPECT_EQ(c.tone, tone);
  EXPECT_EQ(c.drumSet, drums);
  EXPECT_FALSE(c.rhythm);
  // The last selection before the reset was controller 100 with 2, under MSB 0; controllers 71 and
  // 74 do not change the selection, and neither does the reset.
  EXPECT_EQ(c.selector, ParameterSelector::Rpn);
  EXPECT_EQ(c.rpnMsb, 0);
  EXPECT_EQ(c.rpnLsb, 2);
  EXPECT_NE(Find(0, 60), nullptr);
}

TEST_F(ChannelTest, ControllerResetReleasesPedalHeldVoicesOnTheNextSample) {
  Send(Cc(0, 64, 127));
  Send(NoteOn(0, 60, 100));
  Frames(10);
  Send(NoteOff(0, 60));
  FmVoice* v = Find(0, 60);
  // With the damper down a note-off only marks the voice as held, so it is not yet released when
  // the reset arrives.
  ASSERT_TRUE(v->heldByPedal);
  Send(Cc(0, 121, 0));
  // The reset lifts the damper but leaves the voice alone. The release happens while the next
  // frame is rendered.
  EXPECT_FALSE(v->released);
  synth->RenderFrame();
  EXPECT_TRUE(v->released);
}

TEST_F(ChannelTest, ProgramChangePicksTheMappedTone) {
  struct Case {
    int program;
    int tone;  // -1: no tone, notes are dropped
    uint32_t operators;
  };
  // Program 9 has no entry in the tone map, so the channel's tone becomes null. Programs 3 and 4
  // do have tones, but con(0) and on(0) leave them nothing to sound, so the tone is set and still
  // no voice starts. An operator count of 0 marks both kinds.
  const Case cases[] = {{2, 2, 2}, {5, 5, 3}, {0, 0, 1}, {9, -1, 0}, {3, 3, 0}, {4, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program));
    Send(Program(0, c.program));
    EXPECT_EQ(Ch(0).program, c.program);
    if (c.tone < 0) {
      EXPECT_EQ(Ch(0).tone, nullptr);
    } else {
      ASSERT_NE(Ch(0).tone, nullptr);
      EXPECT_EQ(Ch(0).tone->number, c.tone);
    }
    Send(NoteOn(0, 60, 100));
    FmVoice* v = Find(0, 60);
    if (c.operators == 0) {
      EXPECT_EQ(v, nullptr);  // no tone, or a tone that never sounds
      EXPECT_TRUE(synth->activeVoices.Empty());
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->operatorCount, c.operators);
    }
    // Removes this row's voice, since a later row expects an empty active list and Find would
    // otherwise return the older voice of key 60.
    Send(Cc(0, 120, 0));
  }
}

TEST_F(ChannelTest, SoundingVoicesKeepTheirTone) {
  Send(Program(0, 2));
  Send(NoteOn(0, 60, 100));
  Send(Program(0, 5));
  Send(NoteOn(0, 61, 100));
  // The operator count tells the tones apart: tone 2 has two operators and tone 5 has three, so
  // the first voice still plays tone 2 after the program change.
  EXPECT_EQ(Find(0, 60)->operatorCount, 2u);
  EXPECT_EQ(Find(0, 61)->operatorCount, 3u);
}

TEST_F(ChannelTest, RhythmProgramFallsBackToDrumSet0) {
  // Channel 9 starts on drum set 0, so the pointer is taken before the first program change and
  // later serves to recognise that set.
  const DrumSet* set0 = Ch(9).drumSet;
  ASSERT_NE(set0, nullptr);
  struct Case {
    int program;
    bool set0;
    uint32_t operators;  // of the tone drum key 36 plays
  };
  // Only sets 0 and 3 exist in the bank. Program 3 finds its own set, where key 36 plays the
  // three-carrier tone 5; 7 and 127 fall back to set 0, where key 36 plays the single-operator
  // tone 0.
  const Case cases[] = {{3, false, 3}, {7, true, 1}, {0, true, 1}, {127, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program));
    Send(Program(9, c.program));
    EXPECT_EQ(Ch(9).drumSet == set0, c.set0);
    Send(NoteOn(9, 36, 100));
    ASSERT_NE(Find(9, 36), nullptr);
    EXPECT_EQ(Find(9, 36)->operatorCount, c.operators);
    // Without this, Find in the next row would return the earlier voice of key 36 and report the
    // operator count of the old drum set.
    Send(Cc(9, 120, 0));
  }
}

TEST_F(ChannelTest, RhythmNotesNeedADrumSet) {
  // This bank has a tone and a tone map but no drum set, so even the fallback to set 0 finds
  // nothing and the pointer stays null.
  auto bare = test::SynthFromText(8, "qumbratone 0.7\ntone[0]{op[0]{tl(1)}}\ntonemap{tone[0]{tn(0)}}\n");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Channel(9).drumSet, nullptr);
  bare->ShortMessage(NoteOn(9, 36, 100));
  EXPECT_TRUE(bare->activeVoices.Empty());
  bare->ShortMessage(NoteOn(0, 36, 100));  // melodic channels still play
  EXPECT_EQ(test::Count(bare->activeVoices), 1u);

  Send(NoteOn(9, 37, 100));  // a drum key without a tone
  EXPECT_TRUE(Ch(9).voices.Empty());
}

TEST_F(ChannelTest, DrumNotePlaysItsToneAtItsKeyAndPan) {
  SendCcs(9, {{101, 0}, {100, 2}, {6, 70}, {100, 1}, {6, 0}});  // ignored on a rhythm channel
  struct Case {
    int key;
    int pitchKey;
    int32_t pan;
  };
  // Key 36 is pitched by sc(48) and panned by pan(32). Key 46 sets neither and gets pitch key 60
  // and pan 64. Key 40 sets only pan(0), which must not be taken for a missing pan.
  const Case cases[] = {{36, 48, 32}, {46, 60, 64}, {40, 60, 0}, {50, 255, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE("drum key " + std::to_string(c.key));
    Send(NoteOn(9, c.key, 100));
    FmVoice* v = Find(9, c.key);
    ASSERT_NE(v, nullptr);
    // The voice keeps the drum key that was struck and takes only its pitch from sc; note-offs and
    // cut-offs look for the struck key.
    EXPECT_EQ(v->key, static_cast<uint32_t>(c.key));
    EXPECT_EQ(v->pan, c.pan);
    // Centre tuning on the rhythm channel; key 255 clamps the index to 65535.
    EXPECT_EQ(v->op[0].increment, test::RefIncrement(test::RefPitchIndex(c.pitchKey, 64, 64, 0), 1 << 20));
  }
  // Before clamping, the index is 256 * (255 + 64 - 6) + 4 * 64 = 80384, well beyond the last
  // table index.
  EXPECT_EQ(test::RefPitchIndex(255, 64, 64, 0), 65535);
}

TEST_F(ChannelTest, TuningTakesEffectAtTheNextNoteOn) {
  Send(NoteOn(0, 69, 100));
  FmVoice* a4 = Find(0, 69);
  // Key 69 at centre tuning has index 32768, where both table factors are 1024. The increment is
  // then 2^32 * 440 / 44100 = 42852281.4, cut to a whole number: 440 Hz as a 32-bit phase step at
  // 44100 samples per second.
  ASSERT_EQ(a4->op[0].increment, 42852281u);
  SendCcs(0, {{101, 0}, {100, 2}, {6, 66}});
  // The increment is worked out at note-on, so the sounding voice keeps its pitch after the coarse
  // tune changes.
  EXPECT_EQ(a4->op[0].increment, 42852281u);
  Send(NoteOn(0, 60, 100));
  EXPECT_EQ(Find(0, 60)->op[0].increment, test::RefIncrement(test::RefPitchIndex(60, 66, 64, 0), 1 << 20));
  // Only the LSB is sent, because MSB 0 is still selected. Fine tune 0 lies 4 * 64 = 256 index
  // steps below the centre, which is one semitone.
  SendCcs(0, {{100, 1}, {6, 0}});
  Send(NoteOn(0, 62, 100));
  EXPECT_EQ(Find(0, 62)->op[0].increment, test::RefIncrement(test::RefPitchIndex(62, 66, 0, 0), 1 << 20));
  // Key 0 at coarse tune 0: the index falls below the tables and is clamped.
  SendCcs(0, {{100, 2}, {6, 0}});
  // The index comes to 256 * (0 + 0 - 6) + 4 * 0 = -1536, as fine tune is still 0, and is clamped
  // to 0.
  Send(NoteOn(0, 0, 100));
  ASSERT_NE(Find(0, 0), nullptr);
  EXPECT_EQ(Find(0, 0)->op[0].increment, test::RefIncrement(0, 1 << 20));
}

struct AltCase {
  const char* name;
  std::vector<int> keys;        // drum note-ons on channel 9, in order
  std::vector<bool> released;   // the channel's voices afterwards, in note-on order
};

class AltTest : public ChannelTest, public ::testing::WithParamInterface<AltCase> {};

TEST_P(AltTest, CutOffKeyReleasesTheFirstMatchingVoice) {
  const AltCase& c = GetParam();
  // No frame is rendered between or after the notes, so released voices are still in the channel's
  // list and the flags line up one to one with the keys.
  for (int key : c.keys) Send(NoteOn(9, key, 100));
  std::vector<bool> released;
  for (FmVoice* v : test::Voices(Ch(9).voices)) released.push_back(v->released);
  EXPECT_EQ(released, c.released);
}

// A drum note with alt(k) releases the channel's first voice of key k at note-on. In
// OtherKeysUntouched, key 42 has alt(46), so only the second voice, key 46, is released. The link
// runs one way: key 46 has no alt and does not cut 42. Key 44 names itself, yet the new voice is
// not cut, only the one before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AltTest,
    ::testing::Values(AltCase{"ClosedCutsOpen", {46, 42}, {true, false}},
                      AltCase{"AltNotSoundingCutsNothing", {42}, {false}},
                      AltCase{"OtherKeysUntouched", {36, 46, 40, 42}, {false, true, false, false}},
                      AltCase{"NoAltNoCut", {46, 36}, {false, false}},
                      AltCase{"OpenAfterClosedIsNotCut", {42, 46}, {false, false}},
                      AltCase{"AltToItsOwnKeyReleasesThePrevious", {44, 44}, {true, false}},
                      // The first voice of key 46 (already released by the re-strike) is
                      // the one the walk stops at.
                      AltCase{"OnlyTheFirstMatchingVoice", {46, 46, 42}, {true, false, false}}),
    test::CaseName());

TEST_F(ChannelTest, CutOffStaysOnItsChannel) {
  // As a rhythm channel, channel 0 also uses drum set 0, so its key 42 looks for key 46. It must
  // search its own voices only and leave the one on channel 9 sounding.
  synth->SystemCommand(test::DrumChannelCommand(0, 1));
  Send(NoteOn(9, 46, 100));
  Send(NoteOn(0, 42, 100));
  EXPECT_FALSE(Find(9, 46)->released);
}

TEST_F(ChannelTest, RhythmNoteOffReleasesOnlyNonPercussiveVoices) {
  Send(NoteOn(9, 38, 100));  // percussive tone
  Send(NoteOn(9, 36, 100));
  Frames(10);
  Send(NoteOff(9, 38));
  Send(NoteOff(9, 36));
  FmVoice* perc = Find(9, 38);
  FmVoice* plain = Find(9, 36);
  ASSERT_NE(perc, nullptr);
  // The note-off is recorded on the percussive voice but does not start a release, and the voice
  // stays out of the released list.
  EXPECT_TRUE(perc->noteOffReceived);
  EXPECT_FALSE(perc->released);
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_FALSE((IntrusiveList<FmVoice, ReleasedVoicesTag>::Contains(perc)));
  EXPECT_TRUE(plain->released);
  EXPECT_EQ(test::Voices(synth->releasedVoices), std::vector<FmVoice*>{plain});
  // The percussive voice ends by its own envelope.
  const int life = test::SustainLifetime(test::RateForSeconds(0.001));
  // A sustain of 0.001 s needs 45 samples (44.1 rounded up), and with the 5 before it life is 50.
  // Ten frames have already run, so 39 more reach frame 49 with the voice still there, and the
  // next frame ends it.
  Frames(life - 11);
  EXPECT_NE(Find(9, 38), nullptr);
  Frames(1);
  EXPECT_EQ(Find(9, 38), nullptr);
}

TEST_F(ChannelTest, RhythmVoicesReleasedByAllNotesOffAreStealCandidates) {
  Send(NoteOn(9, 38, 100));  // percussive
  Send(NoteOn(9, 36, 100));
  Frames(10);
  Send(Cc(9, 123, 0));
  // Unlike a note-off, controller 123 also releases the percussive voice, and both voices enter
  // the released list in note-on order.
  EXPECT_EQ(test::Keys(synth->releasedVoices), (std::vector<uint32_t>{38, 36}));
}

TEST_F(ChannelTest, NoteOnWithVelocityZeroIsANoteOff) {
  // A second engine with the same bank gets the same messages and frame count, so the two differ
  // only in how key 60 is ended and their output can be compared exactly.
  auto other = test::SynthFromText(16, test::kBankText);
  ASSERT_NE(other, nullptr);
  for (FmSynth* s : {synth.get(), other.get()}) {
    s->ShortMessage(Program(0, 6));
    s->ShortMessage(NoteOn(0, 60, 100));
    s->ShortMessage(NoteOn(0, 64, 100));
  }
  auto a = test::Render(*synth, 100);
  auto b = test::Render(*other, 100);
  synth->ShortMessage(NoteOff(0, 60, 64));
  other->ShortMessage(NoteOn(0, 60, 0));
  FmVoice* va = Find(0, 60);
  // Key 60 was struck first, so it is at the front of the channel's list.
  FmVoice* vb = other->Channel(0).voices.Front();
  EXPECT_EQ(std::tie(va->released, va->noteOffReceived), std::tie(vb->released, vb->noteOffReceived));
  EXPECT_TRUE(vb->released);
  // Tone 6 releases in 5 ms, about 221 samples, so 2000 frames cover the whole release and only
  // key 64 is left afterwards.
  auto a2 = test::Render(*synth, 2000);
  auto b2 = test::Render(*other, 2000);
  for (size_t n = 0; n < a2.size(); ++n) {
    ASSERT_EQ(a2[n].left, b2[n].left) << "frame " << n;
    ASSERT_EQ(a2[n].right, b2[n].right) << "frame " << n;
  }
  EXPECT_EQ(test::Keys(synth->activeVoices), std::vector<uint32_t>{64});
  EXPECT_EQ(test::Keys(other->activeVoices), std::vector<uint32_t>{64});
}

TEST_F(ChannelTest, AllSoundOffRemovesTheChannelsVoicesAtOnce) {
  Send(NoteOn(0, 60, 100));
  Send(NoteOn(0, 61, 100));
  Send(NoteOn(1, 62, 100));
  Frames(50);
  Send(Cc(0, 120, 0));
  EXPECT_TRUE(Ch(0).voices.Empty());
  // The voices leave the engine's active list without a frame being rendered, and the voice on
  // channel 1 stays.
  EXPECT_EQ(test::Keys(synth->activeVoices), std::vector<uint32_t>{62});
  Send(Cc(1, 7, 0));  // silence the other channel too
  Frames(1);
  StereoSum s = synth->RenderFrame();
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.right, 0);
}

TEST_F(ChannelTest, AllNotesOffReleasesPercussiveAndPedalHeldVoices) {
  Send(Program(0, 1));
  Send(NoteOn(0, 60, 100));
  Send(Program(0, 0));
  Send(Cc(0, 64, 127));
  Send(NoteOn(0, 61, 100));
  Send(NoteOn(0, 62, 100));
  Send(NoteOn(1, 63, 100));
  // Three frames are far fewer than the 50 the percussive voice lives, so key 60 is still in the
  // list when controller 123 arrives.
  Frames(3);
  Send(NoteOff(0, 61));
  ASSERT_TRUE(Find(0, 61)->heldByPedal);
  Send(Cc(0, 123, 0));
  EXPECT_TRUE(Find(0, 60)->released);
  EXPECT_TRUE(Find(0, 61)->released);
  EXPECT_TRUE(Find(0, 62)->released);
  EXPECT_FALSE(Find(1, 63)->released);
  EXPECT_TRUE(Ch(0).damper);  // the pedal itself stays down
}

TEST_F(ChannelTest, ResetAllRestoresEveryChannelAndRemovesEveryVoice) {
  // Swaps the roles of channels 0 and 9, so that the loop below can tell a restored rhythm flag
  // from one that never changed.
  synth->SystemCommand(test::DrumChannelCommand(0, 1));
  synth->SystemCommand(test::DrumChannelCommand(9, 0));
  Send(Program(3, 5));
  SendCcs(3, {{7, 10}, {10, 0}, {71, 127}, {101, 0}, {100, 0}, {6, 12}});
  Send(NoteOn(0, 36, 100));
  Send(NoteOn(3, 60, 100));
  Send(NoteOn(9, 60, 100));
  Frames(20);
  synth->SystemCommand(test::ResetAllCommand());
  EXPECT_TRUE(synth->activeVoices.Empty());
  EXPECT_TRUE(synth->releasedVoices.Empty());
  // A full pool means that each voice slot has been given back, not merely taken off the lists.
  EXPECT_TRUE(synth->VoicePool().Full());
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("channel " + std::to_string(i));
    EXPECT_TRUE(Ch(i).voices.Empty());
    EXPECT_EQ(Ch(i).rhythm, i == 9);
    EXPECT_EQ(Ch(i).program, 0);
    ASSERT_NE(Ch(i).tone, nullptr);
    EXPECT_EQ(Ch(i).tone->number, 0);
    EXPECT_EQ(Ch(i).volume, 100);
    EXPECT_EQ(Ch(i).pan, 64);
    EXPECT_EQ(Ch(i).bendRange, 2);
    EXPECT_EQ(Ch(i).filterStage, FilterStage::Bypass);
  }
  // The parameter selection is never reset.
  Send(Cc(3, 6, 9));
  // Registered parameter 0/0 was selected on channel 3 before the reset, so a bare data entry
  // still sets the bend range.
  EXPECT_EQ(Ch(3).bendRange, 9);
}

TEST_F(ChannelTest, SetDrumChannelSwitchesTheNextNotes) {
  Send(Program(0, 3));  // drum set 3 is looked up for channel 0 as well
  Send(NoteOn(0, 50, 100));  // melodic: tone 3 never sounds
  EXPECT_TRUE(Ch(0).voices.Empty());
  Send(Program(0, 2));
  Send(NoteOn(0, 50, 100));
  FmVoice* melodic = Find(0, 50);
  ASSERT_NE(melodic, nullptr);
  // The held note needed a tone that sounds, hence program 2. Going back to 3 selects drum set 3
  // again before the channel becomes a rhythm channel.
  Send(Program(0, 3));

  synth->SystemCommand(test::DrumChannelCommand(0, 1));
  EXPECT_TRUE(Ch(0).rhythm);
  EXPECT_FALSE(melodic->released);  // sounding voices are not touched
  EXPECT_EQ(Find(0, 50), melodic);
  Send(NoteOn(0, 36, 100));
  ASSERT_NE(Find(0, 36), nullptr);
  // The command only changes how notes are read; the drum set was already chosen by the program
  // change, so no new one is needed.
  EXPECT_EQ(Find(0, 36)->operatorCount, 3u);  // drum set 3, key 36: tone 5

  synth->SystemCommand(test::DrumChannelCommand(9, 0));
  EXPECT_FALSE(Ch(9).rhythm);
  Send(NoteOn(9, 36, 100));
  ASSERT_NE(Find(9, 36), nullptr);
  // On a melodic channel key 36 is pitched as itself, with index 256 * (36 + 64 - 6) + 4 * 64 =
  // 24320; drum set 0 would have played it as key 48.
  EXPECT_EQ(Find(9, 36)->op[0].increment, test::RefIncrement(test::RefPitchIndex(36, 64, 64, 0), 1 << 20));

  synth->SystemCommand(test::ResetAllCommand());
  EXPECT_FALSE(Ch(0).rhythm);
  EXPECT_TRUE(Ch(9).rhythm);
}

TEST_F(ChannelTest, SetDrumChannelOutsideTheSixteenChannelsIsIgnored) {
  std::vector<decltype(Fields(Ch(0)))> before;
  for (int i = 0; i < 16; ++i) before.push_back(Fields(Ch(i)));
  for (int channel : {16, 17, 100, 128, 255}) {
    synth->SystemCommand(test::DrumChannelCommand(static_cast<uint8_t>(channel), 1));
    synth->SystemCommand(test::DrumChannelCommand(static_cast<uint8_t>(channel), 0));
  }
  // The bytes after the command number read as channel 0, flag 1, so a number mistaken for the
  // drum channel command would turn on channel 0's rhythm flag and fail the comparison below.
  for (int command : {0, 3, 4, 127, 255}) synth->SystemCommand({static_cast<uint8_t>(command), 0, 1, 0});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Fields(Ch(i)), before[i]) << "channel " << i;
}

TEST_F(ChannelTest, DrumPanBeyond127PlaysLike127) {
  auto other = test::SynthFromText(16, test::kBankText);
  ASSERT_NE(other, nullptr);
  // Keys 51 and 52 share tone and pitch and differ only in their pan, so equal samples mean equal
  // panning. The channel pan is moved off its default of 64 so that it takes part as well.
  for (FmSynth* s : {synth.get(), other.get()}) s->ShortMessage(Cc(9, 10, 20));
  synth->ShortMessage(NoteOn(9, 51, 100));  // pan 200
  other->ShortMessage(NoteOn(9, 52, 100));  // pan 127
  bool sounded = false;
  for (int n = 0; n < 2000; ++n) {
    StereoSum a = synth->RenderFrame();
    StereoSum b = other->RenderFrame();
    ASSERT_EQ(a.left, b.left) << "frame " << n;
    ASSERT_EQ(a.right, b.right) << "frame " << n;
    sounded |= a.left != 0 || a.right != 0;
  }
  // Two silent engines would also match, so at least one sample must be non-zero.
  EXPECT_TRUE(sounded);
}

}  // namespace
}  // namespace qumbra
