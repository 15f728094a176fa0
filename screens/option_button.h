// APPLY and SAVE under the option rows: a press acts at once, once per
// click, and the button stays pressed until the mouse button comes up,
// wherever the pointer goes meanwhile. Pictures shared with the menu.
#pragma once

#include <cstdint>

#include "gfx/rect.h"
#include "gfx/sprite_rect.h"
#include "screens/hook_list.h"

namespace qumbra {

struct ScreenContext;

class OptionButton {
 public:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 16;

  // Top-left at (left, top), labelled text (kept, not copied); action is
  // called for object on each press.
  void Init(const ScreenContext& context, int32_t left, int32_t top, const char* text, HookFunction action,
            void* object);
  void Poll();
  void Draw();

  Rect Bounds() const { return Rect{left_, top_, left_ + kWidth, top_ + kHeight}; }
  bool Pressed() const { return pressed_; }
  const char* Text() const { return text_; }

  Hook updateHook{&CallMember<OptionButton, &OptionButton::Poll>, this};
  Hook drawHook{&CallMember<OptionButton, &OptionButton::Draw>, this};

 private:
  const ScreenContext* context_ = nullptr;
  int32_t left_ = 0;
  int32_t top_ = 0;
  const char* text_ = "";
  Hook action_;
  bool pressed_ = false;
  SpriteRect normal_;
  SpriteRect hover_;
  SpriteRect down_;
};

}  // namespace qumbra
