/*
 * Passes messages to a system MIDI output held from a successful Open until Close; sends at other
 * times are dropped.
 */
#include "player/midi_out_port.h"

#include "platform/midi_output.h"

namespace qumbra {

// Defaulted here, where MidiOutput is a complete type for the unique_ptr.
MidiOutPort::MidiOutPort() = default;

MidiOutPort::~MidiOutPort() { Close(); }

bool MidiOutPort::Open() {
  output_ = OpenMidiOutput();
  return output_ != nullptr;
}

void MidiOutPort::Close() { output_.reset(); }

void MidiOutPort::SendShort(uint32_t message) {
  if (output_) output_->SendShort(message);
}

void MidiOutPort::SendLong(const LongMessage& message) {
  if (output_ && message.data != nullptr && message.length > 0) output_->SendLong(message.data, message.length);
}

}  // namespace qumbra
