#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/channel_events.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/tempo_event.h"
#include "player/time_signature_event.h"
#include "player_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

using test::B;
using test::Ev;
using test::Header;
using test::LoadBytes;
using test::Meta;
using test::Smf;
using test::Track;

// (tick, message) of every channel event, in song order.
std::vector<std::pair<uint32_t, uint32_t>> ChannelEvents(const Song& song) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& e : song.Events()) {
    if (auto* c = dynamic_cast<const ChannelEvent*>(e.get())) out.emplace_back(c->Tick(), c->Message());
  }
  return out;
}

std::string NoteOn(uint32_t delta, int channel, int note) { return Ev(delta, {0x90 | channel, note, 100}); }

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool loads;
};

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, AcceptsOrRejects) {
  const HeaderCase& c = GetParam();
  test::PlayerRig rig;
  ASSERT_TRUE(rig.Load(Smf(96, {NoteOn(0, 0, 60)})));  // a song to replace
  EXPECT_EQ(rig.Load(c.bytes), c.loads);
  EXPECT_EQ(rig.song.Loaded(), c.loads);
  if (c.loads) {
    EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kStopped);
  } else {
    EXPECT_TRUE(rig.song.Events().empty());
    EXPECT_EQ(rig.sequencer.GetState(), Sequencer::kNoSong);
  }
}

const std::string kTrack = Track(NoteOn(0, 0, 60) + test::EndOfTrack());

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTest,
    testing::Values(
        HeaderCase{"format_0", Header(0, 1, 96) + kTrack, true},
        HeaderCase{"format_1", Header(1, 1, 96) + kTrack, true},
        HeaderCase{"format_2", Header(2, 1, 96) + kTrack, false},
        HeaderCase{"format_256", Header(256, 1, 96) + kTrack, false},
        HeaderCase{"smpte_division", Header(1, 1, 0xE728) + kTrack, false},
        HeaderCase{"division_0", Header(1, 1, 0) + kTrack, false},
        HeaderCase{"division_max", Header(1, 1, 0x7FFF) + kTrack, true},
        HeaderCase{"wrong_magic", "MThD" + Header(1, 1, 96).substr(4) + kTrack, false},
        HeaderCase{"header_length_7", "MThd" + test::Be32(7) + Header(1, 1, 96).substr(8) + B({0}) + kTrack, false},
        HeaderCase{"track_count_ignored", Header(1, 9, 96) + kTrack, true},
        HeaderCase{"header_only", Header(1, 0, 480), true},
        HeaderCase{"header_cut_off", Header(1, 1, 96).substr(0, 13), false},
        HeaderCase{"empty", "", false},
        HeaderCase{"chunk_order_wrong", kTrack + Header(1, 1, 96), false}),
    [](const testing::TestParamInfo<HeaderCase>& p) { return p.param.name; });

TEST(SongLoader, SameTickEventsComeInTrackOrderAndFileOrderWithinATrack) {
  Song song;
  // Track 0: notes 60, 61 at tick 0 and 62 at 10; track 1: 70 at 0 and 71
  // at 10; track 2: 80 at 5.
  ASSERT_TRUE(LoadBytes(song, Smf(96, {NoteOn(0, 0, 60) + NoteOn(0, 0, 61) + NoteOn(10, 0, 62),
                                       NoteOn(0, 1, 70) + NoteOn(10, 1, 71), NoteOn(5, 2, 80)})));
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, Msg(0x90, 60, 100)}, {0, Msg(0x90, 61, 100)},  {0, Msg(0x91, 70, 100)},
      {5, Msg(0x92, 80, 100)}, {10, Msg(0x90, 62, 100)}, {10, Msg(0x91, 71, 100)}};
  EXPECT_EQ(ChannelEvents(song), expected);
}

TEST(SongLoader, LaterTrackInterleavesAndGoesBeforeEarlierTicks) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {NoteOn(20, 0, 60) + NoteOn(20, 0, 61),  // ticks 20, 40
                                       NoteOn(0, 1, 70) + NoteOn(30, 1, 71) + NoteOn(20, 1, 72)})));  // 0, 30, 50
  std::vector<uint32_t> ticks;
  for (const auto& e : ChannelEvents(song)) ticks.push_back(e.first);
  EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 20, 30, 40, 50}));
}

