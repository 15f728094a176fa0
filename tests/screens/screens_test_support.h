// A whole screen set on real data: the committed sprite sheet and fonts, a
// 640 x 480 frame, the player's own song, sequencer and monitor sending to a
// recording port, and a pointer the test moves and clicks frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/gfx_test_support.h"
#include "gfx/panel_drawer.h"
#include "gfx/sprite_rect.h"
#include "gfx/surface16.h"
#include "player/player_test_support.h"
#include "screens/instrument_names.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/text_painter.h"
#include "shell/settings.h"

namespace qumbra::test {

inline std::string DataPath(const char* name) { return (SourceDir() / "data" / name).string(); }

// One text the screens handed to the painter.
struct PaintedText {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
  uint32_t colour = 0;
  bool operator==(const PaintedText&) const = default;
};

inline void PrintTo(const PaintedText& t, std::ostream* os) {
  *os << "(" << t.x << ", " << t.y << ") \"" << t.text << "\"";
}

// Keeps what it is asked to draw, drawing nothing.
class RecordingPainter final : public TextPainter {
 public:
  void DrawText(Surface16&, int32_t x, int32_t y, std::string_view text, uint32_t colour) override {
    texts.push_back(PaintedText{x, y, std::string(text), colour});
  }
  // The last text painted at (x, y), or null.
  const PaintedText* At(int32_t x, int32_t y) const {
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
      if (it->x == x && it->y == y) return &*it;
    return nullptr;
  }
  std::vector<PaintedText> texts;
};

class ScreensRig {
 public:
  // The settings' mute level: 0, 2, ... 12.
  explicit ScreensRig(uint8_t muteLevel = 6) {
    settings.bytes[Settings::kMuteLevel] = static_cast<uint8_t>(muteLevel / 2);
    EXPECT_TRUE(sheet.Load(DataPath("bmp.dat").c_str()));
    EXPECT_TRUE(frame.Create(640, 480));
    EXPECT_TRUE(panels.Build(sheet, frame));
    EXPECT_EQ(fonts.Make(DataPath("fnm.dat").c_str(), DataPath("fsm.dat").c_str()), nullptr);
    EXPECT_TRUE(names.Load(DataPath("inst.dat").c_str()));
    context.frame = &frame;
    context.sheet = &sheet;
    context.panels = &panels;
    context.fonts = &fonts;
    context.pointer = &pointer;
    context.song = &player.song;
    context.sequencer = &player.sequencer;
    context.monitor = &player.monitor;
    context.names = &names;
    context.text = &painter;
    EXPECT_TRUE(screens.Init(context, settings));
  }

  // One frame: the pointer at (x, y) with the latches, update and draw.
  void Frame(int32_t x, int32_t y, PointerLatches latches = {}, const char* handedFile = nullptr) {
    pointer.Update(x, y, latches);
    screens.Update(handedFile);
    painter.texts.clear();
    frame.Clear(0);
    screens.Draw();
  }
  void Idle(int32_t x = 600, int32_t y = 470) { Frame(x, y); }
  void Click(int32_t x, int32_t y) {
    Frame(x, y, PointerLatches{.leftDown = true});
    Frame(x, y, PointerLatches{.leftUp = true});
  }
  void RightClick(int32_t x, int32_t y) {
    Frame(x, y, PointerLatches{.rightDown = true});
    Frame(x, y, PointerLatches{.rightUp = true});
  }
  void DoubleClick(int32_t x, int32_t y) {
    Click(x, y);
    Frame(x, y, PointerLatches{.leftDown = true, .doubleClick = true});
    Frame(x, y, PointerLatches{.leftUp = true});
  }
  // Press at (x0, y0), hold while moving to (x1, y1), release there.
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Frame(x0, y0, PointerLatches{.leftDown = true});
    Frame((x0 + x1) / 2, (y0 + y1) / 2);
    Frame(x1, y1);
    Frame(x1, y1, PointerLatches{.leftUp = true});
  }

  // One frame whose update is told the last frame lasted frameFactor
  // sixtieths of a second.
  void TimedFrame(float frameFactor, int32_t x = 600, int32_t y = 470) {
    pointer.Update(x, y, {});
    screens.Update(nullptr, frameFactor);
    painter.texts.clear();
    frame.Clear(0);
    screens.Draw();
  }

  // A song of one 4/4 bar of quarter notes at 120 bpm, loaded and stopped.
  bool LoadShortSong() {
    return player.Load(Smf(480, {Tempo(0, 500000) + TimeSig(0, 4, 2) + Ev(0, {0x90, 60, 100}) + Ev(480, {0x80, 60, 0}) +
                                 Ev(1440, {0x90, 62, 100}) + Ev(480, {0x80, 62, 0})}));
  }

