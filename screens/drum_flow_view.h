// DRUM FLOW: the percussion to come falls in eight lanes, one per drum,
// toward a picture of the kit; the lanes of drums just struck glow. Keys
// without a drum of their own are not shown. Does not scroll.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/rgb555.h"
#include "gfx/sprite_rect.h"
#include "screens/view.h"

namespace qumbra {

struct ScreenContext;

class DrumFlowView : public View {
 public:
  static constexpr int32_t kLanes = 8;
  static constexpr int32_t kLanesLeft = 102;  // from the view's left edge
  static constexpr int32_t kLanesRight = 318;

  // The lane a percussion key falls in (0-7), or -1.
  static int32_t LaneOfKey(uint8_t key);

  void Init(const ScreenContext& context);
  void Activate(ScreenSet& screens) override;
  void Draw();

 private:
  struct Lane {
    int32_t left;  // from the view's left edge
    int32_t width;
    int32_t noteStrip;  // falling note (440, 64 + 4 noteStrip, width, 4) of the sheet
    int32_t colour;     // lane colour index 0-5: the sheet's pixel (464 + colour, 68)
    Pixel16 separator;  // two pixels wide on the lane's left edge
  };
  static const std::array<Lane, kLanes> kLaneTable;

  void DrawLanes();
  void DrawGlows();
  void DrawComingNotes();

  const ScreenContext* context_ = nullptr;
  const ScreenSet* screens_ = nullptr;
  SpriteRect kit_;
  std::array<SpriteRect, kLanes> notes_;
  std::array<SpriteRect, kLanes> glows_;  // wide or narrow, hot spot at the kit's top
  std::array<Pixel16, 6> laneColours_{};
  std::array<Pixel16, 3> separator_{};  // rows 348, 349-350, 351
};

}  // namespace qumbra
