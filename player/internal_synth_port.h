// The program's own FM synthesizer as an output port: a thin adapter onto
// the synthesizer device, which applies every message a fixed latency after
// the time it was sent. With $QUMPLAY_AUDIO=jack the engine runs as a JACK
// client "qumplay" instead, every message one JACK period after it was sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/jack_synth.h"
#include "audio/sound_device.h"
#include "audio/synth_device.h"
#include "platform/jack_client.h"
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
  // device with "fmstone.dat". False when either fails. With
  // $QUMPLAY_AUDIO=jack: a JACK client whose outputs are connected to the
  // playback ports (bufferMs unused); false, with a line on standard error
  // saying why, when the server cannot be reached or runs at a rate other
  // than 44100 Hz.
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

  // Created on the JACK server.
  bool OnJack() const { return jackClient_ != nullptr; }
  uint32_t Xruns() const { return jackClient_ ? jackClient_->Xruns() : 0; }
  bool JackServerGone() const { return jackClient_ && jackClient_->ServerGone(); }

 private:
  bool CreateOnJack(int32_t voices, int32_t levelShift);

  MsClock& clock_;
  std::unique_ptr<JackSynth> jackSynth_;
  std::unique_ptr<JackClient> jackClient_;  // closed before jackSynth_ goes
  SoundDevice sound_;
  SynthDevice synth_;
  std::atomic<bool> created_{false};  // sends before a successful creation are dropped
};

}  // namespace qumbra
