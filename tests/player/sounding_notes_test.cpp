/*
 * Checks SoundingNoteList against ReferenceList, a plain model of the same envelope, down to the
 * bits of each level. Scripts of adds, releases, updates, stops and clears run on both, and the
 * two are read out as Seen values and compared after each step, so a difference shows at the step
 * that causes it. Shorter tests pin single numbers worked out by hand. The last test plays a small
 * song through a Sequencer and uses the model's order to predict the messages it sends.
 */
#include "player/sounding_notes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "player_test_support.h"

namespace qumbra {
namespace {

// What a view can read of one note, the level as its bits.
struct Seen {
  int channel;
  int note;
  int velocity;
  // Bits make == demand the very same float: a rounding difference in the last place fails, and so
  // does 0.0 against -0.0.
  uint32_t levelBits;
  int phase;
  uint32_t phaseTime;
  uint32_t age;
  bool released;

  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside Seen; without
// it a failed comparison would print raw bytes.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{ch " << s.channel << " key " << s.note << " vel " << s.velocity << " level "
      << std::bit_cast<float>(s.levelBits) << " phase " << s.phase << " phase time " << s.phaseTime << " age "
      << s.age << (s.released ? " released}" : "}");
}

std::vector<Seen> Walked(const SoundingNoteList& list) {
  std::vector<Seen> out;
  list.Walk([&](const SoundingNote& n) {
    out.push_back(Seen{n.channel, n.note, n.velocity, std::bit_cast<uint32_t>(n.level), n.phase, n.PhaseTime(),
                       n.Age(), n.released});
  });
  return out;
}

float LevelOf(const SoundingNoteList& list, size_t index) {
  return std::bit_cast<float>(Walked(list).at(index).levelBits);
}

// The display envelope as first written: a plain list whose every update
// adds the elapsed time to every note.
class ReferenceList {
 public:
  // The target is divided as integers before it becomes a float: velocity 100 gives 10000 / 120 =
  // 83, not 83.33.
  void Add(int channel, int note, int velocity) {
    notes_.push_back(Note{channel, note, velocity, static_cast<float>(velocity), static_cast<float>(velocity),
                          static_cast<float>(velocity * 100 / 120), 0, 0, 0, false});
  }
  // Marks every unreleased note of the key, so a restruck key lets go of all its notes at once.
  // Only the flag changes here; phase and level follow in the next Update.
  void Release(int channel, int note) {
    for (Note& n : notes_) {
      if (n.channel == channel && n.note == note && !n.released) n.released = true;
    }
  }
  void ReleaseAll() {
    for (Note& n : notes_) n.released = true;
  }
  // The order matters: time is added first, a fresh release then resets the phase time, the level
  // moves, and removal is decided last. Notes that stay keep their order, which the list's Walk
  // has to match.
  void Update(uint32_t p) {
    std::vector<Note> kept;
    for (Note n : notes_) {
      n.age += p;
      n.phaseTime += p;
      // The phase check lets this happen once per note. Without it the phase time would return to
      // 0 in every update, never pass 500, and released notes would never leave.
      if (n.released && n.phase != 2) {
        n.phase = 2;
        n.phaseTime = 0;
      }
      if (n.phase == 0) {
        // 128 itself still belongs to the attack. In 5 ms steps the last blend is at 125, so
        // velocity 120 ends at (3 * 120 + 125 * 100) / 128 = 100.46875, and sustain keeps that
        // value rather than the target.
        if (n.phaseTime > 128) {
          n.phase = 1;
          n.phaseTime = 0;
        } else {
          const float t = static_cast<float>(n.phaseTime);
          n.level = ((128.0f - t) * n.startLevel + t * n.targetLevel) / 128.0f;
        }
      } else if (n.phase == 2) {
        // The fall starts in the same update that turns the note to release, though its phase time
        // is still 0 there. Being subtracted step by step, its rounding depends on how the time
        // was split.
        n.level -= static_cast<float>(p) * 0.33333334f;
        if (n.level < 0.0f) n.level = 0.0f;
      }
      // Strictly more than 500: in 5 ms steps the turning update leaves 0, a hundred more reach
      // 500, and the next, at 505, drops the note. That is 102 updates after a release, so the
      // scripts' runs of 110 are enough.
      if (!(n.released && n.phaseTime > 500)) kept.push_back(n);
    }
    notes_ = kept;
  }
  void Clear() { notes_.clear(); }

