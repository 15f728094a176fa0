// The live picture of the MIDI stream that the song's events keep while they
// play: per-channel programs, banks, controllers, pedals and drum use, the
// reset seen last, and the playback knobs the views turn. Written by the
// clock thread and the views, read by the views without a lock.
#pragma once

#include <cstdint>

#include "player/relaxed_atomic.h"

namespace qumbra {

class CurrentPort;

struct MonitorChannel {
  RelaxedAtomic<bool> muted;
  RelaxedAtomic<bool> drum;             // plays a kit: its notes are not transposed
  RelaxedAtomic<bool> flowDisplay;      // owned by the flow views
  RelaxedAtomic<bool> drumFlowDisplay;  // owned by the drum-flow view
  uint8_t channel = 0;                  // 0-15, fixed
  RelaxedAtomic<uint8_t> programPlusOne;
  RelaxedAtomic<uint8_t> bankMsb;
  RelaxedAtomic<uint8_t> bankLsb;
  RelaxedAtomic<uint8_t> volume;      // controller 7
  RelaxedAtomic<uint8_t> expression;  // 11
  RelaxedAtomic<uint8_t> pan;         // 10
  RelaxedAtomic<uint8_t> modulation;  // 1
  RelaxedAtomic<uint8_t> pitchBendMsb;
  RelaxedAtomic<uint8_t> reverb;     // 91
  RelaxedAtomic<uint8_t> chorus;     // 93
  RelaxedAtomic<uint8_t> variation;  // 94
  RelaxedAtomic<bool> hold;          // 64
  RelaxedAtomic<bool> sostenuto;     // 66
  RelaxedAtomic<bool> soft;          // 67
  RelaxedAtomic<bool> portamento;    // 65
};

class MidiMonitor {
 public:
  static constexpr uint8_t kMaxMuteLevel = 12;

  // Mute changes are sent to this holder's port.
  explicit MidiMonitor(CurrentPort& port);
  MidiMonitor(const MidiMonitor&) = delete;
  MidiMonitor& operator=(const MidiMonitor&) = delete;

  // Everything back to its start values, without sending.
  void ResetAll();
  // Controller defaults on every channel; muted channels get their scaled
  // volume sent again.
  void ResetControllers();
  void SetMute(uint8_t channel, bool muted);
  // 0-12; larger values are taken as 12.
  void SetMuteLevel(uint8_t level);
  // Moves the flow speed toward its target by one frame (factor: the frame's
  // length in sixtieths of a second).
  void SmoothFlowSpeed(float frameFactor);

  // The key a note sounds at: note + transpose, drum channels unchanged.
  // May lie outside 0-127, where nothing is sent.
  int32_t SoundingKey(uint8_t channel, uint8_t note) const;
  // The value controller 7 goes out with: scaled down on a muted channel.
  uint8_t SentVolume(uint8_t channel, uint8_t volume) const;

  CurrentPort& Port() const { return port_; }

  MonitorChannel channels[16];
  RelaxedAtomic<bool> gm;
  RelaxedAtomic<bool> gs;
  RelaxedAtomic<bool> xg;
  RelaxedAtomic<float> speed;       // multiplies the sequencer's advance
  RelaxedAtomic<int8_t> transpose;  // semitones; change it through the sequencer
  RelaxedAtomic<int8_t> displayShift;
  RelaxedAtomic<float> flowSpeed;
  RelaxedAtomic<int32_t> baseFlowSpeed;
  RelaxedAtomic<int32_t> flowSpeedTarget;
  RelaxedAtomic<uint8_t> muteLevel;

 private:
  void ResetChannelControllers(MonitorChannel& c);
  void SendVolume(uint8_t channel, uint8_t value);

  CurrentPort& port_;
};

}  // namespace qumbra
