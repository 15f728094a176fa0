// The option screen's APPLY and SAVE in the running player: applying
// reaches the port, the frame timer, the pointer and the mute-level knob;
// a save that fails says why in a message.
#pragma once

#include "screens/option_actions.h"

namespace qumbra {

class FrameTimer;
class Pointer;
class ScreenSet;

class SettingsActions final : public OptionActions {
 public:
  SettingsActions(FrameTimer& frameTimer, Pointer& pointer, ScreenSet& screens)
      : frameTimer_(frameTimer), pointer_(pointer), screens_(screens) {}

  void Apply(const Settings& edited) override;
  bool Save(const Settings& edited) override;

 private:
  FrameTimer& frameTimer_;
  Pointer& pointer_;
  ScreenSet& screens_;
};

}  // namespace qumbra
