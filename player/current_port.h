// The holder of the player's one output port and its kind. The song's
// events and the sequencer send through it without knowing which output is
// behind it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ms_clock.h"
#include "player/midi_port.h"

namespace qumbra {

class InternalSynthPort;

// Port kinds as the holder numbers them (the output setting numbers the
// same outputs in another order).
inline constexpr int32_t kPortNull = 0;
inline constexpr int32_t kPortMidiOut = 1;
inline constexpr int32_t kPortSoftSynth = 2;
inline constexpr int32_t kPortInternalSynth = 3;

class CurrentPort {
 public:
  // The internal synthesizer ports it creates stamp their messages with
  // this clock.
  explicit CurrentPort(MsClock& clock = SystemClock());
  ~CurrentPort();
  CurrentPort(const CurrentPort&) = delete;
  CurrentPort& operator=(const CurrentPort&) = delete;

  // Opening and releasing run on the main thread while the sequencer does
  // not play. Each opener releases the current port first; a port that
  // failed to open stays current until the caller replaces it.
  void Release();
  bool OpenNull();
  bool OpenMidiOut();
  // The software wavetable synthesizer through the system's audio driver;
  // false without a SoundFont or an audio driver.
  bool OpenSoftSynth(uint32_t sampleRate, bool effects);
  bool OpenInternalSynth(uint32_t bufferMs, int32_t voices, int32_t levelShift);
  // The internal synthesizer without sound output, for offline rendering;
  // the caller renders through InternalSynth()->Device().
  bool OpenInternalSynthOffline(const char* toneFileName, int32_t voices, int32_t levelShift);
  // Any port: makes it current with that kind and returns its Open().
  bool OpenPort(int32_t kind, std::unique_ptr<MidiPort> port);

  int32_t Kind() const { return kind_; }
  MidiPort* Port() const { return port_.get(); }
  // The current port when it is the internal synthesizer, else none.
  InternalSynthPort* InternalSynth() const;
  MsClock& Clock() const { return clock_; }

  // To the current port; nothing when there is none.
  void BeginTick();
  void SendShort(uint32_t message);
  void SendLong(const LongMessage& message);

 private:
  // Releases the current port and makes a new internal synthesizer port
  // current, not yet created.
  InternalSynthPort& ReplaceWithInternalSynth();

  MsClock& clock_;
  int32_t kind_ = kPortNull;
  std::unique_ptr<MidiPort> port_;
};

}  // namespace qumbra
