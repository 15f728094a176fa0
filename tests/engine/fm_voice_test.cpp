// Voices: set-up at note-on, the stealing order, re-strikes and the pedal,
// percussive tones, the end of a voice, the LFO and the output smoothing.
#include "engine/fm_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fm_channel.h"
#include "engine/fm_synth.h"
#include "engine/fm_tables.h"
#include "engine_test_support.h"

namespace qumbra {
namespace {

using test::Cc;
using test::kFull;
using test::NoteOff;
using test::NoteOn;
using test::Ref;

// A tone of `on` operators, all carriers named by con, each with the
// sustained envelope; no LFO depth.
FmTone SustainedTone(uint8_t on = 1, uint8_t con = 1) {
  FmTone t;
  t.on = on;
  t.con = con;
  // A coefficient of 16 closes the whole gap to the target on each sample (gap * 16 >> 4), so the
  // output is unsmoothed unless a test sets another lpf.
  t.lpf = 16.0;
  t.perc = 0;
  t.lfo = ToneLfo{0, 0, 0, 0, 0, 0};
  for (ToneOperator& op : t.op) {
    static_cast<OperatorParams&>(op) = test::SustainedParams();
    op.con = 0;
  }
  return t;
}

// Ends by itself after test::SustainLifetime(st) samples.
FmTone DecayingTone(int32_t st, bool perc) {
  FmTone t = SustainedTone();
  t.op[0].st = st;
  t.perc = perc ? 1 : 0;
  return t;
}

// Fixture with an engine of eight voices, so that a ninth note must steal. Tests hand their own
// tones to a channel with Use, or straight to Start.
class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = test::SynthFromText(8, "qumbratone 0.7\n");
    ASSERT_NE(synth, nullptr);
  }

  FmChannel& Ch(int i) { return synth->Channel(i); }
  // The channel holds the tone's address, so the tone must stay alive and in place for as long as
  // notes may start from it.
  void Use(const FmTone& t, int ch = 0) { Ch(ch).tone = &t; }
  void Send(uint32_t m) { synth->ShortMessage(m); }

  // Counts matches in note-on order: nth 0 is the oldest voice on the key, 1 the next strike. nth
  // drops on a key match alone, because && stops early on other keys. Null when there are too few
  // matches.
  FmVoice* Find(int ch, uint32_t key, int nth = 0) {
    for (FmVoice* v : test::Voices(Ch(ch).voices)) {
      if (v->key == key && nth-- == 0) return v;
    }
    return nullptr;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) synth->RenderFrame();
  }

  // Being on the released list and having the released flag set are two things: a percussive voice
  // after its note-off can be on the list with the flag still false.
  bool OnReleased(const FmVoice* v) { return IntrusiveList<FmVoice, ReleasedVoicesTag>::Contains(v); }

  // Renders until no voice is left; the number of frames it took.
  int FramesUntilSilent(int limit) {
    for (int n = 1; n <= limit; ++n) {
      synth->RenderFrame();
      if (synth->activeVoices.Empty()) return n;
    }
    return -1;
  }

  std::unique_ptr<FmSynth> synth;
};

