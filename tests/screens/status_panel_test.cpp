// The status panels on real frames: clock, bar, beat, tick, progress bar,
// tempo, time signature, labels, mode lamps and the song texts.
#include <gtest/gtest.h>

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// The tests put the player or monitor into a known state, draw one frame and compare areas of it
// with text, sheet pictures or bar colours at fixed places. Playback state reaches the panels only
// through a drawn frame, so a test plays and steps the sequencer first and calls Idle after that.
// Song texts go to the recording painter instead of the frame and are looked up by position. For
// the progress bar, m is the first unfilled column: the bar covers columns 4 to 163, so 4 means
// empty and 164 would mean full.
void ExpectProgress(const ScreensRig& rig, int32_t m, const char* name) {
  for (int32_t y = 430; y < 434; ++y) {
    for (int32_t x = 4; x < 164; ++x)
      ASSERT_EQ(rig.frame.PixelAt(x, y), x < m ? 0x7E94 : 0x3DEF) << name << ": (" << x << ", " << y << ")";
    // The neighbouring columns must not carry on the bar's colours, which catches a bar drawn too
    // wide on either side.
    EXPECT_NE(rig.frame.PixelAt(3, y), 0x7E94) << name;
    EXPECT_NE(rig.frame.PixelAt(164, y), 0x3DEF) << name;
  }
}

TEST(StatusPanel, WithoutASongEverythingShowsZero) {
  ScreensRig rig;
  rig.Idle();
  const BitmapFont& f = rig.fonts.txnm;
  EXPECT_TRUE(ShowsText(rig.frame, f, 3, 392, "00'00\"00 / 00'00\"00"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 3, 408, "0000/0000"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 67, 408, "00/04"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 108, 408, "0000/0000"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 171, 392, "0.0"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 237, 392, "04/04"));
  // Column 4 is the bar's first, so nothing is filled.
  ExpectProgress(rig, 4, "no song");
  EXPECT_TRUE(rig.painter.texts.empty());  // no song texts
}

TEST(StatusPanel, ClockAndProgressPartWayThroughASong) {
  ScreensRig rig;
  // 120 bpm at 480 ticks: 0.96 ticks per ms; the last note at 199 000 ms.
  ASSERT_TRUE(rig.player.Load(Smf(480, {Ev(0, {0x90, 60, 100}) + Ev(191040, {0x80, 60, 0})})));
  ASSERT_EQ(rig.player.song.LengthMs(), 200000u);
  rig.player.sequencer.Play();
  // The division turns milliseconds into 5 ms steps: 16 691 of them reach 83 455 ms, and 83 455 x
  // 0.96 = 80 116.8 gives tick 80 116.
  rig.player.Steps(83455 / 5);
  rig.Idle();
  const BitmapFont& f = rig.fonts.txnm;
  EXPECT_TRUE(ShowsText(rig.frame, f, 3, 392, "01'23\"45 / 03'20\"00"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 171, 392, "120.0"));
  // The product is cut to a whole number: 66.76 becomes 66 filled columns, 4 to 69.
  ExpectProgress(rig, 70, "83.456 s of 200 s");  // 83456 x 160 / 200000 + 4
  // 80 116 ticks: bar 41 of 4/4 (1920 ticks), beat 3, tick 436 of the
  // beat; the end tick (192 000, a second after the last note) lies in bar 100.
  ASSERT_EQ(rig.screens.Position().tick, 80116u);
  // The bar shown is the number of whole bars passed, 80 116 / 1920 = 41, while the beat counts
  // from one: the 1396 ticks left are two beats and 436 ticks, shown as beat 3.
  EXPECT_TRUE(ShowsText(rig.frame, f, 3, 408, "0041/0100"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 67, 408, "03/04"));
  EXPECT_TRUE(ShowsText(rig.frame, f, 108, 408, "0436/0480"));
}

// The fraction is dropped, not rounded: 60 000 000 / 700 000 = 85.7 shows as 85.0. The signature's
// second number is a power of two, so 3 gives 8 and 4 gives 16.
TEST(StatusPanel, TempoShowsWholeBeatsPerMinuteAndTheTimeSignature) {
  const struct {
    uint32_t tempo;
    int numerator, power;
    const char* bpm;
    const char* signature;
  } cases[] = {{500000, 4, 2, "120.0", "04/04"},
               {600000, 6, 3, "100.0", "06/08"},
               {700000, 3, 2, "85.0", "03/04"},
               {250000, 12, 4, "240.0", "12/16"}};
  for (const auto& c : cases) {
    ScreensRig rig;
    ASSERT_TRUE(rig.player.Load(Smf(
        96, {Tempo(0, c.tempo) + TimeSig(0, c.numerator, c.power) + Ev(0, {0x90, 60, 100}) + Ev(960, {0x80, 60, 0})})));
    rig.player.sequencer.Play();
    // Two steps are enough to play the events at tick 0, and the note is long enough that the song
    // is still running when the frame is drawn.
    rig.player.Steps(2);
    rig.Idle();
    EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 171, 392, c.bpm)) << c.tempo;
    EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 237, 392, c.signature)) << c.tempo;
  }
}

