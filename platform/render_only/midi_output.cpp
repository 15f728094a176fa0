// No MIDI service in this program.
#include "platform/midi_output.h"

namespace qumbra {

std::unique_ptr<MidiOutput> OpenMidiOutput() { return nullptr; }

}  // namespace qumbra
