/*
 * Runs a given action on a press and remembers the press for drawing. Poll sets pressed_ only when
 * the mouse button goes down inside the bounds, so sliding onto it with the button held does
 * nothing; Draw then prefers the pressed picture to the one for the pointer.
 */
#include "screens/option_button.h"

#include <cstring>

#include "gfx/font_set.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"

namespace qumbra {

void OptionButton::Init(const ScreenContext& context, int32_t left, int32_t top, const char* text, HookFunction action,
                        void* object) {
  context_ = &context;
  left_ = left;
  top_ = top;
  text_ = text;
  // action_ serves as a plain function and object pair and joins no list; object must live as long
  // as the button is polled.
  action_.function = action;
  action_.object = object;
  pressed_ = false;
  // The menu button's normal, under-the-pointer and current-screen pictures.
  normal_ = SpriteRect::FromSheet(*context.sheet, 0, 128, kWidth, kHeight);
  hover_ = SpriteRect::FromSheet(*context.sheet, 0, 144, kWidth, kHeight);
  down_ = SpriteRect::FromSheet(*context.sheet, 0, 160, kWidth, kHeight);
}

void OptionButton::Poll() {
  const int8_t left = context_->pointer->left;
  if (left == PointerState::kWentDown && context_->pointer->Inside(Bounds())) {
    pressed_ = true;
    action_.Call();
  } else if (left != PointerState::kWentDown && left != PointerState::kHeld) {
    pressed_ = false;
  }
}

void OptionButton::Draw() {
  Surface16& frame = *context_->frame;
  const SpriteRect& picture = pressed_ ? down_ : context_->pointer->Inside(Bounds()) ? hover_ : normal_;
  picture.Draw(frame, left_, top_);
  // Centred in the 6-pixel cells of the font.
  const auto length = static_cast<int32_t>(std::strlen(text_));
  context_->fonts->txnmbl.DrawText(frame, left_ + kWidth / 2 - 6 * length / 2, top_ + 4, text_);
}

}  // namespace qumbra
