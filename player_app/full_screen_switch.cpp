#include "player_app/full_screen_switch.h"

#include "platform/sdl_window.h"
#include "player_app/display.h"

namespace qumbra {

void FullScreenSwitch::HandleKeys(Display& display) { Handle(TakeAltEnterState(), display); }

void FullScreenSwitch::Handle(bool altEnterDown, Display& display) {
  if (!altEnterDown) {
    latch_ = false;
    return;
  }
  if (latch_) return;
  latch_ = true;
  // A refused switch leaves the mode as it was; the next press tries again.
  display.SetMode(!display.IsFullScreen());
}

}  // namespace qumbra