// Tracks of note-ons on channel (track mod 16) with pseudo-random keys and
// the delta times nextDelta(random) chooses, random(range) giving 0 to
// range - 1; reading receives every (tick, message) in file order.
template <class NextDelta>
std::vector<std::string> RandomTracks(uint32_t seed, int trackCount, int eventsPerTrack, NextDelta nextDelta,
                                      std::vector<std::pair<uint32_t, uint32_t>>& reading) {
  auto random = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  std::vector<std::string> tracks;
  for (int t = 0; t < trackCount; ++t) {
    std::string events;
    uint32_t tick = 0;
    for (int e = 0; e < eventsPerTrack; ++e) {
      const uint32_t delta = nextDelta(random);
      tick += delta;
      const int note = static_cast<int>(random(128));
      events += Ev(delta, {0x90 | (t % 16), note, 1 + e});
      reading.emplace_back(tick, test::Msg(0x90 | (t % 16), note, 1 + e));
    }
    tracks.push_back(events);
  }
  return tracks;
}

// Many tracks jumping about in time, so that the merge meets many runs: the
// result must still be the events in reading order, stably sorted by tick.
TEST(SongLoader, ManyTracksMergeAsAStableSortByTick) {
  std::vector<std::pair<uint32_t, uint32_t>> reading;  // (tick, message) in file order
  const auto tracks = RandomTracks(12345, 60, 50, [](auto& random) -> uint32_t {
    if (random(4) == 0) return 0;
    return random(3) == 0 ? random(5000) : random(20);
  }, reading);
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, tracks)));
  std::stable_sort(reading.begin(), reading.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(ChannelEvents(song), reading);
}

// The order the loader has always given: each event, in the order of
// reading, goes after every event already read whose tick is at or before
// its own. A track whose delta times sum past 32 bits wraps to small ticks
// again, and its events still go by their wrapped ticks.
std::vector<std::pair<uint32_t, uint32_t>> InsertedAfterEarlierTicks(
    const std::vector<std::pair<uint32_t, uint32_t>>& reading) {
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (const auto& event : reading) {
    auto place = order.begin();
    for (auto it = order.begin(); it != order.end(); ++it) {
      if (it->first <= event.first) place = it + 1;
    }
    order.insert(place, event);
  }
  return order;
}

TEST(SongLoader, TicksThatWrapPast32BitsAndEqualTicksAcrossTracksKeepTheOrderOfInsertion) {
  Song song;
  // Track 0: a at 0xFFFFFFF0, then b and c at 0x10 after the wrap. Track 1:
  // d at 0, e at 0x10, f at 0xFFFFFFF0.
  ASSERT_TRUE(LoadBytes(song, Smf(96, {NoteOn(0xFFFFFFF0, 0, 1) + NoteOn(0x20, 0, 2) + NoteOn(0, 0, 3),
                                       NoteOn(0, 1, 4) + NoteOn(0x10, 1, 5) + NoteOn(0xFFFFFFE0, 1, 6)})));
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x00, Msg(0x91, 4, 100)}, {0x10, Msg(0x90, 2, 100)},       {0x10, Msg(0x90, 3, 100)},
      {0x10, Msg(0x91, 5, 100)}, {0xFFFFFFF0, Msg(0x90, 1, 100)}, {0xFFFFFFF0, Msg(0x91, 6, 100)}};
  EXPECT_EQ(ChannelEvents(song), expected);
  EXPECT_EQ(ChannelEvents(song), InsertedAfterEarlierTicks({{0xFFFFFFF0, Msg(0x90, 1, 100)},
                                                            {0x10, Msg(0x90, 2, 100)},
                                                            {0x10, Msg(0x90, 3, 100)},
                                                            {0x00, Msg(0x91, 4, 100)},
                                                            {0x10, Msg(0x91, 5, 100)},
                                                            {0xFFFFFFF0, Msg(0x91, 6, 100)}}));
}

