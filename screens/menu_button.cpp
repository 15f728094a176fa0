/*
 * Derives two things from the button's index: its place, 64 pixels per index, and its screen,
 * index + 1. Poll asks the ScreenSet to switch and Draw asks it which screen is current, so the
 * button itself does not store being chosen.
 */
#include "screens/menu_button.h"

#include <cstring>

#include "gfx/font_set.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

void MenuButton::Init(const ScreenContext& context, ScreenSet& screens, int32_t index, const char* text) {
  context_ = &context;
  screens_ = &screens;
  index_ = index;
  text_ = text;
  normal_ = SpriteRect::FromSheet(*context.sheet, 0, 128, kWidth, kHeight);
  hover_ = SpriteRect::FromSheet(*context.sheet, 0, 144, kWidth, kHeight);
  current_ = SpriteRect::FromSheet(*context.sheet, 0, 160, kWidth, kHeight);
}

void MenuButton::Poll() {
  const PointerState& pointer = *context_->pointer;
  // kWentDown lasts one frame, so holding the button down switches once.
  if (pointer.left == PointerState::kWentDown && pointer.Inside(Bounds()))
    screens_->SwitchTo(static_cast<uint8_t>(index_ + 1));
}

void MenuButton::Draw() {
  Surface16& frame = *context_->frame;
  const int32_t x = kWidth * index_;
  if (screens_->CurrentScreen() == index_ + 1) {
    current_.Draw(frame, x, 0);
  } else if (context_->pointer->Inside(Bounds())) {
    hover_.Draw(frame, x, 0);
  } else {
    normal_.Draw(frame, x, 0);
  }
  // Centred on the button in the 6-pixel cells of the font.
  const auto length = static_cast<int32_t>(std::strlen(text_));
  // DRUM FLOW, nine cells, starts at x + 32 - 27 = x + 5.
  context_->fonts->txnmbl.DrawText(frame, x + kWidth / 2 - length * 6 / 2, 4, text_);
}

}  // namespace qumbra
