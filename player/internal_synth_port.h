// The program's own FM synthesizer as an output port: a thin adapter onto
// the synthesizer device, which applies every message a fixed latency after
// the time it was sent.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/sound_device.h"
#include "audio/synth_device.h"
#include "platform/ms_clock.h"
#include "player/midi_port.h"

namespace qumbra {

class InternalSynthPort final : public MidiPort {
 public:
  static constexpr const char* kToneFileName = "fmstone.dat";  // in the current folder

  // Messages are stamped with this clock, the one the device renders against.
  explicit InternalSynthPort(MsClock& clock = SystemClock());
  ~InternalSynthPort() override;

  // Opens the sound output (2 channels, 44100 Hz, 16 bits) and creates the
  // device with "fmstone.dat". False when either fails.
  bool Create(uint32_t bufferMs, int32_t voices, int32_t levelShift);
  // The device without sound output or audio thread: the caller renders
  // with Device().RenderOfflineFrame.
  bool CreateOffline(const char* toneFileName, int32_t voices, int32_t levelShift);
  // Destroys the device, then closes the sound output. Safe when nothing is
  // open.
  void Close() override;

  void SendShort(uint32_t message) override;
  // Only what the engine understands arrives: resets become its reset-all
  // command, GS rhythm-part messages its set-drum-channel command; the
  // message's class is not used.
  void SendLong(const LongMessage& message) override;

  SynthDevice& Device() { return synth_; }

 private:
  MsClock& clock_;
  SoundDevice sound_;
  SynthDevice synth_;
  std::atomic<bool> created_{false};  // sends before a successful creation are dropped
};

}  // namespace qumbra
