/*
 * Saves the frame's clip, draws the header panel from y 44 down to 56 and narrows the clip to the
 * view; the destructor puts the saved clip back.
 */
#include "screens/scrolled_view_drawing.h"

#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

ScrolledViewDrawing::ScrolledViewDrawing(const ScreenContext& context)
    : frame_(*context.frame), savedClip_(context.frame->Clip()) {
  const Rect header = ScreenSet::kHeaderRect;
  context.panels->DrawPanel(header.left, header.top, header.right, ScreenSet::kScrollY);
  frame_.SetClip(ScreenSet::kViewRect);
}

ScrolledViewDrawing::~ScrolledViewDrawing() { frame_.SetClip(savedClip_); }

}  // namespace qumbra