TEST_F(VoiceTest, StartSetsUpTheNote) {
  FmTone tone = SustainedTone(3, 0b101);
  tone.op[1].mul = 2 << 20;
  tone.op[2].det = 1 << 29;
  tone.lpf = 8.75;
  FmVoice* v = synth->AllocateVoice();
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE((IntrusiveList<FmVoice, ActiveVoicesTag>::Contains(v)));
  EXPECT_FALSE((IntrusiveList<FmVoice, ReleasedVoicesTag>::Contains(v)));
  EXPECT_FALSE((IntrusiveList<FmVoice, ChannelVoicesTag>::Contains(v)));

  ASSERT_TRUE(v->Start(&Ch(3), 60, 72, 100, 40, &tone));
  EXPECT_EQ(v->key, 60u);
  EXPECT_EQ(v->channelIndex, 3u);
  EXPECT_EQ(v->channel, &Ch(3));
  EXPECT_EQ(v->pan, 40);
  EXPECT_EQ(v->velocityFactor, 156);  // 100 * 100 >> 6
  EXPECT_EQ(v->operatorCount, 3u);
  EXPECT_EQ(v->carrierCount, 2u);
  EXPECT_EQ(v->finishedCarriers, 0u);
  EXPECT_EQ(v->lowPass, 8);
  EXPECT_FALSE(v->released || v->heldByPedal || v->percussive || v->noteOffReceived || v->skipNextNoteOff);
  // Carrier outputs are packed: slots 0 and 2 fill entries 0 and 1, with no gap for slot 1.
  EXPECT_EQ(v->carrierOutputs[0], &v->op[0].output);
  EXPECT_EQ(v->carrierOutputs[1], &v->op[2].output);
  EXPECT_EQ(test::Voices(synth->activeVoices), std::vector<FmVoice*>{v});
  EXPECT_EQ(test::Voices(Ch(3).voices), std::vector<FmVoice*>{v});
  EXPECT_TRUE(synth->releasedVoices.Empty());
  // The pitch comes from the pitch key, not the key.
  EXPECT_EQ(v->op[0].increment, test::RefIncrement(test::RefPitchIndex(72, 64, 64, 0), 1 << 20));
  EXPECT_EQ(v->op[1].increment, test::RefIncrement(test::RefPitchIndex(72, 64, 64, 0), 2 << 20));
  EXPECT_EQ(v->op[2].increment, test::RefIncrement(test::RefPitchIndex(72, 64, 64, 1 << 29), 1 << 20));
  EXPECT_TRUE(v->op[0].carrier);
  EXPECT_FALSE(v->op[1].carrier);
  EXPECT_TRUE(v->op[2].carrier);
}

TEST_F(VoiceTest, VelocityFactorAndSmoothingCoefficient) {
  struct Case {
    uint8_t velocity;
    int32_t factor;
  };
  // The factor is the velocity squared, shifted right by 6: 127 * 127 = 16129 gives 252, 8 * 8 =
  // 64 gives 1, and 7 * 7 = 49 gives 0, so velocities 1 to 7 have a factor of zero.
  const Case velocities[] = {{127, 252}, {100, 156}, {64, 64}, {8, 1}, {7, 0}, {1, 0}};
  FmTone tone = SustainedTone();
  for (const Case& c : velocities) {
    FmVoice* v = synth->AllocateVoice();
    ASSERT_TRUE(v->Start(&Ch(0), 60, 60, c.velocity, 64, &tone));
    EXPECT_EQ(v->velocityFactor, c.factor) << "velocity " << int{c.velocity};
    // Eleven voices are started in this test from a pool of eight, so each has to go back before
    // the next is taken.
    v->Remove();
  }
  struct Lpf {
    double lpf;
    int32_t coefficient;
  };
  const Lpf lpfs[] = {{16.0, 16}, {8.0, 8}, {15.99, 15}, {0.5, 0}, {0.0, 0}};
  for (const Lpf& c : lpfs) {
    tone.lpf = c.lpf;
    FmVoice* v = synth->AllocateVoice();
    ASSERT_TRUE(v->Start(&Ch(0), 60, 60, 100, 64, &tone));
    EXPECT_EQ(v->lowPass, c.coefficient) << "lpf " << c.lpf;
    v->Remove();
  }
  EXPECT_TRUE(synth->VoicePool().Full());
}

// Two ways to be refused: no running operators, or a con of 0. Each is tried through a note-on and
// then through Start itself. A con naming just slots past the operator count is another matter:
// such a voice starts and ends on its first sample.
TEST_F(VoiceTest, RefusedToneLeavesPoolAndListsAsTheyWere) {
  FmTone noOperators = SustainedTone(0, 1);
  FmTone noCarrier = SustainedTone(1, 0);
  for (const FmTone* tone : {&noOperators, &noCarrier}) {
    Use(*tone);
    Send(NoteOn(0, 60, 100));
    EXPECT_TRUE(synth->activeVoices.Empty());
    EXPECT_TRUE(Ch(0).voices.Empty());
    EXPECT_TRUE(synth->VoicePool().Full());

    FmVoice* v = synth->AllocateVoice();
    EXPECT_FALSE(v->Start(&Ch(0), 60, 60, 100, 64, tone));
    EXPECT_TRUE(synth->activeVoices.Empty());
    // After a failed Start the voice still belongs to the caller, who must give it back or the
    // pool loses a slot.
    synth->FreeVoice(v);
    EXPECT_TRUE(synth->VoicePool().Full());
  }
}

