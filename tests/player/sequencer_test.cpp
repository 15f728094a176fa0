/*
 * Plays small songs made in memory and compares the messages the sequencer sends, and its
 * position, time, bar and state, with values worked out by hand. With the manual clock a test
 * calls ClockStep itself, and each call stands for 5 ms; at normal speed and the default tempo of
 * 500000 that is division / 100 ticks. Messages gather in a recorder, whose Take returns and
 * empties them, so a Take whose result is dropped clears the way for the next check. Later tests
 * use a timer thread or a second thread to show that Stop ends a step in progress.
 */
#include "player/sequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/periodic_timer.h"
#include "player/midi_monitor.h"
#include "player_test_support.h"

namespace qumbra {
namespace {

using test::B;
using test::Ev;
using test::Long;
using test::Msg;
using test::Sent;
using test::Short;
using test::Smf;

const std::vector<uint8_t> kGmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

// What every stop sends first: hold and sostenuto off on all channels.
std::vector<Sent> PedalsOff() {
  std::vector<Sent> out;
  for (int c = 0; c < 16; ++c) {
    out.push_back(Short(Msg(0xB0 | c, 64, 0)));
    out.push_back(Short(Msg(0xB0 | c, 66, 0)));
  }
  return out;
}

std::vector<Sent> Concat(std::vector<Sent> a, const std::vector<Sent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SequencerTest : public testing::Test {
 protected:
  // Loads, plays and forgets what Play sent.
  void LoadAndPlay(const std::string& file) {
    // A failed ASSERT returns from this helper, not from the test that called it, which runs on.
    ASSERT_TRUE(rig.Load(file));
    rig.sequencer.Play();
    rig.recorder->Take();
  }

  test::PlayerRig rig;
};

// The expected advance is speed x 5 ms x division x 1000 / tempo. For division 96, tempo 600000
// and speed 2 that is 960000 / 600000 = 1.6 ticks.
struct AdvanceCase {
  int division;
  uint32_t tempo;
  float speed;
  double ticksPerStep;
};

class ClockAdvanceTest : public testing::TestWithParam<AdvanceCase> {};

TEST_P(ClockAdvanceTest, EachStepAdvancesSpeedTimesPeriodTimesDivisionTimes1000OverTempo) {
  const AdvanceCase& c = GetParam();
  test::PlayerRig rig;
  // 0x0FFFFFFF is the largest delta time a MIDI file can hold, so the song does not end within the
  // two steps, even at 5000 ticks a step.
  ASSERT_TRUE(rig.Load(Smf(c.division, {test::Tempo(0, c.tempo) + Ev(0x0FFFFFFF, {0x90, 60, 1})})));
  rig.monitor.speed = c.speed;
  rig.sequencer.Play();
  rig.sequencer.ClockStep();  // applies the file's tempo at tick 0; the advance used 500000
  const double first = rig.sequencer.Position();
  rig.sequencer.ClockStep();
  EXPECT_DOUBLE_EQ(rig.sequencer.Position() - first, c.ticksPerStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockAdvanceTest,
                         testing::Values(AdvanceCase{400, 500000, 1.0f, 4.0}, AdvanceCase{480, 500000, 1.0f, 4.8},
                                         AdvanceCase{96, 600000, 2.0f, 1.6}, AdvanceCase{480, 250000, 0.5f, 4.8},
                                         AdvanceCase{1, 1, 1.0f, 5000.0}, AdvanceCase{32767, 0xFFFFFF, 1.0f,
                                                                                       5.0 * 32767 * 1000 / 0xFFFFFF}));

TEST_F(SequencerTest, EventAtTick400PlaysOnThe100thStepAtDivision400) {
  // 4 ticks a step: 99 steps reach 396, the 100th reaches 400. An event is due as soon as the
  // position equals its tick.
  LoadAndPlay(Smf(400, {Ev(400, {0x90, 60, 100})}));
  rig.Steps(99);
  EXPECT_TRUE(rig.recorder->Take().empty());
  EXPECT_DOUBLE_EQ(rig.sequencer.Position(), 396.0);
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0x90, 60, 100))});
  EXPECT_EQ(rig.sequencer.CurrentTimeMs(), 500);
}

