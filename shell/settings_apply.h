// Makes an edited settings record the running one and reconfigures the
// player to match: the output port only when its group changed, the frame
// rate, the system pointer and the mute-level knob always.
#pragma once

#include <cstdint>
#include <functional>

namespace qumbra {

struct Settings;
class Sequencer;
class CurrentPort;
class FrameTimer;

// What applying settings reaches. current and port are required; a null
// sequencer or frame timer and an empty callback are skipped. The window's
// pointer and the screens' knob are callbacks, since the shell cannot
// depend on the screens.
struct SettingsApplyTargets {
  Settings* current = nullptr;
  Sequencer* sequencer = nullptr;
  CurrentPort* port = nullptr;
  FrameTimer* frameTimer = nullptr;
  std::function<void(bool shown)> showSystemPointer;
  std::function<void(uint8_t muteLevel)> setMuteLevelKnob;
};

// Whether a and b open the same port with the same parameters: the same
// output, and for the software synthesizer the same rate and effect, for
// the internal one the same buffer length, voices and level shift.
bool SameOutputGroup(const Settings& a, const Settings& b);

// Main thread only. An output group that changed stops playback (it stays
// stopped) before the port is replaced, so no send of the sequencer's
// timer can reach a port being replaced; a port that cannot be opened
// leaves the null port and output byte 3, after "midiport create error".
void ApplySettings(const Settings& next, const SettingsApplyTargets& targets);

}  // namespace qumbra