// Tracks of few distinct ticks, some wrapping several times, so that many
// events share a tick within and across tracks.
TEST(SongLoader, WrappingTracksMergeAsIfEachEventWereInsertedAfterThoseAtOrBeforeItsTick) {
  std::vector<std::pair<uint32_t, uint32_t>> reading;  // (tick, message) in file order
  // Small steps, or a jump of nearly 2^32 that lands a few ticks before or after.
  const auto tracks = RandomTracks(777, 12, 40, [](auto& random) -> uint32_t {
    return random(5) == 0 ? 0xFFFFFFFFu - random(8) : random(3);
  }, reading);
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, tracks)));
  EXPECT_EQ(ChannelEvents(song), InsertedAfterEarlierTicks(reading));
}

// A sparse file: the bytes past the song are a hole and cost no disk. Read,
// it would load; refused by its size, it is never read.
TEST(SongLoader, FileOverTheLimitIsRefusedWithItsReason) {
  test::TempFile file(Smf(96, {NoteOn(0, 0, 60)}), "large.mid");
  std::filesystem::resize_file(file.Path(), Song::kMaxFileBytes + 1);
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {NoteOn(0, 0, 61)})));  // a song to replace
  EXPECT_FALSE(song.Load(file.c_str()));
  EXPECT_EQ(song.LoadError(), "larger than 268435456 bytes");  // 256 MB
  EXPECT_FALSE(song.Loaded());
  EXPECT_TRUE(song.Events().empty());
}

TEST(SongLoader, TrackWithoutEndOfTrackEndsAtItsLengthAndBytesAfterEndOfTrackAreSkipped) {
  Song song;
  const std::string file = Header(1, 2, 96) + Track(NoteOn(0, 0, 60) + NoteOn(10, 0, 61)) +  // no End of Track
                           Track(NoteOn(0, 1, 70) + test::EndOfTrack() + NoteOn(0, 1, 71));
  ASSERT_TRUE(LoadBytes(song, file));
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0, Msg(0x90, 60, 100)}, {0, Msg(0x91, 70, 100)}, {10, Msg(0x90, 61, 100)}};
  EXPECT_EQ(ChannelEvents(song), expected);
}

TEST(SongLoader, ChunksOfOtherTypesAreSkippedAndDoNotCountAsTracks) {
  Song song;
  const std::string file = Header(1, 2, 96) + "Junk" + test::Be32(2) + B({1, 2}) +
                           Track(Meta(0, 3, "Title") + NoteOn(0, 0, 60) + test::EndOfTrack()) + "XFIH" +
                           test::Be32(0) + Track(NoteOn(0, 1, 70) + test::EndOfTrack());
  ASSERT_TRUE(LoadBytes(song, file));
  EXPECT_EQ(ChannelEvents(song).size(), 2u);
  EXPECT_STREQ(song.Title(), "Title");  // the first track chunk is track 0
}

struct GarbageCase {
  const char* name;
  std::string after;  // what follows the first track
};