TEST_F(VoiceTest, RefusedToneKeepsTheVoiceStolenForIt) {
  FmTone held = SustainedTone();
  FmTone refused = SustainedTone(1, 0);
  Use(held, 1);
  Use(refused, 0);
  for (int k = 0; k < 8; ++k) Send(NoteOn(1, 60 + k, 100));
  ASSERT_TRUE(synth->VoicePool().Empty());
  // The ninth note steals key 60, the oldest, although its own tone is then refused. The theft is
  // not undone: 61 to 67 go on and the freed slot returns to the pool.
  Send(NoteOn(0, 50, 100));
  EXPECT_EQ(test::Keys(synth->activeVoices), (std::vector<uint32_t>{61, 62, 63, 64, 65, 66, 67}));
  EXPECT_FALSE(synth->VoicePool().Empty());
  EXPECT_TRUE(Ch(0).voices.Empty());
}

// One stealing scenario on an engine filled with keys 60 to 67. In ReleasedThenOldest, 66 and 62
// are released in that order, so 70 takes the voice of 66, 71 that of 62, and 72 finds no released
// voice and takes 60, the oldest.
struct StealCase {
  const char* name;
  std::vector<int> noteOffs;  // keys released (in this order) before the new notes
  std::vector<int> newKeys;   // note-ons after the first eight (keys 60..67)
  std::vector<uint32_t> remaining;  // keys on activeVoices afterwards, in note-on order
};

class StealTest : public VoiceTest, public ::testing::WithParamInterface<StealCase> {};

