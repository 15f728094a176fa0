// MIDI-OUT: an output port of the system's MIDI service. Every message goes
// out unchanged, system-exclusive messages byte for byte.
#pragma once

#include <memory>

#include "player/midi_port.h"

namespace qumbra {

class MidiOutput;

class MidiOutPort final : public MidiPort {
 public:
  MidiOutPort();
  ~MidiOutPort() override;

  // False when the system offers no output port to use.
  bool Open() override;
  void Close() override;
  void SendShort(uint32_t message) override;
  // The message is sent before this returns, so nothing stays in flight.
  void SendLong(const LongMessage& message) override;

 private:
  std::unique_ptr<MidiOutput> output_;
};

}  // namespace qumbra
