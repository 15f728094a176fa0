// KB.FLOW7 and KB.FLOW12 on real frames: lane stripes and keyboard scrolled
// with the header's bar, the notes to come at their rows for the position
// and flow speed, beat and bar lines following the time signatures, and the
// sounding keys pressed with their glows.
#include <gtest/gtest.h>

#include "gfx/pixel_rules.h"
#include "player/midi_monitor.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// What tells the two views apart, as the tests expect it.
struct Flow {
  int screen;
  int32_t sheetX;  // octave at (sheetX, 0), pressed keys from (sheetX, 32)
  int32_t laneWidth;
  int32_t laneX[12];
  int32_t keyOffset[12];
  int32_t keyWidth[12];
  int32_t noteX;  // falling notes: white (noteX, 0), black (noteX, 4)
};
constexpr Flow kFlow7{3,
                      192,
                      12,
                      {0, 6, 12, 18, 24, 36, 42, 48, 54, 60, 66, 72},
                      {0, 7, 12, 21, 24, 36, 42, 48, 56, 60, 70, 72},
                      {12, 7, 12, 7, 12, 12, 7, 12, 7, 12, 7, 12},
                      276};
constexpr Flow kFlow12{4,
                       320,
                       7,
                       {0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77},
                       {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72},
                       {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12},
                       404};
const Flow& FlowOf(int screen) { return screen == 3 ? kFlow7 : kFlow12; }