TEST_P(StealTest, NinthNoteTakesAVoice) {
  const StealCase& c = GetParam();
  FmTone tone = SustainedTone();  // rt1 0: released voices keep sounding
  Use(tone);
  for (int k = 60; k < 68; ++k) Send(NoteOn(0, k, 100));
  for (int n = 0; n < 10; ++n) synth->RenderFrame();  // past the attack: releases now hold
  for (int k : c.noteOffs) Send(NoteOff(0, k));
  synth->RenderFrame();
  for (int key : c.newKeys) Send(NoteOn(0, key, 100));
  EXPECT_EQ(test::Keys(synth->activeVoices), c.remaining);
  EXPECT_EQ(test::Keys(Ch(0).voices), c.remaining);
  EXPECT_TRUE(synth->VoicePool().Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StealTest,
    ::testing::Values(
        StealCase{"OldestWhenNoneReleased", {}, {70}, {61, 62, 63, 64, 65, 66, 67, 70}},
        StealCase{"OldestTwice", {}, {70, 71}, {62, 63, 64, 65, 66, 67, 70, 71}},
        StealCase{"ReleasedBeforeOlder", {65}, {70}, {60, 61, 62, 63, 64, 66, 67, 70}},
        StealCase{"ReleasedInReleaseOrder", {66, 62}, {70}, {60, 61, 62, 63, 64, 65, 67, 70}},
        StealCase{"ReleasedThenOldest", {66, 62}, {70, 71, 72}, {61, 63, 64, 65, 67, 70, 71, 72}}),
    test::CaseName());

TEST_F(VoiceTest, StolenVoiceStopsAtOnceAndItsSlotIsReused) {
  FmTone tone = SustainedTone();
  Use(tone);
  for (int k = 60; k < 68; ++k) Send(NoteOn(0, k, 100));
  for (int n = 0; n < 10; ++n) synth->RenderFrame();
  Send(NoteOff(0, 63));
  for (int n = 0; n < 10; ++n) synth->RenderFrame();
  // Fetched before the theft: the pointer names a slot, which the new note takes over, so after
  // that it no longer stands for key 63.
  FmVoice* victim = Find(0, 63);
  ASSERT_NE(victim, nullptr);
  Send(NoteOn(0, 70, 100));
  FmVoice* fresh = Find(0, 70);
  EXPECT_EQ(fresh, victim);  // the take after the removal gets the slot just freed
  EXPECT_EQ(Find(0, 63), nullptr);
  EXPECT_TRUE(synth->releasedVoices.Empty());
  EXPECT_FALSE(fresh->released);
  EXPECT_EQ(fresh->op[0].level, 0);  // a fresh note, not the released one
  EXPECT_EQ(fresh->op[0].state, EnvelopeState::Hold);
}

TEST_F(VoiceTest, ReleasedPercussiveVoiceIsStolenFirst) {
  FmTone held = SustainedTone();
  FmTone perc = DecayingTone(1000, true);  // long enough to outlive the test
  Use(perc, 0);
  Use(held, 1);
  Send(NoteOn(0, 40, 100));
  for (int k = 60; k < 67; ++k) Send(NoteOn(1, k, 100));
  Send(NoteOff(0, 40));  // percussive: keeps sounding but is released-listed
  FmVoice* p = Find(0, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->released);
  EXPECT_TRUE(OnReleased(p));
  Send(NoteOn(1, 70, 100));
  EXPECT_EQ(Find(0, 40), nullptr);
  EXPECT_EQ(test::Keys(Ch(1).voices), (std::vector<uint32_t>{60, 61, 62, 63, 64, 65, 66, 70}));
}

TEST_F(VoiceTest, ReStrikeReleasesTheOlderNoteAndSkipsItsNoteOff) {
  FmTone tone = SustainedTone();
  Use(tone);
  Send(NoteOn(0, 60, 100));
  FmVoice* first = Find(0, 60);
  // Struck again before its note-off: the first voice is keyed off at once, and the new voice is
  // marked to ignore one note-off, the one still due for the first strike. Without that mark the
  // late note-off would cut the new note.
  Send(NoteOn(0, 60, 90));
  FmVoice* second = Find(0, 60, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->released);
  EXPECT_TRUE(OnReleased(first));
  EXPECT_FALSE(second->released);
  EXPECT_TRUE(second->skipNextNoteOff);

  Send(NoteOff(0, 60));  // belongs to the first note
  EXPECT_FALSE(second->released);
  EXPECT_FALSE(second->skipNextNoteOff);
  EXPECT_FALSE(OnReleased(second));

  Send(NoteOff(0, 60));
  EXPECT_TRUE(second->released);
  EXPECT_TRUE(OnReleased(second));
  EXPECT_EQ(test::Voices(synth->releasedVoices), (std::vector<FmVoice*>{first, second}));
}

TEST_F(VoiceTest, ReStrikeWalkStopsAtTheFirstHeldVoice) {
  FmTone tone = SustainedTone();
  Use(tone);
  for (int n = 0; n < 3; ++n) Send(NoteOn(0, 60, 100));
  std::vector<FmVoice*> v = test::Voices(Ch(0).voices);
  ASSERT_EQ(v.size(), 3u);
  // The third strike finds the first voice (still without a note-off) and
  // stops there: the second is left as it was.
  EXPECT_TRUE(v[0]->released);
  EXPECT_FALSE(v[1]->released);
  EXPECT_TRUE(v[1]->skipNextNoteOff);
  EXPECT_TRUE(v[2]->skipNextNoteOff);
}

TEST_F(VoiceTest, SkippedNoteOffIsNotHeldByThePedal) {
  FmTone tone = SustainedTone();
  Use(tone);
  Send(NoteOn(0, 60, 100));
  Frames(10);
  Send(NoteOn(0, 60, 100));  // re-strike: the next note-off belongs to the first note
  FmVoice* second = Find(0, 60, 1);
  Send(Cc(0, 64, 127));
  // The skip mark uses up this note-off, which is dropped and not stored as pedal-held. Otherwise
  // raising the pedal would release a key that is still down.
  Send(NoteOff(0, 60));
  EXPECT_FALSE(second->heldByPedal);
  EXPECT_FALSE(second->skipNextNoteOff);
  Send(Cc(0, 64, 0));
  // A raised damper acts when the voice renders its next sample, so the check below means
  // something only after a frame has passed.
  Frames(10);
  EXPECT_FALSE(second->released);
}

TEST_F(VoiceTest, PedalHoldsANoteOffUntilTheDamperRises) {
  FmTone tone = SustainedTone();
  Use(tone);
  Send(Cc(0, 64, 127));
  Send(NoteOn(0, 60, 100));
  FmVoice* first = Find(0, 60);
  Send(NoteOff(0, 60));
  // With the pedal down the note-off is recorded, but the voice stays off the released list, so
  // stealing does not treat it as released.
  EXPECT_TRUE(first->noteOffReceived);
  EXPECT_TRUE(first->heldByPedal);
  EXPECT_FALSE(first->released);
  EXPECT_FALSE(OnReleased(first));

  // Re-strike of a held key: the held voice has had its note-off, so it stays.
  Send(NoteOn(0, 60, 100));
  FmVoice* second = Find(0, 60, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->released);
  EXPECT_FALSE(second->skipNextNoteOff);
  for (int n = 0; n < 5; ++n) synth->RenderFrame();
  EXPECT_FALSE(first->released);

  Send(Cc(0, 64, 63));  // below 64: up; takes effect on the voice's next sample
  EXPECT_FALSE(first->released);
  synth->RenderFrame();
  EXPECT_TRUE(first->released);
  EXPECT_TRUE(OnReleased(first));
  EXPECT_FALSE(second->released);

  Send(NoteOff(0, 60));
  EXPECT_TRUE(second->released);
}

TEST_F(VoiceTest, PedalHeldPercussiveVoiceIsCutByReStrikeAndByDamperUp) {
  FmTone perc = DecayingTone(100, true);
  Use(perc);
  // 64 is the lowest value that counts as pedal down; 63 counts as up.
  Send(Cc(0, 64, 64));
  Send(NoteOn(0, 60, 100));
  Send(NoteOff(0, 60));
  FmVoice* first = Find(0, 60);
  ASSERT_TRUE(first->heldByPedal);
  Send(NoteOn(0, 60, 100));  // percussive with its note-off: keyed off by the re-strike
  EXPECT_TRUE(first->released);

  Send(NoteOn(0, 61, 100));
  Send(NoteOff(0, 61));
  FmVoice* other = Find(0, 61);
  ASSERT_TRUE(other->heldByPedal);
  Send(Cc(0, 64, 0));
  synth->RenderFrame();
  EXPECT_TRUE(other->released);  // pedal release keys off percussive voices too
}

TEST_F(VoiceTest, PercussiveNoteOffOnAMelodicChannelDoesNotShortenIt) {
  const int32_t st = test::RateForSeconds(0.001);
  FmTone perc = DecayingTone(st, true);
  Use(perc);
  Send(NoteOn(0, 60, 100));
  // The note-off comes before any frame is rendered, so the frame count below equals the full
  // lifetime only if the note-off took nothing from it.
  Send(NoteOff(0, 60));
  FmVoice* v = Find(0, 60);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->noteOffReceived);
  EXPECT_FALSE(v->released);
  EXPECT_TRUE(OnReleased(v));
  EXPECT_EQ(v->op[0].state, EnvelopeState::Hold);
  EXPECT_EQ(FramesUntilSilent(100000), test::SustainLifetime(st));
  EXPECT_TRUE(synth->VoicePool().Full());
}

