/*
 * Lays out a row's choices once, in Init, and lets the same hit boxes serve the clicks in Poll and
 * the text positions in Draw. The selection is one index, changed by a press or by Select and read
 * back through Selected.
 */
#include "screens/option_row.h"

#include <cstring>

#include "gfx/font_set.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"

namespace qumbra {

void OptionRow::Init(const ScreenContext& context, const char* label, int32_t x, int32_t y, int32_t spacing,
                     std::span<const char* const> choices) {
  context_ = &context;
  label_ = label;
  x_ = x;
  y_ = y;
  count_ = static_cast<int32_t>(choices.size() < choices_.size() ? choices.size() : choices_.size());
  for (int32_t i = 0; i < count_; ++i) {
    OptionChoice& choice = choices_[static_cast<size_t>(i)];
    choice.text = choices[static_cast<size_t>(i)];
    choice.index = static_cast<uint8_t>(i);
    // With x = 220 and spacing 72, choice 1 starts at 420; the seven characters of [MS-SS] end its
    // box at 462.
    const int32_t left = x + kChoicesOffset + i * spacing;
    const auto length = static_cast<int32_t>(std::strlen(choice.text));
    choice.hitBox = Rect{left, y, left + kCellWidth * length, y + kCellHeight};
  }
  selected_ = 0;
}

void OptionRow::Poll() {
  const PointerState& pointer = *context_->pointer;
  // Sliding over the choices with the button held selects nothing more.
  if (pointer.left != PointerState::kWentDown) return;
  for (int32_t i = 0; i < count_; ++i) {
    const OptionChoice& choice = choices_[static_cast<size_t>(i)];
    if (pointer.Inside(choice.hitBox)) selected_ = choice.index;
  }
}

void OptionRow::Draw() {
  Surface16& frame = *context_->frame;
  const FontSet& fonts = *context_->fonts;
  fonts.txnm.DrawText(frame, x_, y_, label_);
  for (int32_t i = 0; i < count_; ++i) {
    const OptionChoice& choice = choices_[static_cast<size_t>(i)];
    // The selected choice keeps its font even under the pointer.
    const BitmapFont& font = choice.index == selected_                  ? fonts.txnmbr
                             : context_->pointer->Inside(choice.hitBox) ? fonts.txnmlt
                                                                        : fonts.txnm;
    font.DrawText(frame, choice.hitBox.left, choice.hitBox.top, choice.text);
  }
}

void OptionRow::Select(uint8_t index) {
  // A heading has count_ 0 and so refuses every index.
  if (index < count_) selected_ = index;
}

}  // namespace qumbra
