// One line of the option screen: a label and its choices side by side, the
// selected one in green and the one under the pointer light. A row without
// choices is a heading and reacts to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screens/hook_list.h"
#include "screens/option_choice.h"

namespace qumbra {

struct ScreenContext;

class OptionRow {
 public:
  static constexpr int32_t kMaxChoices = 7;
  // The first choice's text starts this far right of the label.
  static constexpr int32_t kChoicesOffset = 128;
  // The 6 x 8 cells of the fonts.
  static constexpr int32_t kCellWidth = 6;
  static constexpr int32_t kCellHeight = 8;

  // The label at (x, y); choice i at x + 128 + i x spacing. The texts are
  // kept, not copied; more than kMaxChoices are dropped.
  void Init(const ScreenContext& context, const char* label, int32_t x, int32_t y, int32_t spacing,
            std::span<const char* const> choices);
  // A press on a choice's text selects it.
  void Poll();
  void Draw();

  // An index without a choice leaves the selection as it is.
  void Select(uint8_t index);
  uint8_t Selected() const { return selected_; }
  int32_t ChoiceCount() const { return count_; }
  const OptionChoice& Choice(int32_t i) const { return choices_[static_cast<size_t>(i)]; }
  const char* Label() const { return label_; }
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }

  Hook updateHook{&CallMember<OptionRow, &OptionRow::Poll>, this};
  Hook drawHook{&CallMember<OptionRow, &OptionRow::Draw>, this};

 private:
  const ScreenContext* context_ = nullptr;
  const char* label_ = "";
  int32_t x_ = 0;
  int32_t y_ = 0;
  std::array<OptionChoice, kMaxChoices> choices_;
  int32_t count_ = 0;
  uint8_t selected_ = 0;
};

}  // namespace qumbra
