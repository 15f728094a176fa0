#include "screens/pointer_state.h"

namespace qumbra {

namespace {

// Down then up within one frame ends as "came up": controls that act on a
// press do not see a click shorter than a frame.
int8_t Next(int8_t state, bool wentDown, bool cameUp) {
  if (state == PointerState::kWentDown) state = PointerState::kHeld;
  if (state == PointerState::kCameUp) state = PointerState::kUp;
  if (wentDown) state = PointerState::kWentDown;
  if (cameUp) state = PointerState::kCameUp;
  return state;
}

}  // namespace

void PointerState::Update(int32_t pointerX, int32_t pointerY, const PointerLatches& latches) {
  x = pointerX;
  y = pointerY;
  doubleClick = latches.doubleClick;
  right = Next(right, latches.rightDown, latches.rightUp);
  left = Next(left, latches.leftDown, latches.leftUp);
}

}  // namespace qumbra