class GarbageAfterTrackTest : public testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageAfterTrackTest, EndsTheReadingAndKeepsTheTracksBefore) {
  Song song;
  const std::string file = Header(1, 2, 96) + Track(NoteOn(0, 0, 60) + test::EndOfTrack()) + GetParam().after +
                           Track(NoteOn(0, 1, 70) + test::EndOfTrack());
  ASSERT_TRUE(LoadBytes(song, file));
  EXPECT_EQ(ChannelEvents(song).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GarbageAfterTrackTest,
    testing::Values(GarbageCase{"stray_byte", B({0x00})}, GarbageCase{"binary_type", B({0x00, 0xFF, 1, 2}) + test::Be32(0)},
                    GarbageCase{"length_past_the_end", "Junk" + test::Be32(1000)}),
    [](const testing::TestParamInfo<GarbageCase>& p) { return p.param.name; });

TEST(SongLoader, RunningStatusContinuesIntoTheNextTrackAndTheNextFile) {
  Song song;
  // Track 1 starts with data bytes: they continue track 0's note-on status.
  ASSERT_TRUE(LoadBytes(song, Smf(96, {Ev(0, {0xC2, 5}) + Ev(0, {0x93, 60, 100}), Ev(0, {61, 90})})));
  using test::Msg;
  EXPECT_EQ(ChannelEvents(song).back(), std::make_pair(0u, Msg(0x93, 61, 90)));
  // A new file starting with a data byte still continues it.
  ASSERT_TRUE(LoadBytes(song, Smf(96, {Ev(0, {62, 80})})));
  EXPECT_EQ(ChannelEvents(song), (std::vector<std::pair<uint32_t, uint32_t>>{{0, Msg(0x93, 62, 80)}}));
  // Meta and system-exclusive events leave it alone.
  ASSERT_TRUE(LoadBytes(song, Smf(96, {Ev(0, {0xB1, 7, 100}) + Meta(0, 1, "x") + Ev(0, {0xF0, 1, 0xF7}) +
                                       Ev(0, {10, 64})})));
  EXPECT_EQ(ChannelEvents(song).back(), std::make_pair(0u, Msg(0xB1, 10, 64)));
  EXPECT_EQ(song.RunningStatus(), 0xB1);
}

TEST(SongLoader, TwoSongsKeepTheirOwnRunningStatus) {
  Song first;
  Song second;
  ASSERT_TRUE(LoadBytes(first, Smf(96, {Ev(0, {0x95, 60, 1})})));
  // Nothing before it in this song: a data byte without status sends nothing.
  ASSERT_TRUE(LoadBytes(second, Smf(96, {Ev(0, {61, 90})})));
  EXPECT_TRUE(ChannelEvents(second).empty());
  EXPECT_EQ(first.RunningStatus(), 0x95);
  EXPECT_EQ(second.RunningStatus(), 0);
}

TEST(SongLoader, UnexpectedStatusIsReportedAndReadingGoesOnFromThatByteAsADeltaTime) {
  Song song;
  // After the F1 the bytes F1 00 read as a delta of 0x71 << 7 = 14464 ticks.
  const std::string file = Smf(96, {NoteOn(0, 0, 60) + B({0x00, 0xF1, 0x00}) + B({0x90, 62, 100})});
  SetMessageBoxesToStderrOnly(true);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LoadBytes(song, file));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unexpected\n");
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, Msg(0x90, 60, 100)},
                                                               {14464, Msg(0x90, 62, 100)}};
  EXPECT_EQ(ChannelEvents(song), expected);
}

TEST(SongLoader, LengthAndEndTickOfTheExample) {
  Song song;
  // Division 480, no tempo events, last note-off at tick 1920.
  ASSERT_TRUE(LoadBytes(song, Smf(480, {NoteOn(0, 0, 60) + Ev(1920, {0x80, 60, 0}) + Ev(100, {0xB0, 7, 1})})));
  EXPECT_EQ(song.LengthMs(), 3000u);
  EXPECT_EQ(song.EndTick(), 2880u);
  EXPECT_EQ(song.LastBar(), 1u);  // bar 1 spans 1920-3839
}

TEST(SongLoader, SongWithoutEventsLastsOneSecond) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Header(1, 0, 480)));
  EXPECT_TRUE(song.Events().empty());
  EXPECT_EQ(song.LengthMs(), 1000u);
  EXPECT_EQ(song.EndTick(), 960u);
  EXPECT_EQ(song.LastBar(), 0u);
}

TEST(SongLoader, LengthUsesTheTempoInForceAtTheLastNote) {
  Song song;
  // 1 s per quarter from tick 0; 0.25 s per quarter from tick 960 (at 2000 ms).
  // Last note at 1440: 2000 + 480 * 250000 / 480000 = 2250, + 1000.
  ASSERT_TRUE(LoadBytes(song, Smf(480, {test::Tempo(0, 1000000) + test::Tempo(960, 250000),
                                        NoteOn(1440, 0, 60) + Ev(0, {0x80, 60, 0})})));
  ASSERT_EQ(song.TempoMap().size(), 2u);
  EXPECT_EQ(song.TempoMap()[1]->StartMs(), 2000u);
  EXPECT_EQ(song.LengthMs(), 3250u);
  EXPECT_EQ(song.EndTick(), 1440u + 1920u);  // one second at 0.25 s per quarter
}