TEST_F(SequencerTest, DoubleSpeedHalvesTheStepsButTheTimeShownIsSongTime) {
  LoadAndPlay(Smf(400, {Ev(400, {0x90, 60, 100})}));
  // 8 ticks a step now, so the 50th reaches tick 400. 250 ms have passed, but CurrentTimeMs goes
  // by the tick and the song's tempo: 400 x 1.25 ms = 500.
  rig.monitor.speed = 2.0f;
  rig.Steps(49);
  EXPECT_TRUE(rig.recorder->Take().empty());
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.recorder->Take().size(), 1u);
  EXPECT_EQ(rig.sequencer.CurrentTimeMs(), 500);
}

TEST_F(SequencerTest, EventsAtTickZeroPlayOnTheFirstStepInSongOrder) {
  LoadAndPlay(Smf(96, {Ev(0, {0xC0, 5}) + Ev(0, {0x90, 60, 100}), Ev(0, {0x91, 61, 90})}));
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.recorder->Take(),
            (std::vector<Sent>{Short(Msg(0xC0, 5)), Short(Msg(0x90, 60, 100)), Short(Msg(0x91, 61, 90))}));
}

TEST_F(SequencerTest, TempoChangeTakesEffectOnTheStepThatReachesItAndTheAdvanceAfter) {
  // The default tempo gives 4 ticks a step, 250000 gives 8. The step that lands on tick 8 has made
  // its advance before it reads the change, so the next one is the first of 8 ticks: 4, 8, 16.
  LoadAndPlay(Smf(400, {test::Tempo(8, 250000) + Ev(100, {0x90, 60, 1})}));
  rig.sequencer.ClockStep();
  EXPECT_DOUBLE_EQ(rig.sequencer.Position(), 4.0);
  EXPECT_EQ(rig.sequencer.Tempo(), 500000u);
  rig.sequencer.ClockStep();
  EXPECT_DOUBLE_EQ(rig.sequencer.Position(), 8.0);  // still at the old tempo
  EXPECT_EQ(rig.sequencer.Tempo(), 250000u);
  EXPECT_EQ(rig.sequencer.TempoCursor(), 1u);
  rig.sequencer.ClockStep();
  EXPECT_DOUBLE_EQ(rig.sequencer.Position(), 16.0);
}

TEST_F(SequencerTest, PlaySendsGmSystemOnAndResetsControllersWhenTheSongHasNoReset) {
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(0, {0x90, 60, 100})})));
  rig.monitor.channels[3].volume = 10;
  rig.monitor.gs = true;
  rig.sequencer.Play();
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Long(kGmOn, kSysExGmSystemOn)});
  EXPECT_EQ(rig.monitor.channels[3].volume, 100);
  EXPECT_FALSE(rig.monitor.gs);
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kPlaying);
  EXPECT_TRUE(rig.sequencer.Playing());
}

TEST_F(SequencerTest, SongWithItsOwnResetGetsNoResetFromThePlayer) {
  const std::vector<uint8_t> gsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  // In the file the length 10 follows F0 and counts the bytes after it, F7 included; the message
  // sent has F0 in front, 11 bytes in all.
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(2, {0xF0, 10, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7})})));
  EXPECT_TRUE(rig.song.HasReset());
  rig.monitor.channels[0].volume = 5;
  rig.sequencer.Play();
  EXPECT_TRUE(rig.recorder->Take().empty());
  EXPECT_EQ(rig.monitor.channels[0].volume, 5);
  // Division 96 gives 0.96 ticks a step: two steps stand at 1.92, the third passes tick 2.
  rig.Steps(3);
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Long(gsReset, kSysExGsReset)});
  EXPECT_TRUE(rig.monitor.gs);
  EXPECT_EQ(rig.monitor.channels[0].volume, 100);
}

TEST_F(SequencerTest, PlayWithoutASongDoesNothing) {
  rig.sequencer.Play();
  EXPECT_TRUE(rig.recorder->Take().empty());
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kNoSong);
  EXPECT_FALSE(rig.sequencer.Playing());
}

