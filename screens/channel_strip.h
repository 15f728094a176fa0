// The sixteen rows beside the channel buttons: program and bank, the
// instrument name, a level meter of the loudest sounding note, volume,
// expression and modulation bars, centred pan and pitch-bend bars, the
// effect depths and the four pedal lamps.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/rgb555.h"
#include "gfx/sprite_rect.h"

namespace qumbra {

struct ScreenContext;

class ChannelStrip {
 public:
  // Ramp colour i is the sheet's pixel (64 + i, row); 127 on a 0-127 scale
  // picks colour 15 (127 * 15 / 127), the ramps' sixteenth.
  static constexpr int32_t kRampColours = 16;

  void Init(const ScreenContext& context);
  void Draw();

 private:
  void DrawRow(int channel, int32_t peak);

  const ScreenContext* context_ = nullptr;
  std::array<Pixel16, kRampColours> levelRamp_{};
  std::array<Pixel16, kRampColours> centredRamp_{};
  SpriteRect lampOn_;  // hot spot at the centre
  SpriteRect lampOff_;
};

}  // namespace qumbra
