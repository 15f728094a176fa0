// KB.FULL on real frames: the keyboard rows, pressed keys and the fading
// lit overlay at the places the layout gives.
#include <gtest/gtest.h>

#include "gfx/pixel_rules.h"
#include "player/midi_monitor.h"
#include "screens/key_pictures.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// Small keys, pitch class i: offset in the octave and sheet x.
constexpr int32_t kOffset[12] = {0, 3, 6, 11, 12, 18, 21, 24, 28, 30, 35, 36};
constexpr int32_t kWidth[12] = {6, 4, 6, 4, 6, 6, 4, 6, 4, 6, 4, 6};
int32_t SheetX(int pc) {
  int32_t x = 0;
  for (int i = 0; i < pc; ++i) x += kWidth[i];
  return x;
}

bool UnpressedRow(const ScreensRig& rig, int row) {
  for (int i = 0; i < 10; ++i)
    if (!SameArea(rig.frame, 212 + 42 * i, 64 + 20 * row, rig.sheet, 0, 8, 42, 20)) return false;
  return true;
}

// Whether the key picture area at (x, y) holds what a note of pitch class
// pc shows: pressed (or not) with the lit picture blended at level (none
// when 0) wherever the pictures have colour.
::testing::AssertionResult ShowsKey(const ScreensRig& rig, int32_t octaveX, int32_t y, int pc, bool pressed,
                                    int32_t level) {
  const int32_t x = octaveX + kOffset[pc];
  for (int32_t j = 0; j < 20; ++j) {
    for (int32_t i = 0; i < kWidth[pc]; ++i) {
      Pixel16 want = rig.sheet.PixelAt(kOffset[pc] + i, 8 + j);  // the octave under it
      const Pixel16 down = rig.sheet.PixelAt(SheetX(pc) + i, 28 + j);
      if (pressed && down != 0) want = down;
      const Pixel16 lit = rig.sheet.PixelAt(SheetX(pc) + i, 48 + j);
      if (level > 0 && lit != 0) want = BlendPixel(lit, want, static_cast<uint32_t>(level));
      if (rig.frame.PixelAt(x + i, y + j) != want)
        return ::testing::AssertionFailure() << "pixel (" << x + i << ", " << y + j << ") is " << std::hex
                                             << rig.frame.PixelAt(x + i, y + j) << ", not " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

struct NoteCase {
  const char* name;
  uint8_t channel;
  uint8_t key;
  int8_t shift;
  uint32_t ageMs;
  bool released;
  bool drawn;
  int32_t octaveX;
  int pc;
  int32_t level;  // lit overlay, 0 for none
};

TEST(FullKeyboardView, NotesAtTheirPlaces) {
  const NoteCase cases[] = {
      {"channel 10 key 60, long held", 9, 60, 0, 200, false, true, 212 + 42 * 5, 0, 0},
      {"just struck", 0, 61, 0, 0, false, true, 212 + 42 * 5, 1, 32},
      {"100 ms held: level 15", 3, 100, 0, 100, false, true, 212 + 42 * 8, 4, 15},
      {"released, fading alone", 15, 30, 0, 50, true, true, 212 + 42 * 2, 6, 23},
      {"released and old: nothing", 7, 30, 0, 300, true, false, 0, 0, 0},
      {"191 ms: level 0", 5, 42, 0, 191, false, true, 212 + 42 * 3, 6, 0},
      {"display shift -6", 2, 55, -6, 200, false, true, 212 + 42 * 4, 1, 0},
      {"top key 119", 11, 119, 0, 200, false, true, 212 + 42 * 9, 11, 0},
      {"key 0 is not drawn", 4, 0, 0, 0, false, false, 0, 0, 0},
      {"shifted to 0 is not drawn", 4, 6, -6, 0, false, false, 0, 0, 0},
      {"key 127 at +6 is not drawn", 6, 127, 6, 0, false, false, 0, 0, 0},
      {"120 is not drawn", 6, 114, 6, 0, false, false, 0, 0, 0},
  };
  for (const NoteCase& c : cases) {
    ScreensRig rig;
    rig.player.monitor.displayShift = c.shift;
    SoundingNoteList& notes = rig.player.sequencer.SoundingNotes();
    notes.Add(c.channel, c.key, 100);
    if (c.released) notes.Release(c.channel, c.key);
    notes.Update(c.ageMs);
    rig.Idle();
    for (int row = 0; row < 16; ++row) {
      if (row == c.channel && c.drawn) continue;
      EXPECT_TRUE(UnpressedRow(rig, row)) << c.name << ", row " << row;
    }
    if (c.drawn) {
      EXPECT_TRUE(ShowsKey(rig, c.octaveX, 64 + 20 * c.channel, c.pc, !c.released, c.level)) << c.name;
    }
  }
}

TEST(FullKeyboardView, SixteenUnpressedRowsAndTheHeaderWithoutASong) {
  ScreensRig rig;
  rig.Idle();
  for (int row = 0; row < 16; ++row) EXPECT_TRUE(UnpressedRow(rig, row)) << row;
  // The header is a panel: its title strip is the sheet's first column.
  for (int32_t y = 44; y < 52; ++y) EXPECT_EQ(rig.frame.PixelAt(400, y), rig.sheet.PixelAt(0, y - 44)) << y;
}

TEST(FullKeyboardView, NotesOfARealSongPlaying) {
  ScreensRig rig;
  ASSERT_TRUE(rig.LoadShortSong());
  rig.player.sequencer.Play();
  rig.player.Steps(40);  // 200 ms into the first quarter note
  rig.Idle();
  EXPECT_TRUE(ShowsKey(rig, 212 + 42 * 5, 64, 0, true, 0));
  rig.player.Steps(100);  // past its note-off at 500 ms
  rig.Idle();
  EXPECT_TRUE(UnpressedRow(rig, 0));
}

}  // namespace
}  // namespace qumbra::test
