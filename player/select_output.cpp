/*
 * Maps the stored output index to one of the port holder's open calls, handing each kind the
 * settings it takes; an index other than 0 to 2 selects the null port directly.
 */
#include "player/select_output.h"

#include "platform/message_box.h"
#include "player/current_port.h"
#include "player/player_objects.h"
#include "shell/settings.h"

namespace qumbra {

void SelectOutput(Settings& settings, CurrentPort& port) {
  bool opened = false;
  switch (settings.Index(Settings::kOutput)) {
    case 0: opened = port.OpenMidiOut(); break;
    case 1: opened = port.OpenSoftSynth(settings.SampleRateHz(), settings.Effects()); break;
    case 2: opened = port.OpenInternalSynth(settings.BufferMs(), settings.Voices(), settings.LevelShiftValue()); break;
    default: opened = port.OpenNull(); break;
  }
  // On success the stored index stays as it was; only a failure rewrites it.
  if (opened) return;
  ShowMessageBox("midiport create error");
  port.OpenNull();
  settings.bytes[Settings::kOutput] = Settings::kOutputNull;
}

void SelectOutput(Settings& settings) { SelectOutput(settings, ThePort()); }

}  // namespace qumbra
