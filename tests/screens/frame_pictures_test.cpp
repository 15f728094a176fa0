// Frames of each screen in a lively state, written as PNG files into
// $QUMBRA_FRAME_DIR for a person to look at; skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frame_png.h"
#include "platform/ttf_text_painter.h"
#include "player/midi_monitor.h"
#include "screens/pointer_picture.h"
#include "screens_test_support.h"

namespace qumbra::test {
namespace {

// Paints each text as a run of 6 x 8 blocks, so its place and length show
// without a font.
class BlockPainter final : public TextPainter {
 public:
  void DrawText(Surface16& target, int32_t x, int32_t y, std::string_view text, uint32_t) override {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != ' ')
        target.FillRect(Rect{x + 6 * static_cast<int32_t>(i), y + 2, x + 6 * static_cast<int32_t>(i) + 5, y + 10},
                        0x6318);
  }
};

TEST(FramePictures, WritesEachScreen) {
  const char* dir = std::getenv("QUMBRA_FRAME_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "QUMBRA_FRAME_DIR not set";
  ScreensRig rig;
  // The real painter where a font is found; blocks where the texts go otherwise.
  BlockPainter blocks;
  TtfTextPainter ttf;
  rig.context.text = ttf.Open() ? static_cast<TextPainter*>(&ttf) : &blocks;
  ASSERT_TRUE(rig.screens.Init(rig.context, rig.settings));
  ASSERT_TRUE(rig.player.Load(
      Smf(480, {Tempo(0, 600000) + TimeSig(0, 3, 2) + Meta(0, 0x03, "qumbra test song \x83\x65\x83\x58\x83\x67") +
                Meta(0, 0x02, "(c) nobody") + Ev(0, {0xB0, 10, 0}) + Ev(0, {0xB1, 7, 127}) + Ev(0, {0xB1, 64, 127}) +
                Ev(0, {0xE2, 0, 127}) + Ev(0, {0xC3, 40}) + Ev(0, {0x90, 60, 127}) + Ev(0, {0x91, 40, 100}) +
                Ev(0, {0x93, 72, 80}) + Ev(0, {0x99, 36, 120}) + Ev(240, {0x92, 67, 110}) + Ev(2000, {0x80, 60, 0}) +
                Ev(0, {0x81, 40, 0}) + Ev(0, {0x83, 72, 0}) + Ev(0, {0x82, 67, 0})})));
  rig.player.sequencer.Play();
  rig.player.Steps(150);
  rig.Drag(144, 30, 164, 30);  // display shift +2
  PointerPicture pointer;
  pointer.Init(rig.sheet);
  const char* names[6] = {"full", "half", "flow7", "flow12", "drum", "option"};
  for (uint8_t screen = 1; screen <= 6; ++screen) {
    rig.screens.SwitchTo(screen);
    if (screen == 6) {
      // Options: [QUMBRA] and [200ms] chosen, the pointer over MOUSE-CURSOR's [YES].
      rig.Click(220 + 128 + 2 * 72 + 3, 96 + 3);
      rig.Click(220 + 128 + 4 * 54 + 3, 176 + 3);
      rig.Frame(220 + 128 + 54 + 8, 240 + 4);
    } else {
      rig.Frame(400, 200);
    }
    pointer.Draw(rig.frame, rig.pointer);
    const std::string path =
        (std::filesystem::path(dir) / (std::string("frame_") + names[screen - 1] + ".png")).string();
    EXPECT_TRUE(WritePng(path, rig.frame)) << path;
  }
}

// The falling-note screens in the middle of a busy bar: chords and a
// melody on channels 1-4, a drum pattern on channel 10, notes sounding and
// notes to come, a time-signature change ahead.
TEST(FramePictures, WritesTheFlowScreensWithNotesToCome) {
  const char* dir = std::getenv("QUMBRA_FRAME_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "QUMBRA_FRAME_DIR not set";
  ScreensRig rig;
  BlockPainter blocks;
  rig.context.text = &blocks;
  ASSERT_TRUE(rig.screens.Init(rig.context, rig.settings));
  std::vector<TickEvent> events{TempoAt(0, 500000), TimeSigAt(0, 4, 2), TimeSigAt(3840, 3, 2)};
  auto note = [&](uint32_t tick, uint32_t length, int channel, int key) {
    events.push_back(NoteOnAt(tick, channel, key, 100));
    events.push_back(TickEvent{tick + length, Ev(0, {0x80 | channel, key, 0}).substr(1)});
  };
  constexpr int kChords[4][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
  constexpr int kMelody[16] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 67, 69, 71, 72, 74};
  for (uint32_t bar = 0; bar < 4; ++bar) {
    for (const int key : kChords[bar]) note(bar * 1920, 1800, 1, key);
    note(bar * 1920, 900, 2, kChords[bar][0] - 12);
    note(bar * 1920 + 960, 900, 2, kChords[bar][0] - 5);
    for (uint32_t beat = 0; beat < 4; ++beat) {
      note(bar * 1920 + beat * 480, 400, 0, kMelody[(bar * 4 + beat) % 16]);
      note(bar * 1920 + beat * 480 + 240, 200, 3, kMelody[(bar * 4 + beat + 5) % 16] + 1);
      note(bar * 1920 + beat * 480, 100, 9, beat % 2 == 0 ? 36 : 38);
      note(bar * 1920 + beat * 480, 100, 9, 42);
      note(bar * 1920 + beat * 480 + 240, 100, 9, beat == 3 ? 46 : 42);
    }
    note(bar * 1920, 100, 9, bar % 2 == 0 ? 49 : 57);
    note(bar * 1920 + 1680, 100, 9, 50 - static_cast<int>(bar % 3) * 2);
    note(bar * 1920 + 1800, 100, 9, 43);
  }
  ASSERT_TRUE(rig.player.Load(SongOf(480, events)));
  rig.player.sequencer.Play();
  rig.player.Steps(420);  // 2.1 s: just past the first beat of bar 2
  rig.screens.SwitchTo(3);
  rig.Drag(144, 30, 154, 30);                     // display shift +1
  rig.Drag(212 + 105 + 5, 60, 212 + 80 + 5, 60);  // scroll 160
  const char* names[3] = {"flow7_busy", "flow12_busy", "drum_busy"};
  for (uint8_t screen = 3; screen <= 5; ++screen) {
    rig.screens.SwitchTo(screen);
    rig.Idle();
    const std::string path =
        (std::filesystem::path(dir) / (std::string("frame_") + names[screen - 3] + ".png")).string();
    EXPECT_TRUE(WritePng(path, rig.frame)) << path;
  }
}

}  // namespace
}  // namespace qumbra::test
