// One bracketed choice of an option row: its text, its index (the value of
// the settings byte it stands for) and the box a click on its text hits.
#pragma once

#include <cstdint>

#include "gfx/rect.h"

namespace qumbra {

struct OptionChoice {
  const char* text = "";
  uint8_t index = 0;
  Rect hitBox;  // the text's cells: (x, y, x + 6 x length, y + 8)
};

}  // namespace qumbra
