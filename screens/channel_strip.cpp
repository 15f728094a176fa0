/*
 * Draws the sixteen channel rows: program and bank, level bar, controller bars and numbers, and
 * pedal lamps. Draw walks the sounding notes once to find the loudest on each channel and passes
 * that peak to DrawRow, which takes the other values from the monitor. Init must come first, since
 * it stores the context and reads the colours and lamp sprites that the rows use.
 */
#include "screens/channel_strip.h"

#include <algorithm>
#include <cstdio>

#include "gfx/font_set.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens/instrument_names.h"
#include "screens/screen_context.h"
#include "screens/text_painter.h"

namespace qumbra {

namespace {

// A bar of a 0-127 value, centred on x = 164: 11 pixels each way. Divisions
// truncate toward zero.
Rect CentredBar(int32_t raw, int32_t top) {
  // 64 is the centre and still shows a sliver from 164 to 165. 127 gives j = 63 and a bar from 164
  // to 175; 0 gives j = -64 and one from 153 to 165.
  const int32_t j = raw - 64;
  if (j >= 0) return Rect{164, top, 165 + 22 * j / 127, top + 5};
  const int32_t a = 164 + 11 * j / 64;
  return Rect{a, top, a + 1 - 22 * j / 127, top + 5};
}

}  // namespace

void ChannelStrip::Init(const ScreenContext& context) {
  context_ = &context;
  // The colours are copied here once, so the sheet must already be loaded.
  for (int32_t i = 0; i < kRampColours; ++i) {
    levelRamp_[static_cast<size_t>(i)] = context.sheet->PixelAt(64 + i, 0);
    centredRamp_[static_cast<size_t>(i)] = context.sheet->PixelAt(64 + i, 1);
  }
  lampOn_ = SpriteRect::FromSheet(*context.sheet, 28, 104, 5, 5);
  lampOff_ = SpriteRect::FromSheet(*context.sheet, 28, 109, 5, 5);
  // 2 is the middle of a 5-pixel sprite.
  lampOn_.originX = lampOn_.originY = 2;
  lampOff_.originX = lampOff_.originY = 2;
}

void ChannelStrip::Draw() {
  std::array<int32_t, 16> peak{};
  context_->sequencer->SoundingNotes().Walk([&peak](const SoundingNote& note) {
    // Display levels stay within velocity units (0-127).
    const auto level = static_cast<int32_t>(std::clamp(note.level, 0.0f, 127.0f));
    int32_t& p = peak[note.channel & 15];
    // The loudest note counts, not the sum, so a chord cannot push the bar past its range; a
    // channel without notes stays at 0.
    p = std::max(p, level);
  });
  for (int c = 0; c < 16; ++c) DrawRow(c, peak[static_cast<size_t>(c)]);
}

void ChannelStrip::DrawRow(int channel, int32_t peak) {
  const MonitorChannel& m = context_->monitor->channels[channel];
  Surface16& frame = *context_->frame;
  const FontSet& fonts = *context_->fonts;
  const int32_t y = 70 + 20 * channel;
  char text[32];

  std::snprintf(text, sizeof text, "%03u  %03u %03u", unsigned{m.programPlusOne}, unsigned{m.bankMsb},
                unsigned{m.bankLsb});
  fonts.txnm.DrawText(frame, 26, y - 5, text);
  const char* name = m.drum ? "DrumSet" : context_->names->Name(m.programPlusOne - 1).c_str();
  if (*name != '\0') fonts.txnm.DrawText(frame, 26, y + 3, name);

  // 127 x 127 x 127 x 98 stays below 2^31; >> 21 leaves 0-95.
  const int32_t l = (peak * m.expression * m.volume * 98) >> 21;
  // A peak of 64 with full volume and expression gives l = 48 and ramp colour 7; all at 127 give
  // 95 and colour 14. Silence gives a bar of no width.
  frame.FillRect(Rect{1, y + 12, l + 1, y + 13}, levelRamp_[static_cast<size_t>(l * 15 / 98)]);

  const int32_t levels[3][2] = {{m.volume, y - 5}, {m.expression, y + 1}, {m.modulation, y + 7}};
  for (const auto& [v, top] : levels) {
    // A value of 100 ends the bar at 116 + 17 = 133 and takes colour 11 of 0-15.
    frame.FillRect(Rect{116, top, 116 + v * 22 / 127, top + 5}, levelRamp_[static_cast<size_t>(v * 15 / 127)]);
    std::snprintf(text, sizeof text, "%3d", v);
    fonts.txsm.DrawText(frame, 103, top, text);
  }
  const int32_t centred[2][2] = {{m.pan, y - 5}, {m.pitchBendMsb, y + 1}};
  for (const auto& [r, top] : centred) {
    // The colour follows the raw value, not the distance from the centre: 0 takes colour 0, 64
    // colour 7 and 127 colour 15. The number beside it is signed, from -64 to 63.
    frame.FillRect(CentredBar(r, top), centredRamp_[static_cast<size_t>(r * 15 / 127)]);
    std::snprintf(text, sizeof text, "%3d", r - 64);
    fonts.txsm.DrawText(frame, 140, top, text);
  }
  const int32_t depths[3][2] = {{m.reverb, y - 4}, {m.chorus, y + 2}, {m.variation, y + 8}};
  for (const auto& [v, top] : depths) {
    std::snprintf(text, sizeof text, "%3d", v);
    fonts.txsm.DrawText(frame, 181, top, text);
  }

  const struct {
    bool on;
    int32_t x, y;
  } lamps[4] = {{m.hold, 206, y - 1}, {m.sostenuto, 206, y + 8}, {m.portamento, 199, y - 1}, {m.soft, 199, y + 8}};
  for (const auto& lamp : lamps) (lamp.on ? lampOn_ : lampOff_).DrawKeyed(frame, lamp.x, lamp.y);
}

}  // namespace qumbra
