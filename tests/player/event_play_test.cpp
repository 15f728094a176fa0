// What each kind of event does when it plays: the monitor, the sounding
// notes, the song's texts and the message that goes to the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/make_event.h"
#include "player/midi_monitor.h"
#include "player/sounding_notes.h"
#include "player_test_support.h"

namespace qumbra {
namespace {

using test::B;
using test::Msg;
using test::Sent;
using test::Short;

// Each test owns a PlayerRig and an arena that keeps its made events alive until the test ends.
// Members are built in declaration order: rig must stand above context_, which is built from rig's
// objects, and made_ comes last so that its events are destroyed first.
class EventPlayTest : public testing::Test {
 protected:
  // Makes the event from its bytes and plays it; returns what was sent.
  std::vector<Sent> Play(const std::string& bytes, uint8_t track = 0) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    uint32_t length = 0;
    SongEvent* event = made_.Make(track, 0, p, p + bytes.size(), length, runningStatus_);  // texts stay there
    // A failed EXPECT lets the function run on, and ASSERT can't be used where a value is
    // returned, so the next line keeps a null event from being played.
    EXPECT_NE(event, nullptr);
    if (event == nullptr) return {};
    event->Play(context_);
    // Take empties the recorder, so the result holds whatever was sent since the last Take. Tests
    // that call SetMute take its volume message away first.
    return rig.recorder->Take();
  }

  // Copies the notes in walking order, which the tests expect to be the order played. A released
  // note is still walked, so a note-off doesn't lower the count.
  std::vector<SoundingNote> Notes() {
    std::vector<SoundingNote> out;
    rig.sequencer.SoundingNotes().Walk([&](const SoundingNote& n) { out.push_back(n); });
    return out;
  }

  test::PlayerRig rig;

 private:
  uint8_t runningStatus_ = 0;
  PlayContext context_{rig.song, rig.monitor, rig.port, rig.sequencer.SoundingNotes()};
  test::MadeEvents made_;
};

// The status byte's low four bits are the channel, so 0x92 is channel 2. A note-on with velocity 0
// releases the note but goes out as the same 0x92 message, and the entry keeps the velocity 100 it
// was struck with.
TEST_F(EventPlayTest, NoteOnAddsASoundingNoteAndVelocityZeroReleasesItLikeANoteOff) {
  EXPECT_EQ(Play(B({0x92, 60, 100})), std::vector<Sent>{Short(Msg(0x92, 60, 100))});
  EXPECT_EQ(Play(B({0x92, 62, 90})), std::vector<Sent>{Short(Msg(0x92, 62, 90))});
  ASSERT_EQ(Notes().size(), 2u);
  EXPECT_EQ(Play(B({0x92, 60, 0})), std::vector<Sent>{Short(Msg(0x92, 60, 0))});
  EXPECT_EQ(Play(B({0x82, 62, 64})), std::vector<Sent>{Short(Msg(0x82, 62, 64))});
  const std::vector<SoundingNote> notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0].released);
  EXPECT_TRUE(notes[1].released);
  EXPECT_EQ(notes[0].channel, 2);
  EXPECT_EQ(notes[0].note, 60);
  EXPECT_EQ(notes[0].velocity, 100);
}

// The second note differs from the released one just in channel and the third just in number, so a
// match on either alone would release one too many.
TEST_F(EventPlayTest, NoteOffReleasesOnlyThatChannelAndNote) {
  Play(B({0x90, 60, 100}));
  Play(B({0x91, 60, 100}));
  Play(B({0x90, 61, 100}));
  Play(B({0x80, 60, 0}));
  const std::vector<SoundingNote> notes = Notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_TRUE(notes[0].released);
  EXPECT_FALSE(notes[1].released);
  EXPECT_FALSE(notes[2].released);
}