TEST_F(SequencerTest, SongEndTurnsPedalsAndSoundingNotesOffAndStaysStopped) {
  // Division 400: the held note at 0 ends the song at tick 800 (one second).
  LoadAndPlay(Smf(400, {Ev(0, {0x90, 60, 100}) + Ev(0, {0x99, 36, 90})}));
  // The transposition moves key 60 to 61 but leaves channel 9 alone, whose keys stand for drums.
  // The note off has to carry the moved key too, or the note would go on sounding.
  rig.monitor.transpose = 1;
  EXPECT_FALSE(rig.sequencer.ClockStep());
  EXPECT_EQ(rig.recorder->Take().size(), 2u);
  // Step 200 stands exactly on the end tick 800, and the song ends when the position is past it,
  // so step 201 is the first to return true.
  for (int i = 2; i <= 200; ++i) ASSERT_FALSE(rig.sequencer.ClockStep()) << i;  // position 800: not past it
  EXPECT_TRUE(rig.sequencer.ClockStep());
  EXPECT_EQ(rig.recorder->Take(),
            Concat(PedalsOff(), {Short(Msg(0x80, 61, 0)), Short(Msg(0x89, 36, 0))}));
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  EXPECT_FALSE(rig.sequencer.Playing());
  EXPECT_TRUE(rig.sequencer.ReachedSongEnd());
  rig.Steps(10);
  EXPECT_TRUE(rig.recorder->Take().empty());

  rig.sequencer.Play();  // from the beginning again
  EXPECT_FALSE(rig.sequencer.ReachedSongEnd());
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.recorder->Take(),
            (std::vector<Sent>{Long(kGmOn, kSysExGmSystemOn), Short(Msg(0x90, 61, 100)), Short(Msg(0x99, 36, 90))}));
}

TEST_F(SequencerTest, StopSendsPedalsOffAndNoteOffsAndThenNothingMore) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100}) + Ev(0, {0x90, 62, 100}) + Ev(0, {0x80, 62, 0}) +
                       Ev(500, {0x90, 64, 100})}));
  rig.sequencer.ClockStep();
  rig.recorder->Take();
  rig.sequencer.Stop();
  // Every sounding note gets its note off, released ones too.
  EXPECT_EQ(rig.recorder->Take(), Concat(PedalsOff(), {Short(Msg(0x80, 60, 0)), Short(Msg(0x80, 62, 0))}));
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  EXPECT_FALSE(rig.sequencer.ReachedSongEnd());
  rig.Steps(200);
  EXPECT_TRUE(rig.recorder->Take().empty());
  rig.sequencer.Stop();  // not playing: nothing
  EXPECT_TRUE(rig.recorder->Take().empty());
}

TEST_F(SequencerTest, PauseSilencesHeldNotesAndResumeRepeatsThemExceptDrums) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100}) + Ev(0, {0x90, 64, 80}) + Ev(0, {0x99, 36, 90}) +
                       Ev(0, {0x90, 67, 70}) + Ev(0, {0x80, 67, 0}) + Ev(96, {0x90, 72, 1})}));
  rig.sequencer.ClockStep();
  rig.recorder->Take();
  rig.sequencer.Pause();
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kPaused);
  EXPECT_TRUE(rig.sequencer.Playing());
  // Unlike Stop, Pause sends no pedal messages and leaves out the released key 67.
  EXPECT_EQ(rig.recorder->Take(),
            (std::vector<Sent>{Short(Msg(0x80, 60, 0)), Short(Msg(0x80, 64, 0)), Short(Msg(0x89, 36, 0))}));
  const double position = rig.sequencer.Position();
  rig.Steps(101);  // would reach tick 96
  EXPECT_EQ(rig.sequencer.Position(), position);
  EXPECT_TRUE(rig.recorder->Take().empty());
  EXPECT_EQ(rig.sequencer.SoundingNotes().Size(), 3u);  // displays run on: the released note faded out

  // The held notes come back with their own velocities, 100 and 80. Repeating the drum would
  // strike it a second time, so it is left out.
  rig.sequencer.Resume();
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kPlaying);
  EXPECT_EQ(rig.recorder->Take(), (std::vector<Sent>{Short(Msg(0x90, 60, 100)), Short(Msg(0x90, 64, 80))}));
}