constexpr Rect kView{212, 64, 632, 384};
constexpr bool IsBlack(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// The screen with the scroll bar dragged to the thumb position (value twice that).
void FlowAt(ScreensRig& rig, int screen, int32_t thumb) {
  rig.Click(64 * (screen - 1) + 10, 8);
  ASSERT_EQ(rig.screens.CurrentScreen(), screen);
  if (thumb != 105) rig.Drag(212 + 105 + 5, 60, 212 + thumb + 5, 60);
  ASSERT_EQ(rig.screens.HeaderScrollBar().Position(), thumb);
}

// The view's pixel at (x, y) with nothing playing: lane stripes, octave and
// lane boundaries, the separator and the keyboard, scrolled by s.
Pixel16 StillPixel(const ScreensRig& rig, const Flow& flow, int32_t s, int32_t x, int32_t y) {
  const int32_t o = (x - 212 + s) % 84;
  if (y >= 352) return rig.sheet.PixelAt(flow.sheetX + o, y - 352);
  if (y == 348) return rig.sheet.PixelAt(278, 8);
  if (y == 349 || y == 350) return rig.sheet.PixelAt(279, 8);
  if (y == 351) return rig.sheet.PixelAt(280, 8);
  if (o == 0) return rig.sheet.PixelAt(277, 9);
  if (o % flow.laneWidth == 0) return rig.sheet.PixelAt(276, 9);
  return rig.sheet.PixelAt(o < 36 ? 276 : 277, 8);
}

TEST(FlowView, LanesAndKeyboardFollowTheScrollValue) {
  for (const Flow* flow : {&kFlow7, &kFlow12})
    for (int32_t thumb : {105, 0, 21, 210, 37}) {
      ScreensRig rig;
      FlowAt(rig, flow->screen, thumb);
      rig.Idle();
      for (int32_t y = 64; y < 384; ++y)
        for (int32_t x = 212; x < 632; ++x)
          ASSERT_EQ(rig.frame.PixelAt(x, y), StillPixel(rig, *flow, 2 * thumb, x, y))
              << "screen " << flow->screen << ", scroll " << 2 * thumb << ": (" << x << ", " << y << ")";
      // The octave boundaries at scroll 42 lie at 254, 338, ...
      if (thumb == 21) {
        EXPECT_EQ(rig.frame.PixelAt(254, 100), rig.sheet.PixelAt(277, 9));
      }
      EXPECT_EQ(rig.frame.Clip(), rig.frame.Bounds());
    }
}

// Playing a song of the given events from position 0, stepped to a tick: a
// 5 ms step at 600000 us a quarter and division 480 advances 4 ticks, the
// first one 4.8 (the song's tempo applies from the end of it), and the
// views see the position truncated.
void PlayTo(ScreensRig& rig, std::vector<TickEvent> events, uint32_t tick, int division = 480) {
  events.push_back(TempoAt(0, 600000 * 480 / division));
  ASSERT_TRUE(rig.player.Load(SongOf(division, std::move(events))));
  rig.player.sequencer.Play();
  rig.player.Steps(static_cast<int>(tick / 4));
  ASSERT_EQ(static_cast<uint32_t>(rig.player.sequencer.Position()), tick);
}

TEST(FlowView, NotesToComeFallAtTheirPlaces) {
  const struct {
    const char* name;
    int screen;
    int32_t thumb;
    int division;
    uint32_t position;
    uint32_t tick;
    int channel, key;
    int8_t shift;
    int32_t x, y;
  } cases[] = {
      {"two quarters ahead at speed 64", 3, 105, 480, 0, 960, 0, 60, 0, 212 + 84 * 5 - 210, 220},
      {"a quarter ahead, later in the song", 3, 105, 480, 400, 880, 1, 60, 0, 212 + 84 * 5 - 210, 284},
      {"black key between two white lanes", 3, 0, 480, 0, 960, 2, 37, 0, 212 + 84 * 3 + 6, 220},
      {"due in 7 ticks: on the rows above the keyboard", 3, 105, 480, 100, 107, 3, 72, 0, 212 + 84 * 6 - 210, 348},
      {"division 96", 3, 105, 96, 0, 96, 0, 64, 0, 212 + 84 * 5 + 24 - 210, 284},
      {"display shift -6", 3, 105, 480, 0, 960, 0, 66, -6, 212 + 84 * 5 - 210, 220},
      {"285 rows ahead: its lower rows in view", 3, 105, 480, 0, 2138, 0, 60, 0, 212 + 84 * 5 - 210, 63},
      {"half out on the left", 3, 37, 480, 0, 960, 0, 11, 0, 212 + 72 - 74, 220},
      {"twelve lanes: key times 7", 4, 105, 480, 0, 960, 0, 61, 0, 212 + 7 * 61 - 210, 220},
      {"twelve lanes, black key at scroll 0", 4, 0, 480, 0, 480, 3, 30, 0, 212 + 7 * 30, 284},
      {"twelve lanes at scroll 420", 4, 210, 480, 0, 960, 1, 119, 0, 212 + 7 * 119 - 420, 220},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    FlowAt(rig, c.screen, c.thumb);
    rig.player.monitor.displayShift = c.shift;
    PlayTo(rig, {NoteOnAt(c.tick, c.channel, c.key)}, c.position, c.division);
    rig.Idle();
    const Flow& flow = FlowOf(c.screen);
    const int pc = (c.key + c.shift) % 12;
    EXPECT_TRUE(ShowsCopy(rig.frame, c.x, c.y, rig.sheet, flow.noteX, IsBlack(pc) ? 4 : 0, flow.laneWidth, 4, kView))
        << c.name;
  }
}

TEST(FlowView, NotesThatAreNotShown) {
  const struct {
    const char* name;
    TickEvent event;
    int8_t shift;
    int32_t thumb;
    bool stopped;
  } cases[] = {
      {"channel 5 is not shown by default", NoteOnAt(960, 4, 60), 0, 105, false},
      {"velocity 0 is a note-off", NoteOnAt(960, 0, 60, 0), 0, 105, false},
      {"key 0", NoteOnAt(960, 0, 0), 0, 0, false},
      {"key 3 shifted to 0", NoteOnAt(960, 0, 3), -3, 0, false},
      {"288 rows ahead: above the view, clipped", NoteOnAt(2160, 0, 60), 0, 105, false},
      {"beyond the flow area", NoteOnAt(2168, 0, 60), 0, 105, false},
      {"a note-off", TickEvent{960, Ev(0, {0x80, 60, 64}).substr(1)}, 0, 105, false},
      {"a controller", TickEvent{960, Ev(0, {0xB0, 60, 64}).substr(1)}, 0, 105, false},
      {"while stopped", NoteOnAt(960, 0, 60), 0, 105, true},
  };
  for (const int screen : {3, 4})
    for (const auto& c : cases) {
      // The same song without the event, and a late note that keeps both songs equally long.
      Surface16 without;
      {
        ScreensRig rig;
        FlowAt(rig, screen, c.thumb);
        rig.player.monitor.displayShift = c.shift;
        PlayTo(rig, {NoteOnAt(4000, 9, 60)}, 0);
        if (c.stopped) rig.player.sequencer.Stop();
        rig.Idle();
        ASSERT_TRUE(without.CreateCopy(rig.frame));
      }
      ScreensRig rig;
      FlowAt(rig, screen, c.thumb);
      rig.player.monitor.displayShift = c.shift;
      PlayTo(rig, {c.event, NoteOnAt(4000, 9, 60)}, 0);
      if (c.stopped) rig.player.sequencer.Stop();
      rig.Idle();
      EXPECT_TRUE(SameArea(rig.frame, 212, 44, without, 212, 44, 420, 340)) << screen << ": " << c.name;
    }
}

TEST(FlowView, StoppingTakesTheGridAndTheNotesToComeAway) {
  for (const Flow* flow : {&kFlow7, &kFlow12}) {
    ScreensRig rig;
    FlowAt(rig, flow->screen, 0);
    PlayTo(rig, {NoteOnAt(0, 0, 30), NoteOnAt(480, 0, 31), NoteOnAt(960, 1, 32)}, 400);
    rig.Idle();
    ASSERT_NE(rig.frame.PixelAt(214, 341), StillPixel(rig, *flow, 0, 214, 341));  // the first beat line
    rig.player.sequencer.Stop();  // key 30, struck 500 ms ago, is let go
    rig.Idle();
    for (int32_t y = 64; y < 384; ++y)
      for (int32_t x = 212; x < 632; ++x)
        ASSERT_EQ(rig.frame.PixelAt(x, y), StillPixel(rig, *flow, 0, x, y))
            << "screen " << flow->screen << ": (" << x << ", " << y << ")";
  }
}

TEST(FlowView, ASpeedUnderOnePixelAQuarterDrawsNothingAhead) {
  // A long late frame can make the smoothing overshoot for a frame, even
  // below zero.
  for (const float speed : {0.5f, -25.0f}) {
    ScreensRig rig;
    FlowAt(rig, 3, 0);
    PlayTo(rig, {NoteOnAt(480, 0, 30), NoteOnAt(960, 1, 32)}, 0);
    rig.Idle();
    ASSERT_NE(rig.frame.PixelAt(214, 287), StillPixel(rig, kFlow7, 0, 214, 287));  // the first beat line
    rig.player.monitor.flowSpeed = speed;
    rig.screens.Draw();
    for (int32_t y = 64; y < 384; ++y)
      for (int32_t x = 212; x < 632; ++x)
        ASSERT_EQ(rig.frame.PixelAt(x, y), StillPixel(rig, kFlow7, 0, x, y)) << speed << ": (" << x << ", " << y << ")";
  }
}

TEST(FlowView, BeatAndBarLinesFollowTheTimeSignatures) {
  // Rows of the lines: 351 - truncate(t * 64 / 480) for a line t ticks ahead.
  const struct {
    const char* name;
    int screen;
    std::vector<TickEvent> signatures;
    uint32_t position;
    std::vector<int32_t> beatRows, barRows;
  } cases[] = {
      // Beats 80, 560, 1040 and 2000 ticks ahead, the bar 1520.
      {"4/4 at 400", 3, {TimeSigAt(0, 4, 2)}, 400, {341, 277, 213, 85}, {149}},
      {"no time signature is 4/4", 4, {}, 400, {341, 277, 213, 85}, {149}},
      // Bars of 1440 ticks from 0: the one at 2880 is out of reach.
      {"3/4 at 480", 3, {TimeSigAt(0, 3, 2)}, 480, {287, 223, 159, 95}, {223}},
      // 2/8 from tick 960: beats every 240 ticks, bars every 480 from there.
      {"4/4 then 2/8 at 400",
       4,
       {TimeSigAt(0, 4, 2), TimeSigAt(960, 2, 3)},
       400,
       {341, 245, 181, 117},
       {277, 213, 149, 85}},
      // Damaged signatures: a bar of no beats, beats shorter than a tick.
      {"0/4 draws beats, no bars", 3, {TimeSigAt(0, 0, 2)}, 400, {341, 277, 213, 149, 85}, {}},
      {"4/2^40 draws nothing", 4, {TimeSigAt(0, 4, 40)}, 400, {}, {}},
      {"4/4, then 0/2^40 at 960: lines up to the change",
       3,
       {TimeSigAt(0, 4, 2), TimeSigAt(960, 0, 40)},
       400,
       {341, 277},
       {277}},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    FlowAt(rig, c.screen, 0);
    std::vector<TickEvent> events = c.signatures;
    events.push_back(NoteOnAt(4000, 9, 60));
    PlayTo(rig, events, c.position);
    rig.Idle();
    const Flow& flow = FlowOf(c.screen);
    const int32_t x = 214;  // in the first lane at scroll 0
    for (int32_t y = 64; y < 348; ++y) {
      Pixel16 want = StillPixel(rig, flow, 0, x, y);
      if (std::find(c.beatRows.begin(), c.beatRows.end(), y) != c.beatRows.end()) want = rig.sheet.PixelAt(276, 9);
      if (std::find(c.barRows.begin(), c.barRows.end(), y) != c.barRows.end()) want = rig.sheet.PixelAt(277, 9);
      EXPECT_EQ(rig.frame.PixelAt(x, y), want) << c.name << ", row " << y;
      if (want != StillPixel(rig, flow, 0, x, y)) {
        EXPECT_EQ(rig.frame.PixelAt(631, y), want) << c.name << ": the line runs across the view, row " << y;
      }
    }
  }
}

TEST(FlowView, SoundingKeysArePressedAndGlow) {
  const struct {
    const char* name;
    int screen;
    int32_t thumb;
    int channel, key;
    int8_t shift;
    uint32_t age;
    bool released;
    bool drawn;
    int32_t level;    // of the glow
    int32_t octaveX;  // where the key's octave lies
    int32_t glowX;
  } cases[] = {
      {"just struck", 3, 105, 0, 60, 0, 0, false, true, 16, 212 + 84 * 5 - 210, 212 + 84 * 5 - 210},
      {"held, 100 ms: at least level 8", 3, 105, 1, 61, 0, 100, false, true, 8, 212 + 84 * 5 - 210,
       212 + 84 * 5 + 6 - 210},
      {"held, 60 ms", 3, 0, 2, 29, 0, 60, false, true, 11, 212 + 84 * 2, 212 + 84 * 2 + 36},
      {"released at 50 ms", 3, 105, 3, 65, 0, 50, true, true, 11, 212 + 84 * 5 - 210, 212 + 84 * 5 + 36 - 210},
      {"released, faded at 192 ms", 3, 105, 0, 60, 0, 192, true, true, 0, 212 + 84 * 5 - 210, 0},
      {"shifted up", 3, 105, 0, 58, 2, 0, false, true, 16, 212 + 84 * 5 - 210, 212 + 84 * 5 - 210},
      {"key 0 goes down", 3, 0, 0, 2, -2, 0, false, true, 16, 212, 212},
      {"shifted below key 0", 4, 0, 0, 1, -2, 0, false, false, 0, 212, 212},
      {"twelve lanes: glow at key times 7", 4, 105, 0, 66, 0, 0, false, true, 16, 212 + 84 * 5 - 210,
       212 + 7 * 66 - 210},
      {"twelve lanes, held", 4, 0, 3, 35, 0, 300, false, true, 8, 212 + 84 * 2, 212 + 7 * 35},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    FlowAt(rig, c.screen, c.thumb);
    rig.player.monitor.displayShift = c.shift;
    rig.Idle();
    Surface16 before;
    ASSERT_TRUE(before.CreateCopy(rig.frame));
    rig.player.sequencer.SoundingNotes().Add(static_cast<uint8_t>(c.channel), static_cast<uint8_t>(c.key), 100);
    if (c.released)
      rig.player.sequencer.SoundingNotes().Release(static_cast<uint8_t>(c.channel), static_cast<uint8_t>(c.key));
    rig.player.sequencer.SoundingNotes().Update(c.age);
    rig.Idle();
    const Flow& flow = FlowOf(c.screen);
    const int pc = (c.key + c.shift + 12) % 12;
    int32_t sheetX = flow.sheetX;
    for (int i = 0; i < pc; ++i) sheetX += flow.keyWidth[i];
    Surface16 want;
    ASSERT_TRUE(want.CreateCopy(before));
    for (int32_t j = 0; j < 32; ++j) {
      for (int32_t i = 0; i < flow.keyWidth[pc] && c.drawn && !c.released; ++i) {
        const Pixel16 down = rig.sheet.PixelAt(sheetX + i, 32 + j);
        const int32_t x = c.octaveX + flow.keyOffset[pc] + i;
        if (down != 0 && x >= 212 && x < 632) want.FillRect(Rect{x, 352 + j, x + 1, 353 + j}, down);
      }
      for (int32_t i = 0; i < flow.laneWidth && c.drawn && c.level > 0; ++i) {
        const int32_t x = c.glowX + i;
        const Pixel16 p = AddPixel(rig.sheet.PixelAt(448 + i, j), before.PixelAt(x, 320 + j), c.level);
        if (x >= 212 && x < 632) want.FillRect(Rect{x, 320 + j, x + 1, 321 + j}, p);
      }
    }
    EXPECT_TRUE(SameArea(rig.frame, 212, 64, want, 212, 64, 420, 320)) << c.name;
  }
}

TEST(FlowView, OnlyChannelsShownInTheFlowsTakePart) {
  // Channels 1-4 by default; the channel button of channel 6 adds it, that
  // of channel 1 takes it away.
  const struct {
    const char* name;
    std::vector<int32_t> buttons;  // channels whose buttons are clicked, 0-15
    int channel;
    bool shown;
  } cases[] = {{"channel 4", {}, 3, true},
               {"channel 5", {}, 4, false},
               {"channel 6 added", {5}, 5, true},
               {"channel 1 taken away", {0}, 0, false}};
  for (const auto& c : cases) {
    ScreensRig rig;
    FlowAt(rig, 3, 105);
    for (const int32_t b : c.buttons) rig.Click(10, 70 + 20 * b);
    PlayTo(rig, {NoteOnAt(960, c.channel, 60)}, 0);
    rig.player.sequencer.SoundingNotes().Add(static_cast<uint8_t>(c.channel), 62, 100);
    rig.Idle();
    const int32_t octaveX = 212 + 84 * 5 - 210;
    EXPECT_EQ(ShowsCopy(rig.frame, octaveX, 220, rig.sheet, 276, 0, 12, 4, kView), c.shown) << c.name;
    EXPECT_EQ(ShowsKeyed(rig.frame, octaveX + 12, 352, rig.sheet, 192 + 12 + 7, 32, 12, 32), c.shown)
        << c.name << ": the pressed key";
  }
}

TEST(FlowView, TheFlowSpeedKnobSpeedsTheNotesUpSmoothly) {
  // A note 960 ticks ahead at division 480 falls at 384 - 36 - 960 * speed / 480.
  // The fifth knob at factor 2.0 aims at 128; each frame moves the speed a
  // fifth of the way there per sixtieth of a second the frame lasted.
  const struct {
    const char* name;
    std::vector<float> frameFactors;
    int32_t y;
  } cases[] = {
      {"one 60-Hz frame: 76.8", {1.0f}, 348 - 152},
      {"a frame of two sixtieths: 89.6", {2.0f}, 348 - 178},
      {"half a sixtieth: 70.4", {0.5f}, 348 - 140},
      {"two frames: 87.04", {1.0f, 1.0f}, 348 - 174},
      // Coming from below in single precision the speed stays a hair under
      // 128, and whole pixels per quarter note count.
      {"thirty frames: 127.9", std::vector<float>(30, 1.0f), 348 - 254},
  };
  for (const auto& c : cases) {
    ScreensRig rig;
    FlowAt(rig, 3, 105);
    PlayTo(rig, {NoteOnAt(960, 0, 60)}, 0);
    rig.Drag(180, 30, 220, 30);  // position 2 to 6
    ASSERT_EQ(rig.screens.KnobAt(ScreenSet::kFlowSpeedKnob).Position(), 6);
    rig.player.monitor.flowSpeed = 64.0f;
    for (const float f : c.frameFactors) rig.TimedFrame(f);
    EXPECT_TRUE(ShowsCopy(rig.frame, 212 + 84 * 5 - 210, c.y, rig.sheet, 276, 0, 12, 4, kView)) << c.name;
  }
}

TEST(FlowView, LeavingForTheDrumFlowGivesTheScrollBarUp) {
  ScreensRig rig;
  FlowAt(rig, 4, 0);
  rig.Click(64 * 4 + 10, 8);
  rig.Drag(215, 60, 300, 60);
  EXPECT_EQ(rig.screens.HeaderScrollBar().Position(), 0);
  rig.Click(64 * 2 + 10, 8);  // back: the bar kept its place
  rig.Idle();
  EXPECT_EQ(rig.frame.PixelAt(212 + 1, 100), rig.sheet.PixelAt(276, 8));
  EXPECT_EQ(rig.frame.PixelAt(212 + 84, 100), rig.sheet.PixelAt(277, 9));
}

}  // namespace
}  // namespace qumbra::test
