/*
 * Feeds position and latches to the pointer state and switches the system pointer as the mouse
 * enters or leaves the frame. hidden_ mirrors the last ShowSystemPointer call, so Update makes a
 * call only when the visibility has to change.
 */
#include "player_app/pointer.h"

#include "platform/sdl_window.h"
#include "player_app/player_window.h"

namespace qumbra {

void Pointer::Init(const Surface16& sheet) { picture_.Init(sheet); }

void Pointer::ShowSystem(bool wanted) {
  wanted_ = wanted;
  hidden_ = !wanted;
  ShowSystemPointer(wanted);
}

void Pointer::Update(const PlayerWindow& window) {
  // Starting from the last position keeps the pointer where it was when there is no window to ask.
  int32_t x = state_.x, y = state_.y;
  bool inside = false;
  if (window.Handle() != nullptr) window.Handle()->PointerInFrame(x, y, inside);
  Update(x, y, inside, window.MouseLatches());
}

void Pointer::Update(int32_t x, int32_t y, bool inside, const PointerLatches& latches) {
  if (!wanted_) {
    // Over the window only the program's own pointer is seen.
    if (!inside && hidden_) {
      ShowSystemPointer(true);
      hidden_ = false;
    } else if (inside && !hidden_) {
      ShowSystemPointer(false);
      hidden_ = true;
    }
  }
  state_.Update(x, y, latches);
}

void Pointer::Draw(Surface16& frame) const { picture_.Draw(frame, state_); }

void Pointer::RestoreSystem() {
  ShowSystemPointer(true);
  hidden_ = false;
}

}  // namespace qumbra