TEST_F(SequencerTest, PauseAndResumeOnlyActInTheirStates) {
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(0, {0x90, 60, 100})})));
  rig.sequencer.Pause();
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  rig.sequencer.Play();
  rig.sequencer.Resume();
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kPlaying);
  rig.sequencer.ClockStep();
  rig.recorder->Take();
  // Note 60 is sounding here, so a Resume that ignored the state would send it a second time.
  rig.sequencer.Resume();
  EXPECT_TRUE(rig.recorder->Take().empty());
}

TEST_F(SequencerTest, StopWhilePausedCompletes) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100})}));
  rig.sequencer.ClockStep();
  rig.sequencer.Pause();
  rig.recorder->Take();
  // Pause has already silenced key 60, yet Stop sends its note off again, after the pedals.
  rig.sequencer.Stop();
  EXPECT_FALSE(rig.sequencer.Playing());
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  EXPECT_EQ(rig.recorder->Take(), Concat(PedalsOff(), {Short(Msg(0x80, 60, 0))}));
}

TEST_F(SequencerTest, TransposeWhilePlayingMovesHeldNotes) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100}) + Ev(0, {0x99, 38, 90}) + Ev(1, {0x80, 60, 0})}));
  rig.sequencer.ClockStep();
  rig.recorder->Take();
  // While playing, the change silences the sounding notes at their old keys and repeats the
  // melodic ones at the new: 60 off, 62 on. The drum is silenced but not repeated.
  rig.sequencer.SetTranspose(2);
  EXPECT_EQ(rig.recorder->Take(),
            (std::vector<Sent>{Short(Msg(0x80, 60, 0)), Short(Msg(0x89, 38, 0)), Short(Msg(0x90, 62, 100))}));
  EXPECT_EQ(rig.monitor.transpose, 2);
  rig.Steps(3);  // the note off of the song follows the new transpose
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0x80, 62, 0))});
}

TEST_F(SequencerTest, TransposeOutsidePlayingOnlyStoresTheValue) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100})}));
  rig.sequencer.ClockStep();
  rig.sequencer.Pause();
  rig.recorder->Take();
  rig.sequencer.SetTranspose(-3);
  EXPECT_TRUE(rig.recorder->Take().empty());
  EXPECT_EQ(rig.monitor.transpose, -3);
  rig.sequencer.Resume();
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0x90, 57, 100))});
}

TEST_F(SequencerTest, QueriesAreZeroWhenNotPlaying) {
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(0, {0x90, 60, 100})})));
  EXPECT_EQ(rig.sequencer.CurrentTimeMs(), 0);
  EXPECT_EQ(rig.sequencer.CurrentBar(), 0u);
  EXPECT_EQ(rig.sequencer.CurrentBeat(), 0u);
  rig.sequencer.Play();
  // Beats count from 1 and bars from 0, so beat 0 means that nothing is playing.
  EXPECT_EQ(rig.sequencer.CurrentBeat(), 1u);
}

TEST_F(SequencerTest, TimeFollowsTheTempoMap) {
  // Division 400 at 600000 µs: 10/3 ticks a step; from tick 800 (1200 ms)
  // 250000 µs: 8 ticks a step.
  LoadAndPlay(Smf(400, {test::Tempo(0, 600000) + test::Tempo(800, 250000) + Ev(4000, {0x90, 60, 1})}));
  rig.Steps(60);  // 4 ticks, then 59 x 10/3: 200.67
  EXPECT_EQ(rig.sequencer.CurrentTimeMs(), 300);  // tick 200 at 1.5 ms a tick
  while (rig.sequencer.TempoCursor() < 2) rig.sequencer.ClockStep();
  const double start = rig.sequencer.Position();
  rig.Steps(50);  // 400 ticks at 0.625 ms a tick = 250 ms
  // CurrentTimeMs drops the fraction of the tick before it converts: 200.67 above counted as 200
  // and gave 300, not 301. The expected time must do the same. 1200 is 800 ticks at 1.5 ms.
  const uint32_t tick = static_cast<uint32_t>(rig.sequencer.Position());
  EXPECT_DOUBLE_EQ(rig.sequencer.Position() - start, 400.0);
  EXPECT_EQ(rig.sequencer.CurrentTimeMs(), static_cast<int64_t>(1200 + (tick - 800) * 0.625));
}

