// The program's own pointer, drawn translucent into the frame at the end of
// every frame, whether or not the system pointer shows too.
#pragma once

#include "gfx/sprite_rect.h"
#include "gfx/surface16.h"
#include "screens/pointer_state.h"

namespace qumbra {

class PointerPicture {
 public:
  static constexpr int32_t kLevel = 21;  // of 32: about two thirds

  // The picture (0, 104, 16, 24) of the sheet, hot spot at its top-left.
  void Init(const Surface16& sheet);
  void Draw(Surface16& frame, const PointerState& pointer) const;

 private:
  SpriteRect picture_;
};

}  // namespace qumbra
