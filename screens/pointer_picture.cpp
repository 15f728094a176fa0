/*
 * Draws through the clipped blend because pointer positions are not bounded by the frame.
 */
#include "screens/pointer_picture.h"

namespace qumbra {

void PointerPicture::Init(const Surface16& sheet) { picture_ = SpriteRect::FromSheet(sheet, 0, 104, 16, 24); }

void PointerPicture::Draw(Surface16& frame, const PointerState& pointer) const {
  picture_.DrawBlendClipped(frame, pointer.x, pointer.y, kLevel);
}

}  // namespace qumbra
