// The channel strip on real frames: numbers, names, the level meter, the
// bars and the pedal lamps of each row.
#include <gtest/gtest.h>

#include "player/midi_monitor.h"
#include "screens/instrument_names.h"
#include "screens_test_support.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

// Checks the strip by setting monitor channels or sounding notes in a fresh rig, drawing with
// Idle, and comparing the frame with colours from the sheet or text in the rig's fonts. Rows are
// 20 pixels apart, and the other coordinates are offsets from the row's y given here, so row 5
// counts from 170. State must be set before Idle, since the checks read the finished frame. The
// last two tests leave drawing out and load instrument name files directly.
int32_t RowY(int c) { return 70 + 20 * c; }

// The pixels of row y from x0 to x1 (exclusive) all colour, and the pixel
// at x1 not.
::testing::AssertionResult ColourRun(const Surface16& frame, int32_t y, int32_t x0, int32_t x1, Pixel16 colour) {
  for (int32_t x = x0; x < x1; ++x)
    if (frame.PixelAt(x, y) != colour)
      return ::testing::AssertionFailure()
             << "(" << x << ", " << y << ") is " << std::hex << frame.PixelAt(x, y) << ", not " << colour;
  if (frame.PixelAt(x1, y) == colour) return ::testing::AssertionFailure() << "the run goes on at x = " << x1;
  // Checking both neighbours makes the length exact. A run therefore has to leave a pixel free on
  // each side: the level meter starts at x = 1 so that column 0 can be read.
  if (frame.PixelAt(x0 - 1, y) == colour) return ::testing::AssertionFailure() << "the run starts before " << x0;
  return ::testing::AssertionSuccess();
}

// The level colours lie in row 0 of the sheet from x = 64 on, the centred bars' in row 1; the
// tests use indices 0 to 15.
Pixel16 LevelRamp(const ScreensRig& rig, int i) { return rig.sheet.PixelAt(64 + i, 0); }
Pixel16 CentredRamp(const ScreensRig& rig, int i) { return rig.sheet.PixelAt(64 + i, 1); }

TEST(ChannelStrip, LevelMeterOfTheLoudestNote) {
  // The lengths fit 95 pixels times volume, expression and velocity, each over 127, to the nearest
  // pixel: volume 100 gives 74.8, so 75, and expression and velocity both at 64 give 24.1, so 24.
  const struct {
    uint8_t volume, expression, velocity;
    int32_t length;
  } cases[] = {{127, 127, 127, 95}, {100, 127, 127, 75}, {127, 64, 64, 24}, {100, 100, 50, 23}};
  for (const auto& c : cases) {
    ScreensRig rig;
    rig.player.monitor.channels[5].volume = c.volume;
    rig.player.monitor.channels[5].expression = c.expression;
    rig.player.sequencer.SoundingNotes().Add(5, 70, 10);
    rig.player.sequencer.SoundingNotes().Add(5, 71, c.velocity);  // the louder one counts
    rig.Idle();
    const int32_t y = RowY(5) + 12;
    // One colour fills the whole meter, chosen by its length: 75 * 15 / 98 truncates to 11.
    EXPECT_TRUE(ColourRun(rig.frame, y, 1, 1 + c.length, LevelRamp(rig, c.length * 15 / 98))) << int{c.velocity};
    EXPECT_NE(rig.frame.PixelAt(1, RowY(4) + 12), LevelRamp(rig, 0));  // nothing on a silent row
  }
}

// Expression is left at its default, so reaching the full 95 pixels also depends on that default
// being full.
TEST(ChannelStrip, FullLevelMeterIsNinetyFivePixelsInColourFourteen) {
  ScreensRig rig;
  rig.player.monitor.channels[0].volume = 127;
  rig.player.sequencer.SoundingNotes().Add(0, 60, 127);
  rig.Idle();
  EXPECT_TRUE(ColourRun(rig.frame, 82, 1, 96, rig.sheet.PixelAt(78, 0)));
}

