/*
 * Draws one keyboard row per channel and marks the sounding notes on it. Draw repaints header and
 * keyboards each time, so keys drawn pressed in the last frame come up again without being
 * tracked. Init has to run before the hook that Activate registers is called.
 */
#include "screens/full_keyboard_view.h"

#include "gfx/panel_drawer.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens/hook_list.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

void FullKeyboardView::Init(const ScreenContext& context) {
  context_ = &context;
  keys_.Init(*context.sheet, kSmallKeys);
}

void FullKeyboardView::Activate(ScreenSet& screens) {
  screens.SetViewHooks(nullptr, &CallMember<FullKeyboardView, &FullKeyboardView::Draw>, this);
}

void FullKeyboardView::Draw() {
  Surface16& frame = *context_->frame;
  const Rect view = ScreenSet::kViewRect;
  const Rect header = ScreenSet::kHeaderRect;
  context_->panels->DrawPanel(header.left, header.top, header.right, header.bottom);
  // One row of keyboards, then the view copied onto itself 20 rows down:
  // rows are copied top first, so the first row repeats to the bottom.
  for (int32_t i = 0; i < kOctaves; ++i) keys_.octave.Draw(frame, view.left + keys_.octaveWidth * i, view.top);
  SpriteRect::FromSheet(frame, view.left, view.top, view.right - view.left, view.bottom - view.top - 20)
      .Draw(frame, view.left, view.top + 20);

  const int32_t shift = context_->monitor->displayShift;
  context_->sequencer->SoundingNotes().Walk([&](const SoundingNote& note) {
    const int32_t k = note.note + shift;
    // These drawing calls are the unclipped ones, so the shifted key must lie within the ten
    // octaves, below 120; the lower bound also keeps k % 12 from going negative.
    if (k <= 0 || k >= 12 * kOctaves) return;
    const int32_t x = view.left + keys_.octaveWidth * (k / 12);
    const int32_t y = view.top + 20 * (note.channel & 15);
    if (!note.released) keys_.pressed[k % 12].DrawKeyed(frame, x, y);
    const uint32_t age = note.Age();
    // Drawn over the pressed key and also for a released one, so a very short note still flashes
    // for its full time.
    if (age < KeyPictures::kLitMs) keys_.lit[k % 12].DrawBlend(frame, x, y, KeyPictures::LitLevel(age));
  });
}

}  // namespace qumbra
