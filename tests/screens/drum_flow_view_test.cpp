// DRUM FLOW on real frames: eight lanes between two panels above the kit,
// percussion keys falling in their drums' lanes, the lanes of drums just
// struck glowing, and the beat and bar lines of the flows.
#include <gtest/gtest.h>

#include "gfx/pixel_rules.h"
#include "player/midi_monitor.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

constexpr Rect kView{212, 64, 632, 384};

// Lane i: left edge in the frame, width, lane colour index, separator colour,
// and where its falling note lies in the sheet.
struct Lane {
  int32_t x, width, colour;
  Pixel16 separator;
  int32_t noteY;
};
constexpr Lane kLanes[8] = {{314, 32, 0, 0x6318, 64}, {346, 24, 0, 0x6318, 68}, {370, 24, 1, 0x4210, 72},
                            {394, 32, 2, 0x6318, 76}, {426, 24, 3, 0x6318, 80}, {450, 24, 4, 0x4210, 84},
                            {474, 24, 5, 0x4210, 88}, {498, 32, 0, 0x6318, 64}};

void DrumFlow(ScreensRig& rig) {
  rig.Click(64 * 4 + 10, 8);
  ASSERT_EQ(rig.screens.CurrentScreen(), 5);
}

// See the flow views' test: 4 ticks a step, the first 4.8.
void PlayTo(ScreensRig& rig, std::vector<TickEvent> events, uint32_t tick) {
  events.push_back(TempoAt(0, 600000));
  ASSERT_TRUE(rig.player.Load(SongOf(480, std::move(events))));
  rig.player.sequencer.Play();
  rig.player.Steps(static_cast<int>(tick / 4));
  ASSERT_EQ(static_cast<uint32_t>(rig.player.sequencer.Position()), tick);
}

// The view's pixel at (x, y) while nothing sounds: panels at the sides,
// lanes with their separators, the separator rows and the kit.
::testing::AssertionResult ShowsStillView(const ScreensRig& rig) {
  const Pixel16 body = rig.panels.BodyColour();
  for (int32_t y = 64; y < 384; ++y)
    for (int32_t x = 212; x < 632; ++x) {
      Pixel16 want = 0;
      bool known = true;
      if (x == 313 || x == 530 || (x == 529 && y < 348)) {
        want = 0x6318;  // left of the first lane, and the lanes' right end
      } else if (x < 313 || x > 530) {
        // Panels: their body away from the edges.
        known = ((x > 214 && x < 311) || (x > 533 && x < 629)) && y > 72 && y < 380;
        want = body;
      } else if (y >= 352) {
        want = rig.sheet.PixelAt(224 + x - 314, 64 + y - 352);
      } else if (y >= 348) {
        want = rig.sheet.PixelAt(y == 348 ? 278 : y == 351 ? 280 : 279, 8);
      } else {
        for (const Lane& lane : kLanes) {
          if (x == lane.x - 1 || x == lane.x) {
            want = lane.separator;
            break;
          }
          if (x > lane.x && x < lane.x + lane.width) want = rig.sheet.PixelAt(464 + lane.colour, 68);
        }
      }
      if (known && rig.frame.PixelAt(x, y) != want)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << rig.frame.PixelAt(x, y) << ", not " << want;
    }
  // The header down to its bottom edge: no scroll bar.
  for (int32_t r = 0; r < 8; ++r)
    if (rig.frame.PixelAt(300, 44 + r) != rig.sheet.PixelAt(0, r))
      return ::testing::AssertionFailure() << "header row " << r;
  if (rig.frame.PixelAt(300, 60) != body) return ::testing::AssertionFailure() << "the header's body";
  return ::testing::AssertionSuccess();
}

TEST(DrumFlowView, LanesPanelsAndKitWhileStopped) {
  ScreensRig rig;
  DrumFlow(rig);
  rig.Idle();
  EXPECT_TRUE(ShowsStillView(rig));
  EXPECT_EQ(rig.frame.Clip(), rig.frame.Bounds());
  // Stopped after playing: no grid, no notes to come (the kick struck
  // 500 ms ago glows no more).
  PlayTo(rig, {NoteOnAt(0, 9, 36), NoteOnAt(480, 9, 36), NoteOnAt(960, 9, 38)}, 400);
  rig.Idle();
  ASSERT_FALSE(ShowsStillView(rig));
  rig.player.sequencer.Stop();
  rig.Idle();
  EXPECT_TRUE(ShowsStillView(rig));
}

