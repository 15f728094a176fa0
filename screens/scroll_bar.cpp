/*
 * Turns pointer input into a thumb position and scales that to a content offset. Init fixes how
 * far the thumb can travel; each Poll then moves it and recomputes the value, and Draw paints the
 * result through the drawer.
 */
#include "screens/scroll_bar.h"

#include <algorithm>

#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/scroll_bar_drawer.h"

namespace qumbra {

void ScrollBar::Init(const ScreenContext& context, const ScrollBarDrawer& drawer, int32_t x, int32_t y, int32_t length,
                     int32_t total, int32_t visible, int32_t defaultPosition) {
  context_ = &context;
  drawer_ = &drawer;
  x_ = x;
  y_ = y;
  length_ = std::max(length, 0);
  total_ = std::max(total, 0);
  visible_ = std::clamp(visible, 0, total_);
  // Widened to 64 bits so the product cannot overflow: (840 - 420) * 420 / 840 gives 210.
  travel_ = total_ > 0 ? static_cast<int32_t>(int64_t{total_ - visible_} * length_ / total_) : 0;
  position_ = default_ = std::clamp(defaultPosition, 0, travel_);
  dragging_ = false;
  ComputeValue();
}

bool ScrollBar::OverThumb() const {
  const PointerState& p = *context_->pointer;
  return p.x >= x_ + position_ && p.x < x_ + position_ + ThumbLength() && p.y >= y_ && p.y < y_ + kHeight;
}

void ScrollBar::ComputeValue() {
  // Without travel this would divide by zero; position 105 of 210 gives 420 * 105 / 210 = 210.
  value_ = travel_ > 0 ? static_cast<int32_t>(int64_t{total_ - visible_} * position_ / travel_) : 0;
}

void ScrollBar::Poll() {
  const PointerState& pointer = *context_->pointer;
  if (pointer.left == PointerState::kCameUp) dragging_ = false;
  if (OverThumb()) {
    if (!dragging_ && pointer.right == PointerState::kCameUp) position_ = default_;
    if (pointer.left == PointerState::kWentDown) {
      dragging_ = true;
      // Keeping the grab offset stops the thumb's left edge from jumping to the pointer.
      grab_ = pointer.x - position_;
    }
  }
  // The drag follows the pointer anywhere on the screen.
  if (pointer.left == PointerState::kHeld && dragging_)
    position_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{pointer.x} - grab_, 0, travel_));
  ComputeValue();
}

void ScrollBar::Draw() {
  drawer_->Draw(*context_->frame, x_, length_, x_ + position_, ThumbLength(), y_, OverThumb() || dragging_);
}

}  // namespace qumbra