// The range check is made on the transposed number: 120 + 12 = 132 is past 127 and is held back,
// while 115 + 12 = 127 still goes out. The note-off for 120 is held back too, yet it must release
// the entry.
TEST_F(EventPlayTest, TransposedNotesOutsideTheKeyboardAreNotSentButStillShown) {
  rig.monitor.transpose = 12;
  EXPECT_TRUE(Play(B({0x90, 120, 100})).empty());
  EXPECT_EQ(Play(B({0x99, 120, 100})), std::vector<Sent>{Short(Msg(0x99, 120, 100))});  // drums are not transposed
  EXPECT_EQ(Play(B({0x90, 115, 100})), std::vector<Sent>{Short(Msg(0x90, 127, 100))});
  EXPECT_TRUE(Play(B({0x80, 120, 0})).empty());
  EXPECT_EQ(Notes().size(), 3u);
  EXPECT_EQ(Notes()[0].note, 120);  // stored untransposed
  EXPECT_TRUE(Notes()[0].released);
  rig.monitor.transpose = -61;
  EXPECT_TRUE(Play(B({0x90, 60, 100})).empty());
  EXPECT_EQ(Play(B({0x90, 61, 100})), std::vector<Sent>{Short(Msg(0x90, 0, 100))});
}

// A muted channel's volume is scaled by muteLevel / 12. At the default level 6 it goes out as 100
// * 6 / 12 = 50, while the monitor keeps 100 so that unmuting can restore it.
TEST_F(EventPlayTest, VolumeOnAMutedChannelIsSentScaledAndShownAsIs) {
  rig.monitor.SetMute(0, true);
  rig.recorder->Take();
  EXPECT_EQ(Play(B({0xB0, 7, 100})), std::vector<Sent>{Short(Msg(0xB0, 7, 50))});
  EXPECT_EQ(rig.monitor.channels[0].volume, 100);
  EXPECT_EQ(Play(B({0xB1, 7, 100})), std::vector<Sent>{Short(Msg(0xB1, 7, 100))});
}

// A row sets either byteField or flagField and leaves the other null, and the test skips the null
// one. For a flag, an expected value other than 0 means true.
struct ControllerCase {
  const char* name;
  std::string bytes;
  RelaxedAtomic<uint8_t> MonitorChannel::*byteField;
  RelaxedAtomic<bool> MonitorChannel::*flagField;
  int expected;
};

class MonitoredEventTest : public EventPlayTest, public testing::WithParamInterface<ControllerCase> {};

TEST_P(MonitoredEventTest, StoresItsValueAndSendsTheMessageUnchanged) {
  const ControllerCase& c = GetParam();
  const std::vector<Sent> sent = Play(c.bytes);
  const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
  // Rebuilds the packed short message, status in the lowest byte. A two-byte event leaves the
  // third byte 0: C3 05 gives 0x0005C3.
  const uint32_t message = p[0] | (p[1] << 8) | (c.bytes.size() > 2 ? p[2] << 16 : 0);
  EXPECT_EQ(sent, std::vector<Sent>{Short(message)});
  const MonitorChannel& channel = rig.monitor.channels[p[0] & 15];
  if (c.byteField != nullptr) {
    EXPECT_EQ((channel.*c.byteField).Load(), c.expected);
  }
  if (c.flagField != nullptr) {
    EXPECT_EQ((channel.*c.flagField).Load(), c.expected != 0);
  }
}

using M = MonitorChannel;

