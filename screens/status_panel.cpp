/*
 * Repaints the fixed surround of the views on every Draw, each panel before what lies on it. Init
 * cuts the labels and lamps out of the sheet and must precede Draw. The song-text panels and the
 * channel rows are painted once in the frame and copied downwards from there, so they depend on
 * what was just drawn. Anything meant to show over these areas has to be drawn after Draw.
 */
#include "screens/status_panel.h"

#include <algorithm>
#include <cstdio>

#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/text_painter.h"

namespace qumbra {

namespace {

// A group of labels lies side by side from x = 0 in the sheet.
template <size_t N>
void CutLabels(const Surface16& sheet, int32_t y, const int32_t (&widths)[N], std::array<SpriteRect, N>& labels) {
  // Each label starts where the last one ended: widths 17, 17, 31 put the first three at x 0, 17
  // and 34.
  int32_t x = 0;
  for (size_t i = 0; i < N; ++i) {
    labels[i] = SpriteRect::FromSheet(sheet, x, y, widths[i], 5);
    x += widths[i];
  }
}

constexpr int32_t kLabelWidths1[7] = {17, 17, 31, 31, 33, 17, 33};
constexpr int32_t kLabelWidths2[6] = {27, 21, 19, 19, 15, 19};
constexpr int32_t kLabelWidths3[6] = {15, 11, 14, 13, 29, 31};

// Minutes, seconds and hundredths of a time in ms.
struct Clock {
  int minutes, seconds, hundredths;
};
Clock ClockOf(int64_t ms) {
  ms = std::clamp<int64_t>(ms, 0, INT32_MAX);  // a clock past 24 days shows nothing sensible anyway
  // 83456 ms comes out as 1 minute, 23 seconds and 45 hundredths; the remainder is cut, not
  // rounded.
  return Clock{static_cast<int>(ms / 60000), static_cast<int>(ms % 60000 / 1000), static_cast<int>(ms % 1000 / 10)};
}

}  // namespace

void StatusPanel::Init(const ScreenContext& context) {
  context_ = &context;
  const Surface16& sheet = *context.sheet;
  title_ = SpriteRect::FromSheet(sheet, 0, 68, 212, 20);
  CutLabels(sheet, 88, kLabelWidths1, labels1_);
  CutLabels(sheet, 93, kLabelWidths2, labels2_);
  CutLabels(sheet, 98, kLabelWidths3, labels3_);
  for (int32_t i = 0; i < 3; ++i) {
    // Sprites at x 200, 232 and 264; each off lamp lies right below its on lamp, at 128 + 24 =
    // 152.
    lampOn_[static_cast<size_t>(i)] = SpriteRect::FromSheet(sheet, 200 + 32 * i, 128, 32, 24);
    lampOff_[static_cast<size_t>(i)] = SpriteRect::FromSheet(sheet, 200 + 32 * i, 152, 32, 24);
  }
}

void StatusPanel::Draw(const PositionSnapshot& position) {
  const PanelDrawer& panels = *context_->panels;
  Surface16& frame = *context_->frame;
  panels.DrawPanel(384, 0, 640, 16);
  panels.DrawPanel(0, 16, 640, 44);
  const int32_t knobLabels[6][2] = {{11, 18}, {49, 18}, {87, 26}, {110, 18}, {137, 18}, {170, 18}};
  for (size_t i = 0; i < 6; ++i) labels2_[i].DrawKeyed(frame, knobLabels[i][0], knobLabels[i][1]);

  panels.DrawPanel(632, 44, 640, 384);
  panels.DrawPanel(0, 384, 168, 416);
  panels.DrawPanel(0, 416, 168, 440);
  panels.DrawPanel(0, 440, 168, 464);
  labels3_[0].DrawKeyed(frame, 3, 386);
  labels3_[1].DrawKeyed(frame, 3, 402);
  labels3_[2].DrawKeyed(frame, 67, 402);
  labels3_[3].DrawKeyed(frame, 108, 402);
  labels3_[4].DrawKeyed(frame, 3, 418);
  panels.DrawPanel(168, 384, 316, 416);
  panels.DrawPanel(168, 416, 316, 440);
  panels.DrawPanel(168, 440, 220, 464);
  labels2_[1].DrawKeyed(frame, 171, 386);
  labels3_[5].DrawKeyed(frame, 237, 386);
  DrawTexts(position);

  panels.DrawPanel(0, 464, 640, 480);
  title_.Draw(frame, 0, 44);
  DrawChannelTemplate();

  // Four song-text panels of 20 rows: one, copied down onto itself.
  panels.DrawPanel(316, 384, 640, 404);
  // The copy reads rows it has just written: 384-403 land on 404-423, which become the source of
  // 424-443 and then 444-463. That needs top-to-bottom copying, and the labels must wait until
  // after it or the first would appear four times.
  SpriteRect::FromSheet(frame, 316, 384, 324, 60).Draw(frame, 316, 404);
  labels1_[0].DrawKeyed(frame, 318, 386);
  labels1_[4].DrawKeyed(frame, 318, 406);
  labels1_[5].DrawKeyed(frame, 318, 426);
  labels1_[6].DrawKeyed(frame, 318, 446);
  DrawSongTexts();

  const MidiMonitor& monitor = *context_->monitor;
  // Same order as the lamp arrays, since one index picks from both.
  const bool modes[3] = {monitor.gm, monitor.gs, monitor.xg};
  for (size_t i = 0; i < 3; ++i)
    (modes[i] ? lampOn_ : lampOff_)[i].Draw(frame, 220 + 32 * static_cast<int32_t>(i), 440);
}

void StatusPanel::DrawTexts(const PositionSnapshot& position) {
  const Sequencer& sequencer = *context_->sequencer;
  const Song& song = *context_->song;
  Surface16& frame = *context_->frame;
  const BitmapFont& font = context_->fonts->txnm;
  const bool playing = sequencer.Playing();
  char text[64];

  const int64_t t = sequencer.CurrentTimeMs();
  const Clock now = ClockOf(t);
  const Clock length = ClockOf(song.LengthMs());
  std::snprintf(text, sizeof text, "%02d'%02d\"%02d / %02d'%02d\"%02d", now.minutes, now.seconds, now.hundredths,
                length.minutes, length.seconds, length.hundredths);
  font.DrawText(frame, 3, 392, text);
  std::snprintf(text, sizeof text, "%04u/%04u", sequencer.CurrentBar(), song.LastBar());
  font.DrawText(frame, 3, 408, text);
  std::snprintf(text, sizeof text, "%02u/%02u", sequencer.CurrentBeat(), unsigned{position.numerator});
  font.DrawText(frame, 67, 408, text);
  const unsigned division = song.Division();
  // Ticks within the current quarter note: tick 1000 at division 480 shows 0040/0480. A zero
  // division skips the modulo.
  std::snprintf(text, sizeof text, "%04u/%04u", playing && division > 0 ? position.tick % division : 0u, division);
  font.DrawText(frame, 108, 408, text);

  // Progress: 160 pixels from x = 4 for the whole song.
  const int64_t played = playing ? std::max<int64_t>(t, 0) : 0;
  // At least 1, so a song of length 0 does not divide by zero; when not playing, 0 / 1 leaves the
  // bar empty.
  const int64_t total = playing ? std::max<int64_t>(song.LengthMs(), 1) : 1;
  // 45 s of a 180 s song gives 45000 * 160 / 180000 + 4 = 44; the cap of 160 holds the edge at 164
  // when the clock runs past the length.
  const auto m = static_cast<int32_t>(std::min<int64_t>(played * 160 / total, 160) + 4);
  frame.FillRect(Rect{4, 430, m, 434}, kPlayedColour);
  frame.FillRect(Rect{m, 430, 164, 434}, kRestColour);

  // Whole beats per minute only: the decimal always shows 0.
  const uint32_t tempo = sequencer.Tempo();
  // Tempo is in microseconds per quarter note: 500000 gives 120, 450000 gives 133.
  const uint32_t bpm = playing && tempo > 0 ? 60000000u / tempo : 0;
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bpm));
  font.DrawText(frame, 171, 392, text);
  // The denominator is stored as a power of two, so 6/8 has power 3; a shift by 32 or more would
  // be undefined and shows 0 instead.
  std::snprintf(text, sizeof text, "%02u/%02u", unsigned{position.numerator},
                position.denominatorPower < 32 ? 1u << position.denominatorPower : 0u);
  font.DrawText(frame, 237, 392, text);
}

