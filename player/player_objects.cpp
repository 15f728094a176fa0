#include "player/player_objects.h"

#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"

namespace qumbra {

Song& TheSong() {
  static Song song;
  return song;
}

CurrentPort& ThePort() {
  static CurrentPort port;
  return port;
}

MidiMonitor& TheMonitor() {
  static MidiMonitor monitor(ThePort());
  return monitor;
}

Sequencer& TheSequencer() {
  // Built after the objects it uses, so destroyed before them.
  static Sequencer sequencer(TheSong(), TheMonitor(), ThePort());
  return sequencer;
}

}  // namespace qumbra