// Program is stored one up (5 becomes 6) and pitch bend keeps just its second data byte, 0x20.
// Switch controllers turn on from 64, so 63 gives false. The last two rows name a field the event
// must leave alone and expect its default.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitoredEventTest,
    testing::Values(ControllerCase{"program", B({0xC3, 5}), &M::programPlusOne, nullptr, 6},
                    ControllerCase{"pitch_bend", B({0xE4, 0x7F, 0x20}), &M::pitchBendMsb, nullptr, 0x20},
                    ControllerCase{"bank_msb", B({0xB5, 0, 8}), &M::bankMsb, nullptr, 8},
                    ControllerCase{"bank_lsb", B({0xB5, 32, 3}), &M::bankLsb, nullptr, 3},
                    ControllerCase{"modulation", B({0xB6, 1, 70}), &M::modulation, nullptr, 70},
                    ControllerCase{"pan", B({0xB7, 10, 0}), &M::pan, nullptr, 0},
                    ControllerCase{"expression", B({0xB8, 11, 90}), &M::expression, nullptr, 90},
                    ControllerCase{"reverb", B({0xB9, 91, 1}), &M::reverb, nullptr, 1},
                    ControllerCase{"chorus", B({0xBA, 93, 2}), &M::chorus, nullptr, 2},
                    ControllerCase{"variation", B({0xBB, 94, 3}), &M::variation, nullptr, 3},
                    ControllerCase{"hold_on_at_64", B({0xBC, 64, 64}), nullptr, &M::hold, 1},
                    ControllerCase{"portamento_off_at_63", B({0xBD, 65, 63}), nullptr, &M::portamento, 0},
                    ControllerCase{"sostenuto", B({0xBE, 66, 127}), nullptr, &M::sostenuto, 1},
                    ControllerCase{"soft", B({0xBF, 67, 100}), nullptr, &M::soft, 1},
                    ControllerCase{"other_controller_changes_nothing", B({0xB0, 74, 9}), &M::volume, nullptr, 100},
                    ControllerCase{"channel_pressure_changes_nothing", B({0xD0, 9}), &M::expression, nullptr, 127}),
    [](const testing::TestParamInfo<ControllerCase>& p) { return p.param.name; });

// The length 10 counts the bytes after it, F7 included. The byte before F7 stays 0 whatever the
// block and mode, and the message must still be recognised.
std::string RhythmPart(int block, int mode) {
  return B({0xF0, 10, 0x41, 0x10, 0x42, 0x12, 0x40, 0x10 | block, 0x15, mode, 0x00, 0xF7});
}

// Block 1 addresses channel 0, block 0 channel 9 and block A channel 10; mode 0 clears the flag, 1
// and 2 set it. Channel 9 starts as a drum channel, so clearing it is a visible change.
TEST_F(EventPlayTest, RhythmPartMessagesSetTheAddressedChannelsDrumFlag) {
  Play(RhythmPart(1, 1));
  EXPECT_TRUE(rig.monitor.channels[0].drum);
  Play(RhythmPart(0, 0));
  EXPECT_FALSE(rig.monitor.channels[9].drum);
  Play(RhythmPart(0xA, 2));
  EXPECT_TRUE(rig.monitor.channels[10].drum);
  const std::vector<Sent> sent = Play(RhythmPart(1, 0));
  EXPECT_FALSE(rig.monitor.channels[0].drum);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].messageClass, kSysExRhythmPartOff + 0);
  EXPECT_EQ(sent[0].bytes.size(), 11u);
  // A drum channel's notes are not transposed.
  rig.monitor.transpose = 5;
  EXPECT_EQ(Play(B({0x9A, 40, 1})), std::vector<Sent>{Short(Msg(0x9A, 40, 1))});
}

