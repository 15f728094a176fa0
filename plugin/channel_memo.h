// What the channel messages so far have set up on the sixteen channels
// (controllers, programs, bends, tunings, rhythm parts), kept from the
// messages alone so that a freshly loaded engine can be brought to the same
// state before it takes over from the old one.
#pragma once

#include <cstdint>

#include "engine/fm_synth.h"

namespace qumbra {

class ChannelMemo {
 public:
  ChannelMemo() { Clear(); }

  void Clear();
  void ShortMessage(uint32_t packed);
  void SystemCommand(const SystemCommandBytes& command);
  // Sends the remembered state to engine as messages; allocates nothing.
  void Replay(FmSynth& engine) const;

 private:
  static constexpr int kTunings = 3;  // RPN 0 bend range, 1 fine, 2 coarse tune

  struct Channel {
    uint8_t controller[128];
    bool controllerSet[128];
    uint8_t tuning[kTunings];
    bool tuningSet[kTunings];
    bool rpnSelected;  // the last selector written was an RPN one
    uint8_t program;
    bool programSet;
    uint32_t bend;  // the packed pitch-bend message
    bool bendSet;
    bool rhythm;
    bool rhythmSet;
  };

  void ForgetResetControllers(Channel& c);

  Channel channels_[16];
};

}  // namespace qumbra
