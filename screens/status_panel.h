// The fixed frame around the views and what it shows of the song: the
// panels of the knob strip and borders, the clock, bar, beat and tick, the
// progress bar, tempo and time signature, the General MIDI, GS and XG lamps,
// the song's four texts and the template of the channel strip's rows.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/sprite_rect.h"

namespace qumbra {

struct ScreenContext;
struct PositionSnapshot;

class StatusPanel {
 public:
  static constexpr Pixel16 kPlayedColour = 0x7E94;  // the progress bar's played part
  static constexpr Pixel16 kRestColour = 0x3DEF;
  static constexpr Pixel16 kBarBackground = 0x4210;  // behind the channel strip's bars

  void Init(const ScreenContext& context);
  void Draw(const PositionSnapshot& position);

 private:
  void DrawTexts(const PositionSnapshot& position);
  void DrawChannelTemplate();
  void DrawSongTexts();

  const ScreenContext* context_ = nullptr;
  SpriteRect title_;
  std::array<SpriteRect, 7> labels1_;
  std::array<SpriteRect, 6> labels2_;
  std::array<SpriteRect, 6> labels3_;
  // General MIDI, GS, XG: on, off.
  std::array<SpriteRect, 3> lampOn_;
  std::array<SpriteRect, 3> lampOff_;
};

}  // namespace qumbra