TEST_F(VoiceTest, VoiceEndsOnTheSampleItsLastCarrierEnds) {
  struct Case {
    int32_t st0, st1;
  };
  // A larger st ends sooner, so the cases are: operator 1 ends first, operator 0 ends first, both
  // end on the same sample.
  const Case cases[] = {{kFull / 100, kFull / 20}, {kFull / 20, kFull / 100}, {kFull / 50, kFull / 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE("st " + std::to_string(c.st0) + ", " + std::to_string(c.st1));
    FmTone tone = SustainedTone(2, 3);
    tone.op[0].st = c.st0;
    tone.op[1].st = c.st1;
    Use(tone);
    Send(NoteOn(0, 60, 100));
    FmVoice* v = Find(0, 60);
    const int first = std::min(test::SustainLifetime(c.st0), test::SustainLifetime(c.st1));
    const int last = std::max(test::SustainLifetime(c.st0), test::SustainLifetime(c.st1));
    for (int n = 1; n < last; ++n) {
      synth->RenderFrame();
      ASSERT_FALSE(synth->activeVoices.Empty()) << "frame " << n;
      // One finished carrier does not end a voice that has two. When both lifetimes are equal,
      // first is last, so the loop expects 0 throughout and the two finish together on the frame
      // after it.
      ASSERT_EQ(v->finishedCarriers, n >= first ? 1u : 0u) << "frame " << n;
    }
    synth->RenderFrame();
    EXPECT_TRUE(synth->activeVoices.Empty());
    EXPECT_TRUE(Ch(0).voices.Empty());
    EXPECT_TRUE(synth->VoicePool().Full());
  }
}

TEST_F(VoiceTest, EndlessCarriersNeverEndByThemselves) {
  FmTone tone = SustainedTone();  // st 0 and rt1 0
  Use(tone);
  Send(NoteOn(0, 60, 100));
  Send(NoteOn(0, 62, 100));
  for (int n = 0; n < 10; ++n) synth->RenderFrame();
  Send(NoteOff(0, 62));
  for (int n = 0; n < 20000; ++n) synth->RenderFrame();
  synth->SyncVoices();
  ASSERT_NE(Find(0, 60), nullptr);
  ASSERT_NE(Find(0, 62), nullptr);
  EXPECT_EQ(Find(0, 60)->op[0].state, EnvelopeState::Sustain);
  // Release1 with rt1 0 falls by nothing per sample, so a released voice keeps its full level and
  // its slot. The stealing tests rely on this: their released voices are still there to be taken.
  EXPECT_EQ(Find(0, 62)->op[0].state, EnvelopeState::Release1);
  EXPECT_EQ(Find(0, 62)->op[0].level, kFull);
}

TEST_F(VoiceTest, LowPassZeroIsSilentButHoldsItsSlot) {
  const int32_t st = kFull / 300;
  FmTone tone = DecayingTone(st, false);
  // A coefficient of 0 moves the output by (gap * 0) >> 4, which is nothing, so it stays at 0. The
  // envelope still runs and ends the voice on frame `life`.
  tone.lpf = 0.0;
  Use(tone);
  Send(NoteOn(0, 69, 127));
  FmVoice* v = Find(0, 69);
  const int life = test::SustainLifetime(st);
  for (int n = 1; n < life; ++n) {
    StereoSum s = synth->RenderFrame();
    ASSERT_EQ(s.left, 0) << "frame " << n;
    ASSERT_EQ(s.right, 0) << "frame " << n;
    ASSERT_EQ(v->output, 0) << "frame " << n;
    ASSERT_FALSE(synth->activeVoices.Empty()) << "frame " << n;
  }
  synth->RenderFrame();
  EXPECT_TRUE(synth->activeVoices.Empty());
}

TEST_F(VoiceTest, KeyOffReleasesEveryOperatorOnce) {
  FmTone tone = SustainedTone(3, 1);
  tone.op[1].rt1 = 5;
  Use(tone);
  Send(NoteOn(0, 60, 100));
  for (int n = 0; n < 10; ++n) synth->RenderFrame();
  FmVoice* v = Find(0, 60);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(v->op[k].state, EnvelopeState::Sustain);
  v->KeyOff();
  EXPECT_TRUE(v->released);
  EXPECT_TRUE(OnReleased(v));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v->op[k].state, EnvelopeState::Release1) << "operator " << k;
  EXPECT_EQ(v->op[3].state, EnvelopeState::Hold);  // not running: untouched
  synth->RenderFrame();
  synth->SyncVoices();
  // The release falls by rt1, 5 per sample. The second KeyOff must neither restart nor hasten it,
  // so one more frame gives exactly 5 less.
  const int32_t level = v->op[1].level;
  v->KeyOff();  // a second time: nothing
  synth->RenderFrame();
  synth->SyncVoices();
  EXPECT_EQ(v->op[1].level, level - 5);
  EXPECT_EQ(test::Voices(synth->releasedVoices), std::vector<FmVoice*>{v});
}