  Surface16 sheet;
  DibSurface16 frame;
  PanelDrawer panels;
  FontSet fonts;
  InstrumentNames names;
  RecordingPainter painter;
  PointerState pointer;
  PlayerRig player;
  Settings settings;
  ScreenContext context;
  ScreenSet screens;
};

// One event of a track at an absolute tick: its bytes without the delta
// time, such as Ev(0, {0x90, 60, 100}).substr(1) or Tempo(0, 600000).substr(1).
struct TickEvent {
  uint32_t tick;
  std::string bytes;
};
inline TickEvent NoteOnAt(uint32_t tick, int channel, int key, int velocity = 100) {
  return TickEvent{tick, Ev(0, {0x90 | channel, key, velocity}).substr(1)};
}
inline TickEvent TempoAt(uint32_t tick, uint32_t tempo) { return TickEvent{tick, Tempo(0, tempo).substr(1)}; }
inline TickEvent TimeSigAt(uint32_t tick, int numerator, int power) {
  return TickEvent{tick, TimeSig(0, numerator, power).substr(1)};
}

// A format-0 file of the events, put in tick order (equal ticks as given).
inline std::string SongOf(int division, std::vector<TickEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
  std::string track;
  uint32_t last = 0;
  for (const TickEvent& e : events) {
    track += Vlq(e.tick - last) + e.bytes;
    last = e.tick;
  }
  return Smf(division, {track}, 0);
}

// Whether the frame shows the sheet's picture (sx, sy, w, h) copied with its
// top-left at (x, y), as far as it lies inside clip.
inline ::testing::AssertionResult ShowsCopy(const Surface16& frame, int32_t x, int32_t y, const Surface16& sheet,
                                            int32_t sx, int32_t sy, int32_t w, int32_t h, const Rect& clip) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      if (x + i < clip.left || x + i >= clip.right || y + j < clip.top || y + j >= clip.bottom) continue;
      if (frame.PixelAt(x + i, y + j) != sheet.PixelAt(sx + i, sy + j))
        return ::testing::AssertionFailure() << "sheet (" << sx << ", " << sy << ") at (" << x << ", " << y
                                             << "): pixel (" << x + i << ", " << y + j << ") differs";
    }
  return ::testing::AssertionSuccess();
}

// Whether every pixel of the w x h area at (x, y) of a equals the same area
// of b at (bx, by).
inline bool SameArea(const Surface16& a, int32_t x, int32_t y, const Surface16& b, int32_t bx, int32_t by, int32_t w,
                     int32_t h) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i)
      if (a.PixelAt(x + i, y + j) != b.PixelAt(bx + i, by + j)) return false;
  return true;
}

// The frame's area against text drawn with the same font at the same place
// on a blank scratch surface: the frame has the font's ink exactly where the
// scratch has it, and not elsewhere in the text's cells.
inline ::testing::AssertionResult ShowsText(const Surface16& frame, const BitmapFont& font, int32_t x, int32_t y,
                                            const char* text) {
  const auto width = static_cast<int32_t>(std::strlen(text)) * font.CellWidth();
  Surface16 scratch;
  scratch.Create(640, 480);
  font.DrawText(scratch, x, y, text);
  Pixel16 ink = 0;
  for (int32_t j = y; j < y + font.CellHeight() && ink == 0; ++j)
    for (int32_t i = x; i < x + width && ink == 0; ++i) ink = scratch.PixelAt(i, j);
  if (ink == 0) return ::testing::AssertionFailure() << "\"" << text << "\" draws no ink";
  for (int32_t j = y; j < y + font.CellHeight(); ++j) {
    for (int32_t i = x; i < x + width; ++i) {
      const bool want = scratch.PixelAt(i, j) == ink;
      if ((frame.PixelAt(i, j) == ink) != want)
        return ::testing::AssertionFailure()
               << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << i << ", " << j << ") is " << std::hex
               << frame.PixelAt(i, j) << (want ? ", not the ink " : ", the ink ") << ink;
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether the frame shows the sheet's picture (sx, sy, w, h) drawn keyed
// with its top-left at (x, y): every non-transparent pixel in place.
inline ::testing::AssertionResult ShowsKeyed(const Surface16& frame, int32_t x, int32_t y, const Surface16& sheet,
                                             int32_t sx, int32_t sy, int32_t w, int32_t h) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const Pixel16 p = sheet.PixelAt(sx + i, sy + j);
      if (p != 0 && frame.PixelAt(x + i, y + j) != p)
        return ::testing::AssertionFailure() << "sheet (" << sx << ", " << sy << ") at (" << x << ", " << y
                                             << "): pixel (" << x + i << ", " << y + j << ") differs";
    }
  return ::testing::AssertionSuccess();
}

}  // namespace qumbra::test