TEST_F(SequencerTest, BeatsAndBarsIn68) {
  // Division 480 at 600000 µs: exactly 4 ticks a step. 6/8: beats of 240
  // ticks, bars of 1440.
  LoadAndPlay(Smf(480, {test::Tempo(0, 600000) + test::TimeSig(0, 6, 3) + Ev(10000, {0x90, 60, 1})}));
  struct Point {
    int steps;  // total
    uint32_t beat;
    uint32_t bar;
  };
  // The first step still uses the default tempo and makes 4.8 ticks, so n steps reach 4n + 0.8.
  // Step 359 gives 1436.8, in beat 6; step 360 gives 1440.8, in bar 1. The points hold totals and
  // must rise, as the loop runs the difference.
  int done = 0;
  for (const Point& p : {Point{1, 1, 0}, Point{60, 2, 0}, Point{359, 6, 0}, Point{360, 1, 1}, Point{780, 2, 2}}) {
    rig.Steps(p.steps - done);
    done = p.steps;
    SCOPED_TRACE(p.steps);
    EXPECT_EQ(rig.sequencer.Numerator(), 6);
    EXPECT_EQ(rig.sequencer.DenominatorPower(), 3);
    EXPECT_EQ(rig.sequencer.CurrentBeat(), p.beat);
    EXPECT_EQ(rig.sequencer.CurrentBar(), p.bar);
  }
}

TEST_F(SequencerTest, BarCountsContinueAcrossTimeSignatures) {
  // Division 100: 3/4 (bars of 300) from 0, 2/4 (bars of 200) from 600 = bar 2.
  LoadAndPlay(Smf(100, {test::Tempo(0, 500000) + test::TimeSig(0, 3, 2) + test::TimeSig(600, 2, 2) +
                        Ev(2000, {0x90, 60, 1})}));
  rig.Steps(150);  // 1 tick a step
  EXPECT_EQ(rig.sequencer.CurrentBar(), 0u);
  rig.Steps(450);  // 600: the second signature
  EXPECT_EQ(rig.sequencer.TimeSignatureTick(), 600u);
  EXPECT_EQ(rig.sequencer.CurrentBar(), 2u);
  EXPECT_EQ(rig.sequencer.CurrentBeat(), 1u);
  rig.Steps(350);  // 950: bar 2 + 350 / 200
  EXPECT_EQ(rig.sequencer.CurrentBar(), 3u);
  EXPECT_EQ(rig.sequencer.CurrentBeat(), 2u);  // (350 / 100) mod 2 + 1
}

TEST_F(SequencerTest, BarWithoutTimeSignatureIsCountedIn44) {
  LoadAndPlay(Smf(100, {Ev(5000, {0x90, 60, 1})}));
  rig.Steps(400);  // 1 tick a step
  EXPECT_EQ(rig.sequencer.CurrentBar(), 1u);
  EXPECT_EQ(rig.sequencer.CurrentBeat(), 1u);
}

TEST_F(SequencerTest, BeginTickOnClockStartAndOnEveryPlayingStep) {
  EXPECT_EQ(rig.recorder->BeginTicks(), 1);  // the clock's start
  rig.Steps(3);
  EXPECT_EQ(rig.recorder->BeginTicks(), 1);
  LoadAndPlay(Smf(96, {Ev(96, {0x90, 60, 100})}));
  rig.Steps(3);
  EXPECT_EQ(rig.recorder->BeginTicks(), 4);
}

TEST_F(SequencerTest, LoadingWhilePlayingStopsFirst) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100})}));
  rig.sequencer.ClockStep();
  rig.recorder->Take();
  // The test does not call Stop: the load brings it about, with the same messages, and key 60
  // belongs to the song being replaced.
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(0, {0x90, 62, 100})})));
  EXPECT_EQ(rig.recorder->Take(), Concat(PedalsOff(), {Short(Msg(0x80, 60, 0))}));
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
}

TEST_F(SequencerTest, ShutdownStopsAndDeletesTheSoundingNotes) {
  LoadAndPlay(Smf(96, {Ev(0, {0x90, 60, 100})}));
  rig.sequencer.ClockStep();
  rig.sequencer.Shutdown();
  EXPECT_FALSE(rig.sequencer.Playing());
  EXPECT_EQ(rig.sequencer.SoundingNotes().Size(), 0u);
}

