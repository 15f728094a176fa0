// KB.FLOW7 and KB.FLOW12: the notes to come fall toward one large keyboard
// in lanes, with the beat and bar lines; the sounding keys go down and glow.
// Scrolled sideways with the header's scroll bar, ten octaves of 84 pixels.
// The two differ only in their lanes and pictures (FlowLayout).
#pragma once

#include <array>
#include <cstdint>

#include "gfx/rgb555.h"
#include "gfx/sprite_rect.h"
#include "screens/view.h"

namespace qumbra {

struct ScreenContext;
class ScrollBar;

struct FlowLayout {
  int32_t sheetX;                     // octave picture (sheetX, 0, 84, 32); pressed keys side by side from (sheetX, 32)
  std::array<int32_t, 12> keyOffset;  // C, C#, ... B in the octave
  std::array<int32_t, 12> keyWidth;
  std::array<int32_t, 12> laneX;  // where a pitch class's notes fall, from the octave's left edge
  int32_t laneWidth;              // and the falling notes' width
  int32_t laneLines;              // lane boundaries every laneWidth pixels, this many in an octave
  int32_t noteX;                  // falling notes: white-key (noteX, 0), black-key (noteX, 4)
  int32_t glowY;                  // glow drawn at (lane x, glowY) ...
  int32_t glowOriginY;            // ... with this hot spot: rows 320-351 either way
};

// White-key lanes, 12 pixels: black keys' lanes straddle two white ones.
inline constexpr FlowLayout kFlow7Layout{.sheetX = 192,
                                         .keyOffset = {0, 7, 12, 21, 24, 36, 42, 48, 56, 60, 70, 72},
                                         .keyWidth = {12, 7, 12, 7, 12, 12, 7, 12, 7, 12, 7, 12},
                                         .laneX = {0, 6, 12, 18, 24, 36, 42, 48, 54, 60, 66, 72},
                                         .laneWidth = 12,
                                         .laneLines = 6,
                                         .noteX = 276,
                                         .glowY = 352,
                                         .glowOriginY = 32};
// Twelve equal 7-pixel lanes per octave over the large keyboard.
inline constexpr FlowLayout kFlow12Layout{.sheetX = 320,
                                          .keyOffset = {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72},
                                          .keyWidth = {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12},
                                          .laneX = {0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77},
                                          .laneWidth = 7,
                                          .laneLines = 11,
                                          .noteX = 404,
                                          .glowY = 348,
                                          .glowOriginY = 28};

class FlowView : public View {
 public:
  static constexpr int32_t kOctaveWidth = 84;
  static constexpr int32_t kKeyboardHeight = 32;

  // The bar's value is the view's offset in pixels.
  void Init(const ScreenContext& context, const ScrollBar& scrollBar, const FlowLayout& layout);
  void Activate(ScreenSet& screens) override;
  void Deactivate(ScreenSet& screens) override;
  void Draw();

 private:
  void DrawBackground(int32_t s);
  void DrawSoundingNotes(int32_t s);
  void DrawComingNotes(int32_t s);

  const ScreenContext* context_ = nullptr;
  const ScreenSet* screens_ = nullptr;
  const ScrollBar* scrollBar_ = nullptr;
  FlowLayout layout_{};
  SpriteRect octave_;
  std::array<SpriteRect, 12> pressed_;  // origin at the octave's left edge
  SpriteRect whiteNote_;
  SpriteRect blackNote_;
  SpriteRect glow_;
  Pixel16 laneA_ = 0;                   // C to E
  Pixel16 laneB_ = 0;                   // F to B
  Pixel16 tick_ = 0;                    // lane boundaries, beat lines
  Pixel16 octaveLine_ = 0;              // octave boundaries, bar lines
  std::array<Pixel16, 3> separator_{};  // rows 348, 349-350, 351
};

}  // namespace qumbra