TEST_F(VoiceTest, OutputIsTheScaledAndSmoothedCarrierSum) {
  for (double lpf : {16.0, 5.0, 1.0}) {
    SCOPED_TRACE("lpf " + std::to_string(lpf));
    FmTone tone = SustainedTone(2, 3);
    tone.op[1].mul = 3 << 19;  // 1.5
    tone.lpf = lpf;
    Use(tone);
    Send(NoteOn(0, 57, 100));
    FmVoice* v = Find(0, 57);
    const int32_t vf = 156;
    const int32_t lp = static_cast<int32_t>(lpf);
    int32_t expected = 0;
    for (int n = 1; n <= 2000; ++n) {
      synth->RenderFrame();
      synth->SyncVoices();
      const int32_t c = v->op[0].output + v->op[1].output;
      // A carrier sum of 1048576 gives 4096 after >> 8, then 156 * 4096 >> 9 = 1248, and 1248 *
      // 32768 >> 6 = 638976. Keep the shifts in this order, since the right shifts drop low bits.
      const int32_t target = (((vf * (c >> 8)) >> 9) * 32768) >> 6;  // no tremolo: A = 32768
      // Moves lp sixteenths of the gap, rounded down: with lp 5 a gap of 100 adds 31 and one of
      // -100 takes off 32. With lp 1 a positive gap below 16 adds 0, so a rising output can stop
      // short of its target.
      expected += ((target - expected) * lp) >> 4;
      ASSERT_EQ(v->output, expected) << "frame " << n;
    }
    // Silences the channel before the next round, or Find would return this round's voice, the
    // older one on key 57.
    Send(Cc(0, 120, 0));
  }
}