TEST(ChannelStrip, LevelBarsAndTheirNumbers) {
  // Length is value * 22 / 127 and colour value * 15 / 127, both truncated: 100 gives 17 pixels in
  // colour 11, while 5 gives no pixel at all though its number is still shown.
  const struct {
    uint8_t value;
    int32_t length;
    int colour;
    const char* text;
  } cases[] = {{100, 17, 11, "100"}, {127, 22, 15, "127"}, {64, 11, 7, " 64"}, {5, 0, 0, "  5"}, {0, 0, 0, "  0"}};
  for (const auto& c : cases) {
    ScreensRig rig;
    MonitorChannel& m = rig.player.monitor.channels[3];
    m.volume = c.value;
    m.expression = c.value;
    m.modulation = c.value;
    rig.Idle();
    // The three bars are five pixels high and start six apart, leaving one row between them. All
    // hold the same value, so this does not tell which bar belongs to which controller.
    for (int32_t top : {RowY(3) - 5, RowY(3) + 1, RowY(3) + 7}) {
      for (int32_t y = top; y < top + 5; ++y) {
        if (c.length > 0) {
          EXPECT_TRUE(ColourRun(rig.frame, y, 116, 116 + c.length, LevelRamp(rig, c.colour))) << int{c.value};
        }
        // The unlit rest reaches to x = 138, which is 116 plus the full 22 pixels; at 127 nothing
        // is left to check, at 0 the whole width is.
        for (int32_t x = 116 + c.length; x < 138; ++x) ASSERT_EQ(rig.frame.PixelAt(x, y), 0x4210) << int{c.value};
      }
      EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 103, top, c.text)) << int{c.value};
    }
  }
}

TEST(ChannelStrip, PanAndPitchBendBarsAreCentred) {
  // The right end is exclusive. Column 164 is lit in each case, and the bar reaches |raw - 64| *
  // 11 / 64 further pixels, truncated, to one side: raw 32 gives 5, so 159 to 164, and raw 96
  // gives 164 to 169. The number shown is raw - 64.
  const struct {
    uint8_t raw;
    int32_t left, right;
    const char* text;
  } cases[] = {{0, 153, 165, "-64"},  {64, 164, 165, "  0"}, {127, 164, 175, " 63"},
               {32, 159, 165, "-32"}, {96, 164, 170, " 32"}, {63, 164, 165, " -1"}};
  for (const auto& c : cases) {
    ScreensRig rig;
    rig.player.monitor.channels[12].pan = c.raw;
    rig.player.monitor.channels[12].pitchBendMsb = c.raw;
    rig.Idle();
    for (int32_t top : {RowY(12) - 5, RowY(12) + 1}) {
      // The colour follows the raw value, not the distance from the centre: 0 takes colour 0, 64
      // colour 7 and 127 colour 15.
      for (int32_t y = top; y < top + 5; ++y)
        EXPECT_TRUE(ColourRun(rig.frame, y, c.left, c.right, CentredRamp(rig, c.raw * 15 / 127))) << int{c.raw};
      EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 140, top, c.text)) << int{c.raw};
    }
  }
}

TEST(ChannelStrip, ProgramBankAndEffectNumbers) {
  ScreensRig rig;
  MonitorChannel& m = rig.player.monitor.channels[7];
  m.programPlusOne = 49;
  m.bankMsb = 8;
  m.bankLsb = 120;
  m.reverb = 127;
  m.chorus = 3;
  m.variation = 64;
  rig.Idle();
  const int32_t y = RowY(7);
  // The program appears as stored, counted from one. Program and bank are padded with zeros, the
  // effect numbers below with blanks.
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 26, y - 5, "049  008 120"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 181, y - 4, "127"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 181, y + 2, "  3"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 181, y + 8, " 64"));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txsm, 181, RowY(0) - 4, " 40"));  // the default reverb
}

TEST(ChannelStrip, PedalLampsCentredOnTheirPoints) {
  ScreensRig rig;
  MonitorChannel& m = rig.player.monitor.channels[14];
  m.hold = true;
  m.soft = true;
  rig.Idle();
  const int32_t y = RowY(14);
  const struct {
    int32_t x, y;
    bool on;
  } lamps[] = {{206, y - 1, true}, {206, y + 8, false}, {199, y - 1, false}, {199, y + 8, true}};
  // A lamp is 5 by 5 pixels, so its corner lies 2 left of and above its point. The two lamps left
  // off are checked as well, which would catch a pedal lighting the wrong one.
  for (const auto& l : lamps)
    EXPECT_TRUE(ShowsKeyed(rig.frame, l.x - 2, l.y - 2, rig.sheet, 28, l.on ? 104 : 109, 5, 5)) << l.x << ", " << l.y;
}

