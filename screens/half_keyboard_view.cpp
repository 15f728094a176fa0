/*
 * Draws the channel rows with large keys, moved sideways by the scroll bar's value. Activate
 * registers Draw and attaches the bar, and Deactivate detaches it. Draw reads the bar once and
 * uses that offset for both keyboards and notes.
 */
#include "screens/half_keyboard_view.h"

#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens/hook_list.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"
#include "screens/scroll_bar.h"
#include "screens/scrolled_view_drawing.h"

namespace qumbra {

void HalfKeyboardView::Init(const ScreenContext& context, const ScrollBar& scrollBar) {
  context_ = &context;
  scrollBar_ = &scrollBar;
  keys_.Init(*context.sheet, kLargeKeys);
}

void HalfKeyboardView::Activate(ScreenSet& screens) {
  screens.SetViewHooks(nullptr, &CallMember<HalfKeyboardView, &HalfKeyboardView::Draw>, this);
  screens.AttachScrollBar();
}

void HalfKeyboardView::Deactivate(ScreenSet& screens) { screens.DetachScrollBar(); }

void HalfKeyboardView::Draw() {
  Surface16& frame = *context_->frame;
  const Rect view = ScreenSet::kViewRect;
  const ScrolledViewDrawing drawing(*context_);

  // Six octave pictures cover the 420 pixels at any offset; the first row
  // is then repeated down by copying the view onto itself 20 rows lower.
  const int32_t s = scrollBar_->Value();
  const int32_t w = keys_.octaveWidth;
  // Octaves look alike, so only the offset within one matters: with w = 84 and s = 100 the first
  // picture starts 16 pixels left of the view.
  for (int32_t i = 0; i < 6; ++i) keys_.octave.DrawClipped(frame, view.left + w * i - s % w, view.top);
  SpriteRect::FromSheet(frame, view.left, view.top, view.right - view.left, view.bottom - view.top - 20)
      .Draw(frame, view.left, view.top + 20);

  const int32_t shift = context_->monitor->displayShift;
  context_->sequencer->SoundingNotes().Walk([&](const SoundingNote& note) {
    const int32_t k = note.note + shift;
    if (k <= 0) return;  // keys scrolled out of view are clipped
    // Here the whole offset is subtracted, since k / 12 counts octaves from the keyboard's start
    // and not from the view's edge.
    const int32_t x = view.left + w * (k / 12) - s;
    const int32_t y = view.top + 20 * (note.channel & 15);
    if (!note.released) keys_.pressed[k % 12].DrawKeyedClipped(frame, x, y);
    const uint32_t age = note.Age();
    if (age < KeyPictures::kLitMs) keys_.lit[k % 12].DrawBlendClipped(frame, x, y, KeyPictures::LitLevel(age));
  });
}

}  // namespace qumbra
