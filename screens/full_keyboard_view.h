// KB.FULL: ten octaves of small keys for each of the sixteen channels, the
// sounding notes pressed, each flashing for 192 ms after its note-on.
#pragma once

#include "screens/key_pictures.h"
#include "screens/view.h"

namespace qumbra {

struct ScreenContext;

class FullKeyboardView : public View {
 public:
  static constexpr int32_t kOctaves = 10;

  void Init(const ScreenContext& context);
  void Activate(ScreenSet& screens) override;
  void Draw();

 private:
  const ScreenContext* context_ = nullptr;
  KeyPictures keys_;
};

}  // namespace qumbra