TEST(SongLoader, TempoMapStartTimes) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(480, {test::Tempo(0, 600000) + test::Tempo(960, 500000) + test::Tempo(480, 400000)})));
  ASSERT_EQ(song.TempoMap().size(), 3u);
  EXPECT_EQ(song.TempoMap()[0]->StartMs(), 0u);
  EXPECT_EQ(song.TempoMap()[1]->StartMs(), 1200u);
  EXPECT_EQ(song.TempoMap()[2]->StartMs(), 1700u);
}

TEST(SongLoader, FirstTempoAfterTickZeroStartsAtTheDefaultTempo) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {test::Tempo(100, 300000)})));
  EXPECT_EQ(song.TempoMap()[0]->StartMs(), 520u);  // 100 * 500 / 96 = 520.8
}

TEST(SongLoader, TimeSignatureBarIndices) {
  Song song;
  // 3/4 at 0; 4/4 at 5760 (4 bars of 3/4 at division 480); 6/8 at 5760 + 1920
  // + 100, into the second bar of 4/4, so it counts from the next bar.
  ASSERT_TRUE(LoadBytes(song, Smf(480, {test::TimeSig(0, 3, 2) + test::TimeSig(5760, 4, 2) + test::TimeSig(2020, 6, 3)})));
  ASSERT_EQ(song.TimeSignatures().size(), 3u);
  EXPECT_EQ(song.TimeSignatures()[0]->BarIndex(), 0u);
  EXPECT_EQ(song.TimeSignatures()[1]->BarIndex(), 4u);
  EXPECT_EQ(song.TimeSignatures()[2]->BarIndex(), 6u);
}

TEST(SongLoader, FirstTimeSignatureAfterTickZeroRoundsUpIn44) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {test::TimeSig(385, 3, 2)})));  // just past bar 1 of 4/4 (384)
  EXPECT_EQ(song.TimeSignatures()[0]->BarIndex(), 2u);
}

TEST(SongLoader, BarIndexCountsPast255) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {test::TimeSig(0, 1, 2) + test::TimeSig(96 * 300, 4, 2)})));
  EXPECT_EQ(song.TimeSignatures()[1]->BarIndex(), 300u);
}

TEST(SongLoader, LastBarFollowsTimeSignatures) {
  Song song;
  // 3/4 from tick 0 at division 100 (bars of 300); last note at 1000, end
  // tick 1000 + 200 = 1200: bars start at 0, 300, ..., 1200, so bar 4.
  ASSERT_TRUE(LoadBytes(song, Smf(100, {test::TimeSig(0, 3, 2), NoteOn(1000, 0, 60)})));
  EXPECT_EQ(song.EndTick(), 1200u);
  EXPECT_EQ(song.LastBar(), 4u);
}

TEST(SongLoader, TimeSignatureRepeatedInEveryTrackStartsOneBar) {
  Song song;
  // 3/4 at tick 0 in three tracks; last note at 1000, end tick 1200 (division
  // 100): bars start at 0, 300, ..., 1200.
  ASSERT_TRUE(LoadBytes(song, Smf(100, {test::TimeSig(0, 3, 2), test::TimeSig(0, 3, 2) + NoteOn(1000, 0, 60),
                                        test::TimeSig(0, 3, 2)})));
  ASSERT_EQ(song.TimeSignatures().size(), 3u);
  EXPECT_EQ(song.TimeSignatures()[2]->BarIndex(), 0u);
  EXPECT_EQ(song.LastBar(), 4u);
}

TEST(SongLoader, OfSignaturesAtOneTickTheLastIsInForce) {
  Song song;
  // 4/4 then 2/4 at 0 (bars of 200 at division 100): end tick 1200 is bar 6.
  ASSERT_TRUE(LoadBytes(song, Smf(100, {test::TimeSig(0, 4, 2) + test::TimeSig(0, 2, 2) + NoteOn(1000, 0, 60)})));
  EXPECT_EQ(song.LastBar(), 6u);
}

