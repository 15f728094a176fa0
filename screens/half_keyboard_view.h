// KB.HALF: keys twice as wide as KB.FULL's, five of the ten octaves in view,
// scrolled sideways with the header's scroll bar.
#pragma once

#include "screens/key_pictures.h"
#include "screens/view.h"

namespace qumbra {

struct ScreenContext;
class ScrollBar;

class HalfKeyboardView : public View {
 public:
  // The bar's value is the view's offset in pixels.
  void Init(const ScreenContext& context, const ScrollBar& scrollBar);
  void Activate(ScreenSet& screens) override;
  void Deactivate(ScreenSet& screens) override;
  void Draw();

 private:
  const ScreenContext* context_ = nullptr;
  const ScrollBar* scrollBar_ = nullptr;
  KeyPictures keys_;
};

}  // namespace qumbra
