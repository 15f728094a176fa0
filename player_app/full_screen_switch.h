// Alt+Enter: one switch between the window and full screen per press,
// however long both keys stay down.
#pragma once

namespace qumbra {

class Display;

class FullScreenSwitch {
 public:
  // Once per frame, with the keys as the platform reports them.
  void HandleKeys(Display& display);
  // The same with the key state given: both keys down (or pressed since
  // the last frame) or not.
  void Handle(bool altEnterDown, Display& display);

 private:
  bool latch_ = false;  // this press has switched already
};

}  // namespace qumbra
