// Screen 6, OPTION: the eleven settings as rows of bracketed choices under
// two headings, with APPLY (make them the running settings) and SAVE (write
// them to "setting.dat") below. Each Activate reloads the rows from the
// running settings, so edits neither applied nor saved go when the screen
// is left and entered again.
#pragma once

#include <array>
#include <cstdint>

#include "screens/hook_list.h"
#include "screens/option_button.h"
#include "screens/option_row.h"
#include "screens/view.h"
#include "shell/settings.h"

namespace qumbra {

struct ScreenContext;

class OptionView : public View {
 public:
  static constexpr int32_t kRows = 13;
  static constexpr int32_t kRowX = 220;
  static constexpr int32_t kFirstRowY = 96;
  static constexpr int32_t kRowStep = 16;
  // The view's centre x (422) - 96 and + 32; its bottom (384) - 48.
  static constexpr int32_t kApplyX = 326;
  static constexpr int32_t kSaveX = 454;
  static constexpr int32_t kButtonY = 336;

  // running: the settings the player runs with, read at each Activate.
  void Init(const ScreenContext& context, const Settings& running);
  void Activate(ScreenSet& screens) override;

  // The record the rows show, in settings order.
  Settings BuildRecord() const;

  const OptionRow& Row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }
  const OptionButton& ApplyButton() const { return apply_; }
  const OptionButton& SaveButton() const { return save_; }

 private:
  void Update();
  void Draw();
  void Apply();
  void Save();

  const ScreenContext* context_ = nullptr;
  const Settings* running_ = nullptr;
  // Before the controls: their hooks leave the lists as they go.
  HookList updateList_;
  HookList drawList_;
  std::array<OptionRow, kRows> rows_;
  OptionButton apply_;
  OptionButton save_;
};

}  // namespace qumbra
