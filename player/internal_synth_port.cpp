#include "player/internal_synth_port.h"

namespace qumbra {

InternalSynthPort::InternalSynthPort(MsClock& clock) : clock_(clock), synth_(clock) {}

InternalSynthPort::~InternalSynthPort() { Close(); }

bool InternalSynthPort::Create(uint32_t bufferMs, int32_t voices, int32_t levelShift) {
  Close();
  if (!sound_.Open(2, 44100, 16)) return false;
  created_ = synth_.Create(bufferMs, voices, levelShift, kToneFileName);
  return created_;
}

bool InternalSynthPort::CreateOffline(const char* toneFileName, int32_t voices, int32_t levelShift) {
  Close();
  created_ = synth_.CreateOffline(voices, levelShift, toneFileName);
  return created_;
}

void InternalSynthPort::Close() {
  created_ = false;
  synth_.Destroy();
  sound_.Close();
}

void InternalSynthPort::SendShort(uint32_t message) {
  if (created_) synth_.SendShortMessage(clock_.Now(), message);
}

void InternalSynthPort::SendLong(const LongMessage& message) {
  if (!created_ || message.data == nullptr || message.length == 0) return;
  const SystemCommandBytes command = SystemCommandFromSysEx(message.data, message.length);
  if (command[0] != 0) synth_.SendSystemCommand(clock_.Now(), command);
}

}  // namespace qumbra