TEST(SongLoader, LastBarIsTheBarTheDisplayShowsAtTheEnd) {
  test::PlayerRig rig;
  // Division 10: bars of 40 ticks in 4/4. A signature at tick 50, off the
  // grid, starts bar 2 there; the end tick 60 (the last note at 40 plus one
  // second) lies in it, before the old grid's next bar start at 80.
  ASSERT_TRUE(rig.Load(Smf(10, {test::TimeSig(50, 4, 2), Ev(40, {0x90, 60, 1})})));
  ASSERT_EQ(rig.song.EndTick(), 60u);
  EXPECT_EQ(rig.song.TimeSignatures()[0]->BarIndex(), 2u);  // ceil(50 / 40)
  EXPECT_EQ(rig.song.LastBar(), 2u);
  rig.sequencer.Play();
  uint32_t shown = 0;
  while (!rig.sequencer.ClockStep()) shown = rig.sequencer.CurrentBar();
  EXPECT_EQ(shown, rig.song.LastBar());
}

TEST(SongLoader, DegenerateTimeSignaturesStillEndTheBarWalk) {
  Song song;
  // Numerator 0 and a denominator of 2^255 give bars shorter than a tick;
  // with a far last note the bar count is large but computed at once.
  ASSERT_TRUE(LoadBytes(song, Smf(1, {test::TimeSig(0, 0, 255), NoteOn(0x0FFFFFFF, 0, 60)})));
  EXPECT_EQ(song.LengthMs(), UINT32_MAX);       // 1.3e11 ms, held at the 32-bit end
  EXPECT_EQ(song.EndTick(), 0x0FFFFFFFu + 2u);  // still one second after the last note
  EXPECT_EQ(song.LastBar(), 0x0FFFFFFFu + 2u);
}

TEST(SongLoader, TextsComeFromTheRightTracks) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {Meta(0, 2, "(c) first") + Meta(0, 3, "Title") + Meta(0, 3, "Second name"),
                                       Meta(0, 3, "Track one name") + Meta(0, 2, "(c) second")})));
  ASSERT_NE(song.Title(), nullptr);
  EXPECT_STREQ(song.Title(), "Title");
  EXPECT_STREQ(song.Copyright(), "(c) first");
  EXPECT_EQ(song.Lyric(), nullptr);
  EXPECT_EQ(song.Text(), nullptr);
}

TEST(SongLoader, NameOnlyOnTrackOneIsNoTitleButItsCopyrightCounts) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {NoteOn(0, 0, 60), Meta(0, 3, "Track one name") + Meta(0, 2, "(c)")})));
  EXPECT_EQ(song.Title(), nullptr);
  EXPECT_STREQ(song.Copyright(), "(c)");
}

TEST(SongLoader, SecondLoadReplacesEverything) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {Meta(0, 3, "One") + Meta(0, 2, "c1") + test::Tempo(0, 400000) +
                                       test::TimeSig(0, 3, 2) + Ev(0, {0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7}) +
                                       NoteOn(0, 0, 60)})));
  EXPECT_TRUE(song.HasReset());
  ASSERT_TRUE(LoadBytes(song, Smf(480, {NoteOn(10, 0, 61)})));
  EXPECT_EQ(song.Title(), nullptr);
  EXPECT_EQ(song.Copyright(), nullptr);
  EXPECT_TRUE(song.TempoMap().empty());
  EXPECT_TRUE(song.TimeSignatures().empty());
  EXPECT_FALSE(song.HasReset());
  EXPECT_EQ(song.Division(), 480);
  EXPECT_EQ(ChannelEvents(song).size(), 1u);
}

TEST(SongLoader, FailedLoadKeepsDivisionAndLength) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(480, {NoteOn(0, 0, 60) + Ev(1920, {0x80, 60, 0})})));
  ASSERT_FALSE(LoadBytes(song, Header(2, 1, 96)));
  EXPECT_FALSE(song.Loaded());
  EXPECT_TRUE(song.Events().empty());
  EXPECT_EQ(song.Division(), 480);
  EXPECT_EQ(song.LengthMs(), 3000u);
  EXPECT_EQ(song.EndTick(), 2880u);
}