TEST(DrumFlowView, NotesToComeFallInTheirDrumsLanes) {
  const struct {
    const char* name;
    uint32_t position, tick;
    int channel, key;
    int lane;
    int32_t y;
  } cases[] = {
      {"bass drum two quarters ahead", 0, 960, 9, 36, 3, 220},
      {"the other bass drum, a quarter ahead later on", 400, 880, 9, 35, 3, 284},
      {"crash 1", 0, 480, 9, 49, 0, 284},
      {"closed hi-hat", 0, 480, 9, 42, 1, 284},
      {"open hi-hat", 0, 480, 9, 46, 1, 284},
      {"snare", 0, 480, 9, 38, 2, 284},
      {"electric snare", 0, 480, 9, 40, 2, 284},
      {"high tom", 0, 480, 9, 50, 4, 284},
      {"low-mid tom", 0, 480, 9, 47, 5, 284},
      {"floor tom", 0, 480, 9, 41, 6, 284},
      {"crash 2 in the ride's lane", 0, 480, 9, 57, 7, 284},
      {"ride bell", 0, 480, 9, 53, 7, 284},
      {"due now", 100, 107, 9, 36, 3, 348},
      // Drawn unclipped: rows 60-63 lie in the header.
      {"288 rows ahead pokes into the header", 0, 2160, 9, 36, 3, 60},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    DrumFlow(rig);
    PlayTo(rig, {NoteOnAt(c.tick, c.channel, c.key)}, c.position);
    rig.Idle();
    const Lane& lane = kLanes[c.lane];
    EXPECT_TRUE(ShowsCopy(rig.frame, lane.x, c.y, rig.sheet, 440, lane.noteY, lane.width, 4, rig.frame.Bounds()))
        << c.name;
  }
}

TEST(DrumFlowView, NotesThatAreNotShown) {
  const struct {
    const char* name;
    TickEvent event;
  } cases[] = {
      {"pedal hi-hat", NoteOnAt(960, 9, 44)},
      {"hand clap", NoteOnAt(960, 9, 39)},
      {"channel 11 is not shown by default", NoteOnAt(960, 10, 36)},
      {"velocity 0", NoteOnAt(960, 9, 36, 0)},
      {"a fraction more than 288 rows ahead", NoteOnAt(2161, 9, 36)},
  };
  for (const auto& c : cases) {
    Surface16 without;
    {
      ScreensRig rig;
      DrumFlow(rig);
      PlayTo(rig, {NoteOnAt(4000, 0, 60)}, 0);
      rig.Idle();
      ASSERT_TRUE(without.CreateCopy(rig.frame));
    }
    ScreensRig rig;
    DrumFlow(rig);
    PlayTo(rig, {c.event, NoteOnAt(4000, 0, 60)}, 0);
    rig.Idle();
    EXPECT_TRUE(SameArea(rig.frame, 212, 44, without, 212, 44, 420, 340)) << c.name;
  }
}

