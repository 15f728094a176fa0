/*
 * Owns at most one output port and forwards ticks and messages to it. An opener closes the old
 * port before it opens the new one, and it stores the new port and its kind before trying to open
 * it. Sending checks only that a port exists, not that opening it succeeded.
 */
#include "player/current_port.h"

#include <utility>

#include "player/internal_synth_port.h"
#include "player/midi_out_port.h"
#include "player/soft_synth_port.h"

namespace qumbra {

CurrentPort::CurrentPort(MsClock& clock) : clock_(clock) {}

CurrentPort::~CurrentPort() { Release(); }

void CurrentPort::Release() {
  if (!port_) return;
  port_->Close();
  // kind_ keeps its old value here; port_ alone tells whether there is a port.
  port_.reset();
}

bool CurrentPort::OpenPort(int32_t kind, std::unique_ptr<MidiPort> port) {
  Release();
  kind_ = kind;
  port_ = std::move(port);
  return port_ != nullptr && port_->Open();
}

bool CurrentPort::OpenNull() { return OpenPort(kPortNull, std::make_unique<NullPort>()); }

bool CurrentPort::OpenMidiOut() { return OpenPort(kPortMidiOut, std::make_unique<MidiOutPort>()); }

bool CurrentPort::OpenSoftSynth(uint32_t sampleRate, bool effects) {
  Release();
  kind_ = kPortSoftSynth;
  auto port = std::make_unique<SoftSynthPort>();
  // Taken before the move, which leaves the local pointer null; the object itself stays where it
  // is.
  SoftSynthPort& synth = *port;
  port_ = std::move(port);
  return synth.Create(sampleRate, effects);
}

InternalSynthPort& CurrentPort::ReplaceWithInternalSynth() {
  Release();
  kind_ = kPortInternalSynth;
  auto port = std::make_unique<InternalSynthPort>(clock_);
  InternalSynthPort& synth = *port;
  port_ = std::move(port);
  return synth;
}

bool CurrentPort::OpenInternalSynth(uint32_t bufferMs, int32_t voices, int32_t levelShift) {
  return ReplaceWithInternalSynth().Create(bufferMs, voices, levelShift);
}

bool CurrentPort::OpenInternalSynthOffline(const char* toneFileName, int32_t voices, int32_t levelShift) {
  return ReplaceWithInternalSynth().CreateOffline(toneFileName, voices, levelShift);
}

InternalSynthPort* CurrentPort::InternalSynth() const {
  // OpenPort accepts any port under any kind, so the cast checks the real type; after Release it
  // gets null and returns null.
  return kind_ == kPortInternalSynth ? dynamic_cast<InternalSynthPort*>(port_.get()) : nullptr;
}

void CurrentPort::BeginTick() {
  if (port_) port_->BeginTick();
}

void CurrentPort::SendShort(uint32_t message) {
  if (port_) port_->SendShort(message);
}

void CurrentPort::SendLong(const LongMessage& message) {
  if (port_) port_->SendLong(message);
}

}  // namespace qumbra