TEST(SongLoader, LoadsFromAFileAndAQuotedPath) {
  test::TempFile file(Smf(96, {NoteOn(0, 0, 60)}), "song.mid");
  Song song;
  ASSERT_TRUE(song.Load(file.c_str()));
  EXPECT_EQ(ChannelEvents(song).size(), 1u);
  ASSERT_TRUE(song.Load(("\"" + file.Path() + "\"").c_str()));
  EXPECT_EQ(ChannelEvents(song).size(), 1u);
  EXPECT_FALSE(song.Load((file.Path() + ".missing").c_str()));
  EXPECT_FALSE(song.Loaded());
}

// A small file holding every kind of event: cut off at each length, it must
// load what lies before the cut (or be refused while the header is
// incomplete), never read past the end, and stay playable.
TEST(SongLoader, TruncatedAtEveryPositionLoadsUpToTheDamage) {
  const std::string file = Smf(96, {Meta(0, 3, "name") + test::Tempo(0, 400000) + test::TimeSig(0, 3, 2) +
                                         Ev(0, {0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7}) + NoteOn(0, 0, 60) +
                                         Ev(200, {61, 90}) + Ev(10, {0x80, 60, 0}),
                                     NoteOn(0, 1, 70) + Ev(0x81, {0x81, 70, 0})});
  Song full;
  ASSERT_TRUE(LoadBytes(full, file));
  const size_t fullEvents = full.Events().size();
  size_t previous = 0;
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    test::PlayerRig rig;
    // Loaded from an exactly sized copy, so reading past it is caught.
    const std::vector<uint8_t> bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    auto owned = std::make_unique<uint8_t[]>(cut);
    std::copy(bytes.begin(), bytes.end(), owned.get());
    const bool loaded = rig.song.LoadImage(owned.get(), cut);
    EXPECT_EQ(loaded, cut >= 14);
    if (!loaded) continue;
    const size_t events = rig.song.Events().size();
    EXPECT_GE(events, previous);  // more data never loses events
    EXPECT_LE(events, fullEvents);
    previous = events;
    EXPECT_GE(rig.song.LengthMs(), Song::kTailMs);
    rig.sequencer.Play();
    for (int i = 0; i < 1000 && rig.sequencer.Playing(); ++i) rig.sequencer.ClockStep();
    EXPECT_FALSE(rig.sequencer.Playing());
  }
  EXPECT_EQ(previous, fullEvents);
}

TEST(SongLoader, ChunkLengthPastTheEndLoadsTheEventsThatArePresent) {
  Song song;
  const std::string events = NoteOn(0, 0, 60) + NoteOn(1, 0, 61);
  ASSERT_TRUE(LoadBytes(song, Header(0, 1, 96) + "MTrk" + test::Be32(0xFFFFFFF0) + events));
  EXPECT_EQ(ChannelEvents(song).size(), 2u);
}

TEST(SongLoader, EventCrossingItsChunkEndIsCutOffThere) {
  Song song;
  // The first chunk says 6 bytes: its second note-on has no data bytes
  // before the chunk ends, and takes none from the next chunk, which is read
  // normally.
  ASSERT_TRUE(LoadBytes(song, Header(1, 2, 96) + "MTrk" + test::Be32(6) + NoteOn(0, 0, 60) + B({0x00, 0x90}) +
                                  Track(NoteOn(0, 1, 70) + test::EndOfTrack())));
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, Msg(0x90, 60, 100)}, {0, Msg(0x91, 70, 100)}};
  EXPECT_EQ(ChannelEvents(song), expected);
}

TEST(SongLoader, OverlongDeltaTimesAreReadWhole) {
  Song song;
  ASSERT_TRUE(LoadBytes(song, Smf(96, {B({0x80, 0x80, 0x80, 0x10, 0x90, 60, 1}) +  // 4 bytes: 16
                                       B({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x90, 61, 1})})));  // 6 bytes: 1
  using test::Msg;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{16, Msg(0x90, 60, 1)}, {17, Msg(0x90, 61, 1)}};
  EXPECT_EQ(ChannelEvents(song), expected);
}

}  // namespace
}  // namespace qumbra