void StatusPanel::DrawChannelTemplate() {
  const PanelDrawer& panels = *context_->panels;
  Surface16& frame = *context_->frame;
  panels.DrawPanel(0, 64, 23, 81);
  panels.DrawPanel(23, 64, 100, 81);
  panels.DrawPanel(100, 64, 178, 84);
  panels.DrawPanel(178, 64, 195, 84);
  panels.DrawPanel(195, 64, 212, 84);
  // The first two panels end at row 81; this fills the three rows left of the 20-row pitch.
  frame.FillRect(Rect{0, 81, 100, 84}, panels.BodyColour());
  for (int32_t y : {65, 71, 77}) frame.FillRect(Rect{116, y, 138, y + 5}, kBarBackground);
  for (int32_t y : {65, 71}) frame.FillRect(Rect{153, y, 175, y + 5}, kBarBackground);
  // Fifteen more rows: the strip copied onto itself 20 rows down, top first.
  SpriteRect::FromSheet(frame, 0, 64, 212, 300).Draw(frame, 0, 84);
}

void StatusPanel::DrawSongTexts() {
  const Song& song = *context_->song;
  const char* texts[4] = {song.Title(), song.Copyright(), song.Lyric(), song.Text()};
  for (int32_t i = 0; i < 4; ++i) {
    // A null pointer must not reach the string_view parameter, whose constructor would read
    // through it.
    if (texts[i] != nullptr)
      context_->text->DrawText(*context_->frame, 318, 392 + 20 * i, texts[i], TextPainter::kColour);
  }
}

}  // namespace qumbra