TEST(ChannelStrip, NamesInTheNormalFont) {
  ScreensRig rig;
  // The stored number is one above the program, so 6 must show name 5.
  rig.player.monitor.channels[2].programPlusOne = 6;
  rig.player.monitor.channels[9].programPlusOne = 30;  // still a drum channel
  rig.Idle();
  EXPECT_EQ(rig.names.Name(0), "Grand Piano");
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 26, RowY(0) + 3, rig.names.Name(0).c_str()));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 26, RowY(2) + 3, rig.names.Name(5).c_str()));
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 26, RowY(9) + 3, "DrumSet"));
  EXPECT_EQ(rig.painter.At(26, RowY(0) + 3), nullptr);  // the song texts' font is not used here
}

TEST(ChannelStrip, EmptyNamesDrawNothing) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "Name " + std::to_string(i) + "\r\n";
  TempFile file(lines, "inst.dat");
  ScreensRig rig;
  ASSERT_TRUE(rig.names.Load(file.c_str()));
  rig.player.monitor.channels[1].programPlusOne = 100;  // program 99: the last line
  rig.player.monitor.channels[4].programPlusOne = 101;  // program 100: none
  rig.Idle();
  EXPECT_TRUE(ShowsText(rig.frame, rig.fonts.txnm, 26, RowY(1) + 3, "Name 99"));
  // No ink of the font anywhere in the name's cells.
  Surface16 scratch;
  scratch.Create(640, 480);
  rig.fonts.txnm.DrawText(scratch, 0, 0, "A");
  // Finds the font's ink from a letter drawn on an empty surface; 0 stands for not found yet, and
  // the assertion below keeps the search from passing with no ink.
  Pixel16 ink = 0;
  for (int32_t j = 0; j < rig.fonts.txnm.CellHeight() && ink == 0; ++j)
    for (int32_t i = 0; i < rig.fonts.txnm.CellWidth() && ink == 0; ++i) ink = scratch.PixelAt(i, j);
  ASSERT_NE(ink, 0);
  // Covers twelve character cells from the name's left edge, in row 4 only.
  for (int32_t j = RowY(4) + 3; j < RowY(4) + 3 + rig.fonts.txnm.CellHeight(); ++j)
    for (int32_t i = 26; i < 26 + 12 * rig.fonts.txnm.CellWidth(); ++i) EXPECT_NE(rig.frame.PixelAt(i, j), ink) << i << ", " << j;
}

TEST(InstrumentNames, LinesEndAtCarriageReturns) {
  // Only CR ends a name, and the byte after it is dropped unseen: in "A\rxB\r\n" the x goes and B
  // starts the next name.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> first;  // names 0, 1, ...; the rest empty
  } cases[] = {
      {"CR LF lines", "Piano\r\nOrgan\r\n", {"Piano", "Organ"}},
      {"last line without an end", "Piano\r\nOrgan", {"Piano", "Organ"}},
      {"a lone LF is part of a name", "Pia\nno\r\nX\r\n", {"Pia\nno", "X"}},
      {"the byte after CR is skipped whatever it is", "A\rxB\r\n", {"A", "B"}},
      {"empty lines stay empty", "\r\n\r\nC\r\n", {"", "", "C"}},
      {"a file ending in CR", "A\r", {"A"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    TempFile file(c.bytes, "inst.dat");
    InstrumentNames names;
    ASSERT_TRUE(names.Load(file.c_str())) << c.name;
    // Going through all 128 also proves that names past the file's last line are empty.
    for (int i = 0; i < 128; ++i) {
      const std::string want = i < static_cast<int>(c.first.size()) ? c.first[static_cast<size_t>(i)] : "";
      EXPECT_EQ(names.Name(i), want) << c.name << ", " << i;
    }
  }
}

TEST(InstrumentNames, MoreThan128LinesAndMissingFiles) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "N" + std::to_string(i) + "\r\n";
  TempFile file(lines, "inst.dat");
  InstrumentNames names;
  ASSERT_TRUE(names.Load(file.c_str()));
  EXPECT_EQ(names.Name(127), "N127");
  // Lines past the 128th are dropped, and an index outside 0 to 127 gives an empty name.
  EXPECT_EQ(names.Name(128), "");
  EXPECT_EQ(names.Name(-1), "");
  EXPECT_FALSE(names.Load("/nonexistent/inst.dat"));
  // Name 0 was "N0" before: a failed load clears the earlier names instead of keeping them.
  EXPECT_EQ(names.Name(0), "");
  EXPECT_FALSE(names.Load(nullptr));
  InstrumentNames real;
  ASSERT_TRUE(real.Load(DataPath("inst.dat").c_str()));
  for (int i = 0; i < 128; ++i) EXPECT_FALSE(real.Name(i).empty()) << i;
}

}  // namespace
}  // namespace qumbra::test