TEST(SequencerClock, StopWaitsForTheTimerThreadsAcknowledgement) {
  test::PlayerRig rig;
  ASSERT_TRUE(rig.sequencer.StartClock(CreateSystemTimer()));
  // The first note is minutes away: the thread sends nothing of the song.
  ASSERT_TRUE(rig.Load(Smf(96, {Ev(100000, {0x90, 60, 100})})));
  // Play and Stop run against a live thread, so the moment at which Stop meets it can vary from
  // round to round. Each round must give the same messages: no step may add to them or leave any
  // behind.
  for (int round = 0; round < 20; ++round) {
    rig.sequencer.Play();
    rig.sequencer.Stop();
    EXPECT_FALSE(rig.sequencer.Playing());
    EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
    EXPECT_EQ(rig.recorder->Take(), Concat({Long(kGmOn, kSysExGmSystemOn)}, PedalsOff()));
  }
  rig.sequencer.Shutdown();
}

// note-on/off pairs all at tick 0, over the sixteen channels and all keys,
// with running status.
std::string PairsAtTickZero(int pairs) {
  std::string track;
  for (int i = 0; i < pairs; ++i) {
    // The key rises after every sixteen pairs: pair 17 is channel 1, key 1. The second event
    // leaves out its status byte and has velocity 0, which counts as a note off. After 2048 pairs
    // the same channels and keys come round again.
    const int key = (i / 16) % 128;
    track += Ev(0, {0x90 | (i % 16), key, 100}) + Ev(0, {key, 0});
  }
  return Smf(96, {track}, 0);
}

TEST_F(SequencerTest, OneStepPlaysEveryDueEventHoweverMany) {
  LoadAndPlay(PairsAtTickZero(5000));
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.sequencer.EventCursor(), rig.song.Events().size());
  EXPECT_EQ(rig.recorder->TakeShorts().size(), 10000u);
  EXPECT_EQ(rig.sequencer.SoundingNotes().Size(), 5000u);
}

// Counts what it is sent; the gate-th short message holds the step that sends
// it until a Stop is under way, so the step is known to be in the middle of
// its due events when Stop begins.
class GatePort final : public MidiPort {
 public:
  GatePort(const Sequencer& sequencer, size_t gate) : sequencer_(sequencer), gate_(gate) {}

  // Holds the calling step at the gate-th message. The lock is given up before the wait, so that
  // Shorts() can be called meanwhile, and the comparison is for equality, so later messages, those
  // of Stop among them, pass straight through.
  void SendShort(uint32_t message) override {
    size_t count;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shorts_.push_back(message);
      count = shorts_.size();
    }
    if (count != gate_) return;
    // Set before the wait: the test calls Stop only after it sees this flag, and the wait ends
    // only when a Stop is wanted, so the other order would leave both threads waiting forever.
    reached_ = true;
    while (!sequencer_.StopWanted()) std::this_thread::yield();
  }

  bool Reached() const { return reached_; }
  std::vector<uint32_t> Shorts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shorts_;
  }

 private:
  const Sequencer& sequencer_;
  const size_t gate_;
  std::atomic<bool> reached_{false};
  mutable std::mutex mutex_;
  std::vector<uint32_t> shorts_;
};

struct LongStepCase {
  const char* name;
  bool timerThread;  // else the test's own thread runs the steps, as offline rendering does
};

void PrintTo(const LongStepCase& c, std::ostream* os) { *os << c.name; }

class StopDuringALongStep : public testing::TestWithParam<LongStepCase> {};

