/*
 * Copies an edited record over the running one and passes its values on to the player's parts.
 * Playback is interrupted only when SameOutputGroup finds a difference that matters to the output
 * in use.
 */
#include "shell/settings_apply.h"

#include "audio/frame_timer.h"
#include "player/select_output.h"
#include "player/sequencer.h"
#include "shell/settings.h"

namespace qumbra {

bool SameOutputGroup(const Settings& a, const Settings& b) {
  // Indices as the port sees them: a byte out of range counts as its default.
  const auto same = [&](int byte) { return a.Index(byte) == b.Index(byte); };
  if (!same(Settings::kOutput)) return false;
  // Parameters of other outputs are ignored: with output 2, a new sampling rate leaves the port
  // open.
  switch (a.Index(Settings::kOutput)) {
    case 1: return same(Settings::kSamplingRate) && same(Settings::kEffect);
    case 2: return same(Settings::kBufferLength) && same(Settings::kVoice) && same(Settings::kLevelShift);
    default: return true;
  }
}

void ApplySettings(const Settings& next, const SettingsApplyTargets& targets) {
  Settings& current = *targets.current;
  if (SameOutputGroup(current, next)) {
    current.bytes = next.bytes;
  } else {
    if (targets.sequencer != nullptr) targets.sequencer->Stop();
    current.bytes = next.bytes;
    // Gets the running record rather than next, because a failed open changes its output byte.
    SelectOutput(current, *targets.port);
  }
  if (targets.frameTimer != nullptr) targets.frameTimer->SetTargetRate(current.FpsLimitValue());
  if (targets.showSystemPointer) targets.showSystemPointer(current.MouseCursorShown());
  if (targets.setMuteLevelKnob) targets.setMuteLevelKnob(current.MuteLevelValue());
}

}  // namespace qumbra