  std::vector<Seen> Walked() const {
    std::vector<Seen> out;
    for (const Note& n : notes_) {
      out.push_back(Seen{n.channel, n.note, n.velocity, std::bit_cast<uint32_t>(n.level), n.phase, n.phaseTime, n.age,
                         n.released});
    }
    return out;
  }
  std::vector<Seen> Unreleased() const {
    std::vector<Seen> out;
    for (const Seen& s : Walked()) {
      if (!s.released) out.push_back(s);
    }
    return out;
  }

 private:
  struct Note {
    int channel, note, velocity;
    float level, startLevel, targetLevel;
    int phase;
    uint32_t phaseTime, age;
    bool released;
  };
  std::vector<Note> notes_;
};

// One step of a script, applied to the list and to the reference alike.
struct Op {
  enum Kind { kAdd, kRelease, kUpdate, kReleaseAll, kClear } kind;
  int channel = 0;
  int note = 0;
  int velocity = 0;
  uint32_t ms = 0;
  // Each repeat is a step of its own with its own comparison: Upd(5, 110) is 110 updates of 5 ms,
  // not one of 550.
  int times = 1;
};

Op Add(int channel, int note, int velocity) { return Op{Op::kAdd, channel, note, velocity}; }
Op Off(int channel, int note) { return Op{Op::kRelease, channel, note}; }
Op Upd(uint32_t ms, int times = 1) { return Op{Op::kUpdate, 0, 0, 0, ms, times}; }
Op Stop() { return Op{Op::kReleaseAll}; }
Op Clear() { return Op{Op::kClear}; }

struct Script {
  const char* name;
  std::vector<Op> ops;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// Many notes on few keys, mostly 5 ms updates with odd ones between: every
// kind of step in every phase.
std::vector<Op> RandomMix(uint32_t seed, int count) {
  // The C++ standard fixes the output of mt19937, and % is used instead of a standard
  // distribution, whose results may differ between libraries, so a seed gives the same script
  // everywhere.
  std::mt19937 random(seed);
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    const auto r = static_cast<uint32_t>(random());
    const int channel = static_cast<int>(r % 3 == 0 ? 9 : r % 2);
    const int note = 60 + static_cast<int>((r >> 4) % 5);
    // Of 16 outcomes 4 add, 2 release, 1 waits 0 to 699 ms and 9 wait 5 ms. With only 15 pairs of
    // channel and key, several notes gather on one key.
    switch ((r >> 8) % 16) {
      case 0:
      case 1:
      case 2:
      case 3:
        ops.push_back(Add(channel, note, 1 + static_cast<int>((r >> 12) % 127)));
        break;
      case 4:
      case 5:
        ops.push_back(Off(channel, note));
        break;
      case 6:
        ops.push_back(Upd((r >> 12) % 700));
        break;
      default:
        ops.push_back(Upd(5));
    }
  }
  return ops;
}

// More notes than one block of nodes holds, all faded out, then a second
// crowd into the emptied list; some notes of each are never released.
std::vector<Op> TwoCrowds() {
  std::vector<Op> ops;
  for (int round = 0; round < 2; ++round) {
    // Gives 700 different pairs on keys 0 to 43, the last key on 12 channels only. The loop below
    // releases the even keys, 22 * 16 = 352 notes; the other 348 stay until the stop.
    for (int i = 0; i < 700; ++i) ops.push_back(Add(i % 16, (i / 16) % 128, 1 + i % 127));
    ops.push_back(Upd(5, 3));
    for (int key = 0; key < 44; key += 2) {
      for (int channel = 0; channel < 16; ++channel) ops.push_back(Off(channel, key));
    }
    ops.push_back(Upd(5, 120));
    ops.push_back(Stop());
    ops.push_back(Upd(5, 110));
  }
  return ops;
}

class NoteListMatchesReference : public testing::TestWithParam<Script> {};

TEST_P(NoteListMatchesReference, AfterEveryStep) {
  SoundingNoteList list;
  ReferenceList reference;
  int step = 0;
  for (const Op& op : GetParam().ops) {
    for (int i = 0; i < op.times; ++i, ++step) {
      const auto channel = static_cast<uint8_t>(op.channel);
      const auto note = static_cast<uint8_t>(op.note);
      switch (op.kind) {
        case Op::kAdd:
          list.Add(channel, note, static_cast<uint8_t>(op.velocity));
          reference.Add(op.channel, op.note, op.velocity);
          break;
        case Op::kRelease:
          list.Release(channel, note);
          reference.Release(op.channel, op.note);
          break;
        case Op::kUpdate:
          list.Update(op.ms);
          reference.Update(op.ms);
          break;
        case Op::kReleaseAll: {
          // ReleaseAllLocked runs under this lock, and the braces drop it before the list is read
          // for the comparison below.
          auto lock = list.Lock();
          list.ReleaseAllLocked();
          reference.ReleaseAll();
          break;
        }
        case Op::kClear:
          list.Clear();
          reference.Clear();
          break;
      }
      ASSERT_EQ(Walked(list), reference.Walked()) << "after step " << step;
      ASSERT_EQ(list.Size(), reference.Walked().size()) << "after step " << step;
    }
  }
}

// Some scripts sit on an edge. In UnevenElapsedTimes key 64 gets 128 ms, still attack, and then 1
// ms more, which turns it to sustain. In TimesWrapAt32Bits an age of 150 plus 0xFFFFFFF0 wraps to
// 134. Key 200 and channel 16 would fall on key 72 and channel 0 if the bits above the MIDI ranges
// were dropped, so these notes must stay apart. Names become test names, where GoogleTest takes
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, NoteListMatchesReference,
    testing::Values(
        Script{"RestrikeWhileTheFirstStillSounds",
               {Add(0, 60, 100), Upd(5, 3), Add(0, 60, 80), Upd(5, 2), Off(0, 60), Upd(5, 3), Add(0, 60, 90),
                Upd(5, 40), Add(0, 60, 70), Off(0, 60), Upd(5, 110), Off(0, 60), Upd(5, 2)}},
        Script{"ReleaseOfAKeyWithSeveralUnreleasedNotes",
               {Add(0, 60, 100), Add(1, 60, 100), Add(0, 61, 100), Add(0, 60, 50), Upd(5, 30), Add(0, 60, 20),
                Off(0, 60), Upd(5), Off(0, 60), Upd(5, 60), Off(1, 60), Off(0, 61), Upd(5, 110)}},
        Script{"ReleasedInAttackInSustainAndTwice",
               {Add(2, 64, 127), Off(2, 64), Upd(5), Add(2, 65, 1), Upd(5, 20), Off(2, 65), Off(2, 65), Upd(5, 6),
                Add(2, 66, 64), Upd(5, 26), Off(2, 66), Upd(5, 30), Off(2, 64), Upd(5, 80)}},
        Script{"NeverReleasedNotesAmongFinishedOnes",
               {Add(9, 36, 100), Add(9, 38, 90), Add(0, 60, 80), Add(9, 42, 70), Upd(5, 10), Off(0, 60),
                Add(9, 36, 110), Upd(5, 200), Add(1, 72, 60), Off(1, 72), Upd(5, 200), Add(9, 38, 40), Upd(5, 2000)}},
        Script{"UnevenElapsedTimes",
               {Add(0, 60, 100), Upd(0), Upd(1), Add(0, 62, 99), Upd(127), Upd(0), Add(0, 64, 98), Upd(128),
                Upd(1), Add(0, 65, 97), Upd(129), Off(0, 60), Off(0, 62), Upd(0), Upd(500), Upd(0), Upd(1),
                Off(0, 64), Upd(501), Off(0, 65), Upd(3), Upd(497), Upd(1)}},
        Script{"TimesWrapAt32Bits",
               {Add(0, 60, 100), Upd(5, 30), Add(0, 61, 90), Upd(0xFFFFFFF0u), Add(0, 62, 80), Upd(5, 10),
                Upd(0xFFFFFFFFu), Off(0, 61), Upd(5, 3), Upd(0xFFFFFFFFu), Upd(5, 110)}},
        Script{"ChannelsAndKeysOutsideTheMidiRanges",
               {Add(0, 72, 100), Add(0, 200, 90), Add(16, 72, 80), Add(255, 255, 70), Upd(5, 30), Off(0, 72),
                Upd(5), Off(16, 72), Upd(5), Off(0, 200), Off(255, 255), Upd(5, 110)}},
        Script{"StopReleasesEveryNoteThenNewNotesFollow",
               {Add(0, 60, 100), Add(9, 36, 90), Upd(5, 40), Add(0, 62, 80), Off(0, 62), Upd(5), Stop(), Upd(5),
                Add(0, 60, 70), Upd(5, 50), Off(0, 60), Upd(5, 110), Stop(), Upd(5, 2)}},
        Script{"ClearForgetsEverythingIncludingTheKeys",
               {Add(0, 60, 100), Add(0, 61, 100), Upd(5, 40), Off(0, 61), Upd(5), Clear(), Off(0, 60), Upd(5),
                Add(0, 60, 50), Upd(5, 40), Off(0, 60), Upd(5, 110)}},
        Script{"TwoCrowdsOneAfterTheOther", TwoCrowds()}, Script{"RandomMix", RandomMix(20240601, 6000)}),
    [](const testing::TestParamInfo<Script>& p) { return std::string(p.param.name); });

// For velocity 120 the target is 12000 / 120 = 100, and at 64 ms the level is (64 * 120 + 64 *
// 100) / 128 = 110. The step past 128 ms restarts the phase time at 0 while the age runs on to
// 133.
TEST(SoundingNoteList, AttackMovesFromTheVelocityToFiveSixthsAndSettles) {
  SoundingNoteList list;
  list.Add(0, 60, 120);
  list.Walk([](const SoundingNote& n) {
    EXPECT_FLOAT_EQ(n.level, 120.0f);
    EXPECT_FLOAT_EQ(n.targetLevel, 100.0f);
  });
  list.Update(64);
  EXPECT_FLOAT_EQ(LevelOf(list, 0), 110.0f);
  EXPECT_EQ(Walked(list)[0].phase, SoundingNote::kAttack);
  list.Update(64);
  EXPECT_FLOAT_EQ(LevelOf(list, 0), 100.0f);
  list.Update(5);  // past 128 ms
  const Seen settled = Walked(list)[0];
  EXPECT_EQ(settled.phase, SoundingNote::kSustain);
  EXPECT_EQ(settled.phaseTime, 0u);
  EXPECT_EQ(settled.age, 133u);
  list.Update(500);
  EXPECT_FLOAT_EQ(LevelOf(list, 0), 100.0f);
  EXPECT_EQ(Walked(list)[0].phaseTime, 500u);
  EXPECT_EQ(Walked(list)[0].age, 633u);
  EXPECT_EQ(list.Size(), 1u);
}

TEST(SoundingNoteList, TargetIsWholeUnits) {
  SoundingNoteList list;
  list.Add(0, 60, 100);
  list.Add(0, 60, 1);
  std::vector<float> targets;
  list.Walk([&](const SoundingNote& n) { targets.push_back(n.targetLevel); });
  EXPECT_EQ(targets, (std::vector<float>{83.0f, 0.0f}));  // 10000 / 120, 100 / 120
}

TEST(SoundingNoteList, ReleaseFadesAThirdOfAUnitPerMillisecondDownToZero) {
  SoundingNoteList list;
  list.Add(0, 60, 90);
  // One step of 200 ms jumps over the whole attack: the phase turns before any blend is computed,
  // so the level still stands at 90 when the release begins.
  list.Update(200);
  ASSERT_EQ(Walked(list)[0].phase, SoundingNote::kSustain);
  list.Release(0, 60);
  list.Update(30);
  EXPECT_EQ(Walked(list)[0].phase, SoundingNote::kRelease);
  EXPECT_EQ(Walked(list)[0].phaseTime, 0u);
  EXPECT_FLOAT_EQ(LevelOf(list, 0), 90.0f - 30 * 0.33333334f);
  // 300 ms would take 100 off the remaining 80, so the level stops at the floor.
  list.Update(300);
  EXPECT_FLOAT_EQ(LevelOf(list, 0), 0.0f);
}

TEST(SoundingNoteList, NoteReleasedRightAfterItsStartIsGone505MsLater) {
  SoundingNoteList list;
  list.Add(3, 64, 100);
  list.Release(3, 64);
  list.Update(5);  // turns to release
  for (int ms = 5; ms < 505; ms += 5) {
    list.Update(5);
    ASSERT_EQ(list.Size(), 1u) << ms;
  }
  list.Update(5);
  EXPECT_EQ(list.Size(), 0u);
}

TEST(SoundingNoteList, HeldNoteKeepsCountingItsAgeInSustain) {
  // The age a view reads goes on after the display stopped changing.
  SoundingNoteList list;
  list.Add(9, 36, 100);
  // The 26th update passes the 128 ms limit; the other 974 count 4870 ms of sustain.
  for (int i = 0; i < 1000; ++i) list.Update(5);
  const Seen held = Walked(list).at(0);
  EXPECT_EQ(held.age, 5000u);
  EXPECT_EQ(held.phaseTime, 5000u - 130u);  // sustain began at 130 ms
  EXPECT_FALSE(held.released);
  list.Release(9, 36);
  list.Update(5);
  EXPECT_EQ(Walked(list).at(0).phase, SoundingNote::kRelease);
  EXPECT_EQ(Walked(list).at(0).age, 5005u);
}

TEST(SoundingNoteList, WalksInStartOrderAndClears) {
  SoundingNoteList list;
  list.Add(0, 60, 1);
  list.Add(1, 62, 2);
  list.Add(0, 60, 3);
  // Reaches the first and third notes, which share channel and key. The flag shows in the walk
  // without an update in between.
  list.Release(0, 60);
  std::vector<int> velocities;
  std::vector<bool> released;
  list.Walk([&](const SoundingNote& n) {
    velocities.push_back(n.velocity);
    released.push_back(n.released);
  });
  EXPECT_EQ(velocities, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(released, (std::vector<bool>{true, false, true}));
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
}

TEST(SoundingNoteList, FinishedNotesLeaveFromTheMiddleAndTheRestKeepTheirOrder) {
  SoundingNoteList list;
  for (int i = 0; i < 6; ++i) list.Add(0, static_cast<uint8_t>(60 + i), static_cast<uint8_t>(10 + i));
  list.Release(0, 61);
  list.Release(0, 64);
  for (int i = 0; i < 102; ++i) list.Update(5);
  std::vector<int> velocities;
  list.Walk([&](const SoundingNote& n) { velocities.push_back(n.velocity); });
  EXPECT_EQ(velocities, (std::vector<int>{10, 12, 13, 15}));
  list.Add(0, 61, 20);  // the key released before sounds anew, at the end
  list.Release(0, 62);
  for (int i = 0; i < 102; ++i) list.Update(5);
  velocities.clear();
  list.Walk([&](const SoundingNote& n) { velocities.push_back(n.velocity); });
  EXPECT_EQ(velocities, (std::vector<int>{10, 13, 15, 20}));
}

// The same through the sequencer: division 400 at 120 beats per minute is 4
// ticks a step, so an event at tick 4k plays in step k (tick 0 in step 1).
// Pause, transpose, resume and stop act on the list at the times the script
// says; the reference learns the same and the sends of the pause, transpose
// and resume must name its unreleased notes, in its order.
TEST(SoundingNotesThroughTheSequencer, MatchTheReferenceAndItsOrder) {
  using test::Ev;
  using test::Msg;
  struct NoteEvent {
    uint32_t tick;
    int status;
    int key;
    int velocity;
  };
  // Has to stay in tick order, as the deltas below are unsigned differences. The note-on with
  // velocity 0 at tick 200 counts as a release, and tick 800 is never reached: 110 advancing steps
  // end at 440.
  const std::vector<NoteEvent> song = {
      {0, 0x90, 60, 100}, {0, 0x90, 64, 90},  {0, 0x99, 36, 110}, {8, 0x90, 60, 80},  {8, 0x99, 42, 70},
      {20, 0x80, 60, 0},  {40, 0x90, 67, 60}, {40, 0x91, 60, 50}, {200, 0x90, 64, 0}, {400, 0x99, 36, 120},
      {404, 0x80, 67, 0}, {800, 0x90, 72, 40}};
  std::string track;
  uint32_t tick = 0;
  for (const NoteEvent& e : song) {
    track += Ev(e.tick - tick, {e.status, e.key, e.velocity});
    tick = e.tick;
  }
  test::PlayerRig rig;
  ASSERT_TRUE(rig.Load(test::Smf(400, {track})));
  rig.sequencer.Play();
  // Empties the recorder, here and before the pause, the transpose and the stop, so that what is
  // read next was sent by that action alone.
  rig.recorder->Take();

  ReferenceList reference;
  size_t next = 0;
  uint32_t position = 0;
  // Due events come before the display update, so a note starting in this step already has one
  // period of age when compared. With advancing false only the display time moves.
  const auto step = [&](bool advancing) {
    rig.sequencer.ClockStep();
    if (advancing) {
      position += 4;
      for (; next < song.size() && song[next].tick <= position; ++next) {
        const NoteEvent& e = song[next];
        if ((e.status & 0xF0) == 0x90 && e.velocity > 0) {
          reference.Add(e.status & 15, e.key, e.velocity);
        } else {
          reference.Release(e.status & 15, e.key);
        }
      }
    }
    reference.Update(Sequencer::kPeriodMs);
    ASSERT_EQ(Walked(rig.sequencer.SoundingNotes()), reference.Walked()) << "at tick " << position;
  };
  // What a pause or a transpose sends first: the unreleased notes off, drums
  // untransposed.
  const auto notesOff = [&](int transpose) {
    std::vector<uint32_t> out;
    for (const Seen& s : reference.Unreleased()) {
      out.push_back(Msg(0x80 | s.channel, s.channel == 9 ? s.note : s.note + transpose, 0));
    }
    return out;
  };
  const auto notesOn = [&](int transpose) {
    std::vector<uint32_t> out;
    for (const Seen& s : reference.Unreleased()) {
      if (s.channel != 9) out.push_back(Msg(0x90 | s.channel, s.note + transpose, s.velocity));
    }
    return out;
  };

  // An ASSERT inside the lambda leaves only the lambda; the wrapper ends the test too. At tick 120
  // both notes of key 60 on channel 0 are released but still fading, so the pause must not name
  // them.
  for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(step(true));
  rig.recorder->Take();
  rig.sequencer.Pause();
  EXPECT_EQ(rig.recorder->TakeShorts(), notesOff(0));
  for (int i = 0; i < 40; ++i) ASSERT_NO_FATAL_FAILURE(step(false));  // displays run on while paused
  rig.sequencer.Resume();
  EXPECT_EQ(rig.recorder->TakeShorts(), notesOn(0));
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(step(true));
  rig.recorder->Take();
  rig.sequencer.SetTranspose(3);
  // The old notes go off at their old pitch before the new ones start three keys up. Drums are
  // switched off too but not struck again.
  std::vector<uint32_t> moved = notesOff(0);
  for (uint32_t m : notesOn(3)) moved.push_back(m);
  EXPECT_EQ(rig.recorder->TakeShorts(), moved);
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(step(true));
  rig.recorder->Take();
  rig.sequencer.Stop();  // every note off, all released, one display update
  std::vector<uint32_t> stopped;
  // Walked, not Unreleased: the stop also names notes still fading, here keys 64 and 67 of channel
  // 0. Both get the transpose of 3, although 64 was released before it was set.
  for (const Seen& s : reference.Walked()) {
    stopped.push_back(Msg(0x80 | s.channel, s.channel == 9 ? s.note : s.note + 3, 0));
  }
  const std::vector<uint32_t> sent = rig.recorder->TakeShorts();
  ASSERT_EQ(sent.size(), 32 + stopped.size());
  EXPECT_EQ(std::vector<uint32_t>(sent.begin() + 32, sent.end()), stopped);  // after the pedals
  reference.ReleaseAll();
  reference.Update(Sequencer::kPeriodMs);
  ASSERT_EQ(Walked(rig.sequencer.SoundingNotes()), reference.Walked());
  for (int i = 0; i < 110; ++i) ASSERT_NO_FATAL_FAILURE(step(false));
  EXPECT_EQ(rig.sequencer.SoundingNotes().Size(), 0u);
}

}  // namespace
}  // namespace qumbra
