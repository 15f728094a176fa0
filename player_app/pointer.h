// The mouse of the player: once per frame the window's latches become the
// button states every control polls, the system pointer is hidden over the
// window unless the settings want it, and the program's own translucent
// pointer is drawn into the frame at the end of the frame.
#pragma once

#include <cstdint>

#include "screens/pointer_picture.h"
#include "screens/pointer_state.h"

namespace qumbra {

class PlayerWindow;
class Surface16;

class Pointer {
 public:
  void Init(const Surface16& sheet);
  // Shows the system pointer over the window when wanted, hides it there
  // otherwise; remembered for Update.
  void ShowSystem(bool wanted);
  // First thing in every frame: the position over the window in frame
  // pixels, then the latches.
  void Update(const PlayerWindow& window);
  // The same with the position given (frame pixels; inside: over the frame).
  void Update(int32_t x, int32_t y, bool inside, const PointerLatches& latches);
  void Draw(Surface16& frame) const;
  // At exit: the system pointer visible again.
  void RestoreSystem();

  const PointerState& State() const { return state_; }
  bool SystemHidden() const { return hidden_; }

 private:
  PointerState state_;
  PointerPicture picture_;
  bool wanted_ = false;
  bool hidden_ = false;
};

}  // namespace qumbra