TEST_P(StopDuringALongStep, EndsTheStepEarlyAndStopsWhereItWas) {
  // 400000 events, far more than the gate and one stop check together, so a step that ran through
  // to the end would be noticed.
  constexpr int kPairs = 200000;
  constexpr size_t kGate = 1000;
  test::PlayerRig rig;
  auto owned = std::make_unique<GatePort>(rig.sequencer, kGate);
  GatePort& port = *owned;
  rig.port.OpenPort(kPortNull, std::move(owned));
  if (GetParam().timerThread) {
    ASSERT_TRUE(rig.sequencer.StartClock(CreateSystemTimer()));
  }
  ASSERT_TRUE(rig.Load(PairsAtTickZero(kPairs)));
  const size_t events = rig.song.Events().size();
  rig.sequencer.Play();
  std::thread steps;
  // ClockStep blocks in the port until Stop is called, so the step needs a thread other than the
  // one that calls Stop.
  if (!GetParam().timerThread) steps = std::thread([&] { rig.sequencer.ClockStep(); });
  while (!port.Reached()) std::this_thread::yield();

  rig.sequencer.Stop();
  if (steps.joinable()) steps.join();
  EXPECT_FALSE(rig.sequencer.Playing());
  EXPECT_FALSE(rig.sequencer.StopWanted());
  EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  const size_t cursor = rig.sequencer.EventCursor();
  // The message held at the gate has been sent, so at least 1000 events are done. The upper bound
  // allows the step at most kEventsPerStopCheck further events before it notices the request.
  EXPECT_GE(cursor, kGate);
  EXPECT_LE(cursor, kGate + Sequencer::kEventsPerStopCheck);
  EXPECT_LT(cursor, events);

  // Then the stop as always: pedals off, the sounding notes off, and no more
  // of the song until the next Play.
  const std::vector<uint32_t> shorts = port.Shorts();
  // Note-ons and note offs take turns, starting with a note-on, so an odd cursor has one note-on
  // more: 1001 gives 501. The total is then the 1001 song messages, 32 for the pedals and 501 note
  // offs, as released notes get one too.
  const size_t noteOns = (cursor + 1) / 2;  // every other event, from the first
  ASSERT_EQ(shorts.size(), cursor + 32 + noteOns);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(shorts[cursor + 2 * c], Msg(0xB0 | c, 64, 0));
    EXPECT_EQ(shorts[cursor + 2 * c + 1], Msg(0xB0 | c, 66, 0));
  }
  rig.sequencer.Shutdown();
  EXPECT_EQ(port.Shorts().size(), shorts.size());
}

INSTANTIATE_TEST_SUITE_P(Clocks, StopDuringALongStep,
                         testing::Values(LongStepCase{"TimerThread", true}, LongStepCase{"ManualSteps", false}),
                         [](const testing::TestParamInfo<LongStepCase>& p) { return std::string(p.param.name); });

TEST_F(SequencerTest, TheStopRequestEndsWithStop) {
  // Nothing of it is left to cut the next play's steps short.
  ASSERT_TRUE(rig.Load(PairsAtTickZero(1000)));
  rig.sequencer.Play();
  rig.sequencer.Stop();
  rig.sequencer.Play();
  // Drops the messages of both plays and the stop. If the stop request were still set, the step
  // below would end before all 2000 events.
  rig.recorder->Take();
  rig.sequencer.ClockStep();
  EXPECT_EQ(rig.sequencer.EventCursor(), rig.song.Events().size());
}

class FailingTimer final : public PeriodicTimer {
 public:
  bool Start(uint32_t, Callback, void*) override { return false; }
  void Stop() override {}
};

TEST(SequencerClock, StartClockFailsWithoutATimer) {
  test::PlayerRig rig;  // its clock is manual; a second start is refused
  EXPECT_FALSE(rig.sequencer.StartClock(nullptr));
  EXPECT_FALSE(rig.sequencer.StartClock(std::make_unique<FailingTimer>()));
}

TEST(SequencerClock, StateBeforeTheClockAndAfterLoads) {
  VirtualClock clock;
  CurrentPort port(clock);
  MidiMonitor monitor(port);
  Song song;
  Sequencer sequencer(song, monitor, port);
  // There is no song either; the missing clock is reported first.
  EXPECT_EQ(sequencer.GetState(), Sequencer::kNoClock);
  sequencer.StartManualClock();
  EXPECT_EQ(sequencer.GetState(), Sequencer::kNoSong);
  // A file without tracks counts as a song.
  ASSERT_TRUE(test::LoadBytes(song, Smf(96, {})));
  EXPECT_EQ(sequencer.GetState(), Sequencer::kStopped);
  // The failed load does not leave the earlier song in place.
  ASSERT_FALSE(test::LoadBytes(song, "MThd"));
  EXPECT_EQ(sequencer.GetState(), Sequencer::kNoSong);
}

}  // namespace
}  // namespace qumbra