struct LfoCase {
  const char* name;
  ToneLfo lfo;
  int wheel;
  int bendRange, bend;
};

class LfoTest : public VoiceTest, public ::testing::WithParamInterface<LfoCase> {};

TEST_P(LfoTest, PitchFactorFollowsTheLfoAndTheBend) {
  const LfoCase& c = GetParam();
  FmTone tone = SustainedTone();
  tone.lfo = c.lfo;
  Use(tone);
  // Controllers 101 and 100 select the bend range parameter and controller 6 then sets it, so the
  // data entry has to come last.
  Send(Cc(0, 101, 0));
  Send(Cc(0, 100, 0));
  Send(Cc(0, 6, c.bendRange));
  Send(test::Bend(0, c.bend));
  Send(Cc(0, 1, c.wheel));
  Send(NoteOn(0, 60, 100));
  FmVoice* v = Find(0, 60);
  ASSERT_NE(v, nullptr);

  uint32_t phase = 0;
  int32_t counter = 0, fade = 0;
  LfoState state = LfoState::Delay;
  const int32_t ceiling = c.lfo.dpt >> 6;
  // With a range of 12, a full bend down gives 12 * -8192 >> 5 = -3072, so a semitone is 256
  // units.
  const int32_t bendOffset = (c.bendRange * c.bend) >> 5;
  for (int n = 1; n <= 20000; ++n) {
    synth->RenderFrame();
    synth->SyncVoices();
    // Runs during the delay too and wraps at 32 bits; the top 12 bits index the sine table. It
    // advances before it is read, so frame 1 already uses one step of spd.
    phase += static_cast<uint32_t>(c.lfo.spd);
    if (state == LfoState::Delay) {
      // A dly of 300 leaves Delay on frame 301, and the first fade step follows on frame 302. With
      // dly 0 those are frames 1 and 2.
      if (++counter > c.lfo.dly) state = LfoState::Fade;
    } else if (state == LfoState::Fade) {
      fade += c.lfo.fade;
      // Strictly greater: a fade that lands on the ceiling stays in Fade until a further step
      // passes it and is cut back.
      if (fade > ceiling) {
        fade = ceiling;
        state = LfoState::Steady;
      }
    }
    // The wheel adds its depth beside the fade, so it gives vibrato even during the delay: 127
    // adds 32512.
    const int32_t d = (fade >> 9) + (c.wheel << 8);
    const int32_t s = Ref().sine[phase >> 20] >> 15;
    const int32_t vibrato = ((((c.lfo.pmd >> 15) * d) >> 15) * s) >> 22;
    ASSERT_EQ(v->pitchFactor, test::RefPitchFactor(vibrato + bendOffset)) << "frame " << n;
    ASSERT_EQ(v->lfoState, state) << "frame " << n;
    ASSERT_EQ(v->lfoFadeLevel, fade) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LfoTest,
    ::testing::Values(
        LfoCase{"NoDepthNoBend", {0, 1902, 486957, 0, 107374182, 429496729}, 0, 2, 0},
        LfoCase{"WheelOnly", {0, 1902, 486957 * 7, 0, 107374182, 429496729}, 127, 2, 0},
        LfoCase{"DelayedFadeIn", {300, 335544, 486957 * 3, kFull, 0, kFull}, 0, 2, 0},
        LfoCase{"FadeLandsExactlyOnTheCeiling", {10, 1 << 20, 486957 * 11, kFull, 0, kFull / 2}, 30, 2, 0},
        LfoCase{"FadeWithWheelAndBend", {50, 1902 * 50, 486957 * 5, kFull / 2, 0, kFull}, 64, 12, 3000},
        LfoCase{"FullBendDown", {0, 1902, 486957, 0, 0, 0}, 0, 12, -8192},
        LfoCase{"ExtremeBendAndVibratoClampHigh", {0, 1 << 24, 486957 * 9, kFull, 0, kFull}, 127, 127, 8191},
        LfoCase{"ExtremeBendAndVibratoClampLow", {0, 1 << 24, 486957 * 9, kFull, 0, kFull}, 127, 127, -8192}),
    test::CaseName());

}  // namespace
}  // namespace qumbra