TEST(DrumFlowView, TheChannelButtonsChooseTheChannels) {
  // Channel 10 by default; its button takes it away, channel 11's adds that
  // one, a right click leaves channel 10 alone. The display shift never
  // moves a drum.
  const struct {
    const char* name;
    std::vector<int32_t> clicks;  // channel buttons clicked, 0-15; -1: right click on channel 1's
    int channel;
    int8_t shift;
    bool shown;
  } cases[] = {
      {"channel 10", {}, 9, 0, true},
      {"channel 10 shifted", {}, 9, 5, true},
      {"channel 10 taken away", {9}, 9, 0, false},
      {"channel 11 added", {10}, 10, 0, true},
      {"channel 11 added, then only channel 10", {10, -1}, 10, 0, false},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    DrumFlow(rig);
    for (const int32_t b : c.clicks) {
      if (b < 0) {
        rig.RightClick(10, 70);
      } else {
        rig.Click(10, 70 + 20 * b);
      }
    }
    rig.player.monitor.displayShift = c.shift;
    PlayTo(rig, {NoteOnAt(960, c.channel, 36)}, 0);
    rig.player.sequencer.SoundingNotes().Add(static_cast<uint8_t>(c.channel), 38, 100);
    rig.Idle();
    EXPECT_EQ(ShowsCopy(rig.frame, 394, 220, rig.sheet, 440, 76, 32, 4, kView), c.shown) << c.name;
    // The snare's lane glows at the level of a fresh stroke.
    const Pixel16 lane = rig.sheet.PixelAt(465, 68);
    EXPECT_EQ(rig.frame.PixelAt(380, 330), c.shown ? AddPixel(rig.sheet.PixelAt(448 + 10, 10), lane, 16) : lane)
        << c.name;
  }
}

TEST(DrumFlowView, StruckDrumsLightTheirLanes) {
  const struct {
    const char* name;
    int key;
    uint32_t age;
    bool released;
    int lane;  // -1: none
    int32_t level;
  } cases[] = {
      {"crash 2 lights the ride's lane, wide", 57, 0, false, 7, 16},
      {"snare at 96 ms, narrow", 38, 96, false, 2, 8},
      {"held bass drum gets no minimum", 36, 180, false, 3, 1},
      {"released tom at 50 ms", 45, 50, true, 5, 11},
      {"faded at 192 ms", 49, 192, false, -1, 0},
      {"pedal hi-hat has no lane", 44, 0, false, -1, 0},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    DrumFlow(rig);
    rig.Idle();
    Surface16 before;
    ASSERT_TRUE(before.CreateCopy(rig.frame));
    rig.player.sequencer.SoundingNotes().Add(9, static_cast<uint8_t>(c.key), 100);
    if (c.released) rig.player.sequencer.SoundingNotes().Release(9, static_cast<uint8_t>(c.key));
    rig.player.sequencer.SoundingNotes().Update(c.age);
    rig.Idle();
    Surface16 want;
    ASSERT_TRUE(want.CreateCopy(before));
    if (c.lane >= 0) {
      const Lane& lane = kLanes[c.lane];
      for (int32_t j = 0; j < 64; ++j)
        for (int32_t i = 0; i < lane.width; ++i)
          want.FillRect(Rect{lane.x + i, 320 + j, lane.x + i + 1, 321 + j},
                        AddPixel(rig.sheet.PixelAt(448 + i, j), before.PixelAt(lane.x + i, 320 + j), c.level));
    }
    EXPECT_TRUE(SameArea(rig.frame, 212, 64, want, 212, 64, 420, 320)) << c.name;
  }
}

TEST(DrumFlowView, BeatAndBarLinesAcrossTheLanes) {
  // 4/4 at division 480 from position 400: beats 80, 560, 1040 and 2000
  // ticks ahead, the bar 1520; drawn over the lanes only.
  ScreensRig rig;
  DrumFlow(rig);
  PlayTo(rig, {TimeSigAt(0, 4, 2), NoteOnAt(4000, 0, 60)}, 400);
  rig.Idle();
  const Pixel16 lane = rig.sheet.PixelAt(464, 68);
  for (int32_t y = 64; y < 348; ++y) {
    const Pixel16 want = y == 149 ? 0x5294 : y == 341 || y == 277 || y == 213 || y == 85 ? 0x294A : lane;
    EXPECT_EQ(rig.frame.PixelAt(320, y), want) << "row " << y;
    if (want != lane) {
      EXPECT_EQ(rig.frame.PixelAt(314, y), want) << "row " << y << " from the lanes' left edge";
      EXPECT_EQ(rig.frame.PixelAt(529, y), want) << "row " << y << " to their right edge";
      EXPECT_EQ(rig.frame.PixelAt(530, y), 0x6318) << "row " << y << ": not over the right separator's panel half";
    }
  }
}

}  // namespace
}  // namespace qumbra::test