// Pan, mute and a drum flag are first moved off their defaults, so the checks show what is reset
// and what is kept. The scaled volume must follow the reset message: sent before it, the device's
// own reset would undo it.
TEST_F(EventPlayTest, ResetMessagesSetTheirFlagAndResetControllersAfterSending) {
  rig.monitor.gs = true;
  rig.monitor.channels[4].pan = 0;
  rig.monitor.SetMute(2, true);
  rig.monitor.channels[9].drum = false;
  rig.recorder->Take();
  const std::vector<Sent> sent = Play(B({0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], test::Long({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, kSysExGmSystemOn));
  EXPECT_EQ(sent[1], Short(Msg(0xB2, 7, 50)));  // the muted channel's volume again
  EXPECT_TRUE(rig.monitor.gm);
  EXPECT_TRUE(rig.monitor.gs);  // the others keep theirs
  EXPECT_FALSE(rig.monitor.xg);
  EXPECT_EQ(rig.monitor.channels[4].pan, 64);
  EXPECT_TRUE(rig.monitor.channels[9].drum);
  EXPECT_TRUE(rig.monitor.channels[2].muted);
}

TEST_F(EventPlayTest, OtherSystemExclusiveIsSentWhole) {
  EXPECT_EQ(Play(B({0xF7, 2, 0xF3, 1})), std::vector<Sent>{test::Long({0xF7, 0xF3, 1}, kSysExOther)});
}

// Lyrics are taken from tracks 3 and 1 alike and the newest wins; the plain texts come on track 0,
// and there the first one is kept.
TEST_F(EventPlayTest, LyricsReplaceEachOtherAndTheFirstTextStays) {
  Play(B({0xFF, 0x05, 2, 'l', '1'}), 3);
  Play(B({0xFF, 0x01, 2, 't', '1'}));
  Play(B({0xFF, 0x05, 2, 'l', '2'}), 1);
  Play(B({0xFF, 0x01, 2, 't', '2'}));
  EXPECT_STREQ(rig.song.Lyric(), "l2");
  EXPECT_STREQ(rig.song.Text(), "t1");
  EXPECT_TRUE(rig.recorder->Take().empty());
}

TEST(MidiMonitorTest, StartsWithTheDefaults) {
  CurrentPort port;
  MidiMonitor m(port);
  EXPECT_FLOAT_EQ(m.speed, 1.0f);
  EXPECT_EQ(m.transpose, 0);
  EXPECT_EQ(m.muteLevel, 6);
  EXPECT_FLOAT_EQ(m.flowSpeed, 64.0f);
  EXPECT_EQ(m.flowSpeedTarget, 64);
  for (int c = 0; c < 16; ++c) {
    const MonitorChannel& ch = m.channels[c];
    EXPECT_EQ(ch.channel, c);
    EXPECT_EQ(ch.flowDisplay, c < 4);
    EXPECT_EQ(ch.drumFlowDisplay, c == 9);
    EXPECT_EQ(ch.drum, c == 9);
    EXPECT_EQ(ch.programPlusOne, 1);
    EXPECT_EQ(ch.volume, 100);
    EXPECT_EQ(ch.expression, 127);
    EXPECT_EQ(ch.pan, 64);
    EXPECT_EQ(ch.pitchBendMsb, 64);
    EXPECT_EQ(ch.reverb, 40);
    EXPECT_EQ(ch.chorus, 0);
    EXPECT_FALSE(ch.hold);
  }
}

// The volume sent for a muted channel is stored * level / 12: 90 gives 45 at level 6, 0 at 0 and
// 90 at 12. Changing the level sends again for the muted channel, and unmuting sends the stored 90
// whatever the level.
TEST_F(EventPlayTest, MuteSendsTheScaledVolumeAndUnmuteTheStoredOne) {
  Play(B({0xB3, 7, 90}));
  rig.monitor.SetMute(3, true);
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0xB3, 7, 45))});
  rig.monitor.SetMute(3, true);  // no change: nothing
  EXPECT_TRUE(rig.recorder->Take().empty());
  rig.monitor.SetMuteLevel(0);
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0xB3, 7, 0))});
  rig.monitor.SetMuteLevel(200);  // held at 12: full volume
  EXPECT_EQ(rig.monitor.muteLevel, 12);
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0xB3, 7, 90))});
  rig.monitor.SetMuteLevel(4);
  rig.recorder->Take();
  rig.monitor.SetMute(3, false);
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0xB3, 7, 90))});
  // The reset sends a muted channel's default volume scaled: 4 * 100 / 12.
  rig.monitor.SetMute(5, true);
  rig.recorder->Take();
  rig.monitor.ResetControllers();
  EXPECT_EQ(rig.recorder->Take(), std::vector<Sent>{Short(Msg(0xB5, 7, 33))});
}

// The argument counts sixtieths of a second, and the share moved is 0.2 times it: 64 + 64 * 0.2 =
// 76.8. Two sixtieths in one call move 0.4 of what is left, to 97.28; two calls of one would move
// 0.36.
TEST(MidiMonitorTest, FlowSpeedMovesAFifthOfTheWayPerSixtiethOfASecond) {
  CurrentPort port;
  MidiMonitor m(port);
  m.flowSpeedTarget = 128;
  m.SmoothFlowSpeed(1.0f);
  EXPECT_FLOAT_EQ(m.flowSpeed, 76.8f);
  m.SmoothFlowSpeed(2.0f);
  EXPECT_FLOAT_EQ(m.flowSpeed, 76.8f + (128.0f - 76.8f) * 0.4f);
}

}  // namespace
}  // namespace qumbra
