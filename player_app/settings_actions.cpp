/*
 * Links the option screen to the objects of the running player. Apply only gathers addresses and
 * callbacks and leaves the work to ApplySettings, while Save writes the edited settings without
 * applying them.
 */
#include "player_app/settings_actions.h"

#include <string>

#include "platform/message_box.h"
#include "player/player_objects.h"
#include "player_app/pointer.h"
#include "screens/screen_set.h"
#include "shell/settings.h"
#include "shell/settings_apply.h"

namespace qumbra {

void SettingsActions::Apply(const Settings& edited) {
  SettingsApplyTargets targets;
  targets.current = &CurrentSettings();
  targets.sequencer = &TheSequencer();
  targets.port = &ThePort();
  targets.frameTimer = &frameTimer_;
  // The callbacks capture this, so they must not be kept beyond the life of this object.
  targets.showSystemPointer = [this](bool shown) { pointer_.ShowSystem(shown); };
  targets.setMuteLevelKnob = [this](uint8_t level) { screens_.SetMuteLevelKnob(level); };
  ApplySettings(edited, targets);
}

bool SettingsActions::Save(const Settings& edited) {
  std::string reason;
  if (edited.Save(Settings::kFileName, &reason)) return true;
  ShowMessageBox(("setting save error: " + reason).c_str());
  return false;
}

}  // namespace qumbra
