// The horizontal scroll bar of the view header: its thumb is dragged along
// the track and springs back to its default when the right button is
// released over it. Its value is the scrolled views' offset in pixels.
#pragma once

#include <cstdint>

#include "screens/hook_list.h"

namespace qumbra {

struct ScreenContext;
class ScrollBarDrawer;

class ScrollBar {
 public:
  static constexpr int32_t kHeight = 8;

  // Bar at (x, y), length pixels long, over content total wide of which
  // visible shows.
  void Init(const ScreenContext& context, const ScrollBarDrawer& drawer, int32_t x, int32_t y, int32_t length,
            int32_t total, int32_t visible, int32_t defaultPosition);
  void Poll();
  void Draw();

  int32_t Position() const { return position_; }  // pixels of thumb travel, 0 ... Travel()
  int32_t Travel() const { return travel_; }      // (total - visible) * length / total
  int32_t ThumbLength() const { return length_ - travel_; }
  int32_t Value() const { return value_; }  // (total - visible) * position / travel
  bool Dragging() const { return dragging_; }

  Hook updateHook{&CallMember<ScrollBar, &ScrollBar::Poll>, this};
  Hook drawHook{&CallMember<ScrollBar, &ScrollBar::Draw>, this};

 private:
  bool OverThumb() const;
  void ComputeValue();

  const ScreenContext* context_ = nullptr;
  const ScrollBarDrawer* drawer_ = nullptr;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t length_ = 0;
  int32_t total_ = 0;
  int32_t visible_ = 0;
  int32_t position_ = 0;
  int32_t default_ = 0;
  int32_t travel_ = 0;
  int32_t value_ = 0;
  bool dragging_ = false;
  int32_t grab_ = 0;  // pointer x - position at the press
};

}  // namespace qumbra
