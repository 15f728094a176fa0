// The player's process-wide objects: one song, one monitor, one output
// holder and one sequencer, wired to each other. Each is made on first use
// and lives until the process ends; the sequencer goes first, so its stop
// can still reach the port. Tests and offline rendering build their own
// instances of the same classes instead.
#pragma once

namespace qumbra {

class CurrentPort;
class MidiMonitor;
class Sequencer;
class Song;

Song& TheSong();
CurrentPort& ThePort();
MidiMonitor& TheMonitor();
Sequencer& TheSequencer();

}  // namespace qumbra
