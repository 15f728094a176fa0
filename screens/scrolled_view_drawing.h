// The frame around drawing a view that has the header's scroll bar: the
// header panel drawn short so the bar's row (y 56-63) stays the bar's, and
// the frame clipped to the view until this object goes.
#pragma once

#include "gfx/rect.h"

namespace qumbra {

struct ScreenContext;
class Surface16;

class ScrolledViewDrawing {
 public:
  explicit ScrolledViewDrawing(const ScreenContext& context);
  ~ScrolledViewDrawing();
  ScrolledViewDrawing(const ScrolledViewDrawing&) = delete;
  ScrolledViewDrawing& operator=(const ScrolledViewDrawing&) = delete;

 private:
  Surface16& frame_;
  const Rect savedClip_;
};

}  // namespace qumbra
