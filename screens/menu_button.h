// One of the six buttons of the screen menu along the top edge: a press
// switches to its screen.
#pragma once

#include <cstdint>

#include "gfx/rect.h"
#include "gfx/sprite_rect.h"
#include "screens/hook_list.h"

namespace qumbra {

class ScreenSet;
struct ScreenContext;

class MenuButton {
 public:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 16;

  // Button index 0-5, for screen index + 1, labelled text.
  void Init(const ScreenContext& context, ScreenSet& screens, int32_t index, const char* text);
  void Poll();
  void Draw();

  Rect Bounds() const { return Rect{kWidth * index_, 0, kWidth * index_ + kWidth, kHeight}; }

  Hook updateHook{&CallMember<MenuButton, &MenuButton::Poll>, this};
  Hook drawHook{&CallMember<MenuButton, &MenuButton::Draw>, this};

 private:
  const ScreenContext* context_ = nullptr;
  ScreenSet* screens_ = nullptr;
  int32_t index_ = 0;
  const char* text_ = "";
  SpriteRect normal_;
  SpriteRect hover_;
  SpriteRect current_;
};

}  // namespace qumbra
