/*
 * Polls one button against the pointer and drives the sequencer on the press itself, not the
 * release. Poll keeps the pressed state that Draw combines with the current pointer position to
 * pick a picture, and Act chooses the play button's call from the sequencer's state at that
 * moment.
 */
#include "screens/transport_button.h"

#include "player/sequencer.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"

namespace qumbra {

void TransportButton::Init(const ScreenContext& context, Kind kind) {
  context_ = &context;
  kind_ = kind;
  const int32_t sheetX = kind == Kind::kStop ? 112 : 128;
  const int32_t width = kind == Kind::kStop ? 16 : 24;
  // The three pictures lie under each other, 16 rows apart.
  normal_ = SpriteRect::FromSheet(*context.sheet, sheetX, 128, width, 16);
  hover_ = SpriteRect::FromSheet(*context.sheet, sheetX, 144, width, 16);
  down_ = SpriteRect::FromSheet(*context.sheet, sheetX, 160, width, 16);
}

void TransportButton::Poll() {
  const PointerState& pointer = *context_->pointer;
  const bool inside = pointer.Inside(Bounds());
  if (inside && pointer.left == PointerState::kWentDown) {
    pressed_ = true;
    Act();
  } else if (!inside || pointer.left != PointerState::kHeld) {
    // Sliding off ends the press; coming back with the button still held neither presses nor acts
    // again.
    pressed_ = false;
  }
}

void TransportButton::Act() {
  Sequencer& sequencer = *context_->sequencer;
  if (kind_ == Kind::kStop) {
    sequencer.Stop();
    return;
  }
  switch (sequencer.GetState()) {
    case Sequencer::kStopped:
      sequencer.Play();
      break;
    case Sequencer::kPlaying:
      sequencer.Pause();
      break;
    case Sequencer::kPaused:
      sequencer.Resume();
      break;
    default:  // no song, or no clock yet
      break;
  }
}

void TransportButton::Draw() {
  const Rect r = Bounds();
  const SpriteRect& picture = !context_->pointer->Inside(r) ? normal_ : pressed_ ? down_ : hover_;
  picture.Draw(*context_->frame, r.left, r.top);
}

}  // namespace qumbra
