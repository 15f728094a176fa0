/*
 * Paints just a header panel and a plain view area, and attaches or detaches the scroll bar as the
 * flag given to Init says.
 */
#include "screens/empty_view.h"

#include "gfx/panel_drawer.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

void EmptyView::Init(const ScreenContext& context, bool usesScrollBar) {
  context_ = &context;
  usesScrollBar_ = usesScrollBar;
}

void EmptyView::Activate(ScreenSet& screens) {
  screens.SetViewHooks(nullptr, &CallMember<EmptyView, &EmptyView::Draw>, this);
  if (usesScrollBar_) screens.AttachScrollBar();
}

void EmptyView::Deactivate(ScreenSet& screens) {
  // Tests the same flag as Activate, so attaching and detaching stay paired as long as Init is not
  // called between them.
  if (usesScrollBar_) screens.DetachScrollBar();
}

void EmptyView::Draw() {
  const Rect header = ScreenSet::kHeaderRect;
  // The scroll bar's row (y 56-63) stays the bar's.
  context_->panels->DrawPanel(header.left, header.top, header.right, usesScrollBar_ ? 56 : header.bottom);
  context_->frame->FillRect(ScreenSet::kViewRect, context_->panels->BodyColour());
}

}  // namespace qumbra
