/*
 * Cuts one keyboard size from the sheet: the keys lie side by side there, so x grows by each
 * width, while the origins carry their places in the octave.
 */
#include "screens/key_pictures.h"

namespace qumbra {

void KeyPictures::Init(const Surface16& sheet, const KeyLayout& layout) {
  octaveWidth = layout.octaveWidth;
  octave = SpriteRect::FromSheet(sheet, layout.octaveX, layout.octaveY, layout.octaveWidth, kHeight);
  int32_t x = layout.keysX;
  for (size_t i = 0; i < 12; ++i) {
    pressed[i] = SpriteRect::FromSheet(sheet, x, 28, layout.width[i], kHeight);
    lit[i] = SpriteRect::FromSheet(sheet, x, 48, layout.width[i], kHeight);
    pressed[i].originX -= layout.offset[i];
    lit[i].originX -= layout.offset[i];
    x += layout.width[i];
  }
}

}  // namespace qumbra