TEST(StatusPanel, ModeLampsFollowTheMonitor) {
  const struct {
    bool gm, gs, xg;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    ScreensRig rig;
    rig.player.monitor.gm = c.gm;
    rig.player.monitor.gs = c.gs;
    rig.player.monitor.xg = c.xg;
    rig.Idle();
    // The lamps are independent, so several can be lit at once. Lit and unlit pictures lie in two
    // sheet rows, at 128 and 152, with the same 32-pixel spacing as on the frame.
    const bool on[3] = {c.gm, c.gs, c.xg};
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(SameArea(rig.frame, 220 + 32 * i, 440, rig.sheet, 200 + 32 * i, on[i] ? 128 : 152, 32, 24))
          << i << " " << on[i];
  }
}

TEST(StatusPanel, LabelsAndTitleAtTheirPlaces) {
  ScreensRig rig;
  rig.Idle();
  EXPECT_TRUE(SameArea(rig.frame, 0, 44, rig.sheet, 0, 68, 212, 20));  // the title
  const struct {
    int32_t x, y, sx, sy, w;
  } labels[] = {
      {11, 18, 0, 93, 27},                             // first knob label
      {170, 18, 101, 93, 19},                          // last knob label
      {87, 26, 48, 93, 19},   {171, 386, 27, 93, 21},  // the second group's second, again over the tempo
      {3, 386, 0, 98, 15},    {108, 402, 40, 98, 13}, {237, 386, 82, 98, 31},
      {318, 386, 0, 88, 17},  {318, 406, 96, 88, 33}, {318, 446, 146, 88, 33},
  };
  // Labels are drawn keyed over the panel, so only their non-zero pixels are compared; each is 5
  // rows high.
  for (const auto& l : labels) EXPECT_TRUE(ShowsKeyed(rig.frame, l.x, l.y, rig.sheet, l.sx, l.sy, l.w, 5));
  // The song-text panel repeats every 20 rows.
  for (int32_t k = 1; k < 4; ++k) {
    // Rows 386 to 395 of each repeat are left out, because the labels there differ from one to the
    // next.
    EXPECT_TRUE(SameArea(rig.frame, 316, 384, rig.frame, 316, 384 + 20 * k, 324, 2)) << k;
    EXPECT_TRUE(SameArea(rig.frame, 316, 396, rig.frame, 316, 396 + 20 * k, 324, 8)) << k;
  }
}

TEST(StatusPanel, SongTextsGoToThePainterWhenPresent) {
  ScreensRig rig;
  ASSERT_TRUE(rig.player.Load(Smf(96,
                                  {Meta(0, 0x03, "A Title") + Meta(0, 0x01, "some text") + Meta(0, 0x05, "la la") +
                                   Ev(0, {0x90, 60, 100}) + Ev(96, {0x80, 60, 0})},
                                  0)));
  rig.Idle();
  // At gives null when nothing was painted there, so the check must stop the test before the
  // pointer is used. The pointer is good only until the next frame, which clears the recorded
  // texts.
  ASSERT_NE(rig.painter.At(318, 392), nullptr);
  EXPECT_EQ(rig.painter.At(318, 392)->text, "A Title");
  EXPECT_EQ(rig.painter.At(318, 392)->colour, 0xE0E0E0u);
  EXPECT_EQ(rig.painter.At(318, 412), nullptr);  // no copyright
  EXPECT_EQ(rig.painter.At(318, 432), nullptr);  // lyric and text only once played
  rig.player.sequencer.Play();
  rig.player.Steps(2);
  rig.Idle();
  ASSERT_NE(rig.painter.At(318, 432), nullptr);
  EXPECT_EQ(rig.painter.At(318, 432)->text, "la la");
  ASSERT_NE(rig.painter.At(318, 452), nullptr);
  EXPECT_EQ(rig.painter.At(318, 452)->text, "some text");
}

}  // namespace
}  // namespace qumbra::test
