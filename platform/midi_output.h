// An output port of the system's MIDI service (ALSA sequencer or JACK).
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // One short message, status in bits 0-7, data 1 in 8-15, data 2 in 16-23;
  // as many bytes go out as the status calls for.
  virtual void SendShort(uint32_t packed) = 0;
  // One complete system-exclusive message, byte for byte; the caller's
  // buffer may be freed as soon as this returns.
  virtual void SendLong(const uint8_t* bytes, uint32_t length) = 0;
};

// Opens the port whose name contains $QUMPLAY_MIDI_OUT (case-insensitive),
// else the first output port that is not this program's own; none when
// there is no such port or the MIDI service cannot be reached.
std::unique_ptr<MidiOutput> OpenMidiOutput();

}  // namespace qumbra
