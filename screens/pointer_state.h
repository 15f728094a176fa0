// The mouse as every control sees it in one frame: the position and, for
// each button, whether it went down in this frame (2), is held (1), came up
// in this frame (-1) or is up (0), plus the left double click of the frame.
// Made once per frame from the mouse events the window saw since the last.
#pragma once

#include <cstdint>

#include "gfx/rect.h"

namespace qumbra {

// What happened to the mouse between two frames. A double click also sets
// leftDown, as the window reports it.
struct PointerLatches {
  bool leftDown = false;
  bool leftUp = false;
  bool rightDown = false;
  bool rightUp = false;
  bool doubleClick = false;
};

class PointerState {
 public:
  static constexpr int8_t kWentDown = 2;
  static constexpr int8_t kHeld = 1;
  static constexpr int8_t kCameUp = -1;
  static constexpr int8_t kUp = 0;

  // Once per frame, with the position in frame coordinates.
  void Update(int32_t pointerX, int32_t pointerY, const PointerLatches& latches);

  bool Inside(const Rect& r) const { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

  int32_t x = 0;
  int32_t y = 0;
  int8_t left = kUp;
  int8_t right = kUp;
  bool doubleClick = false;
};

}  // namespace qumbra
