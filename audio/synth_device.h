// The FM engine as a MIDI sound device that other threads feed: messages are
// queued with their send time and applied, frame by frame, inside the audio
// rendering, a fixed latency (buffer length + 50 ms) behind real time.
#pragma once

#include <cstdint>

#include "engine/fm_synth.h"
#include "platform/ms_clock.h"

namespace qumbra {

// The engine command a system-exclusive message (F0 ... F7, length bytes)
// stands for: GM/GS/XG resets -> kResetAll, GS use-for-rhythm-part ->
// kSetDrumChannel; byte 0 = 0 for everything else.
SystemCommandBytes SystemCommandFromSysEx(const uint8_t* bytes, uint32_t length);

class SynthDevice {
 public:
  explicit SynthDevice(MsClock& clock = SystemClock());
  ~SynthDevice();
  SynthDevice(const SynthDevice&) = delete;
  SynthDevice& operator=(const SynthDevice&) = delete;

  // Needs the process-wide SoundDevice open. Starts the audio thread.
  bool Create(uint32_t bufferMs, int32_t voices, int32_t levelShift, const char* toneFileName);
  // The same engine, pool and queue without a sound stream or thread; the
  // caller renders with RenderOfflineFrame.
  bool CreateOffline(int32_t voices, int32_t levelShift, const char* toneFileName);
  void Destroy();

  // Thread-safe; never allocate; drop the message when 1000 are waiting.
  void SendShortMessage(uint32_t time, uint32_t packed);
  void SendSystemCommand(uint32_t time, const SystemCommandBytes& command);

  int32_t ToneErrorLine() const;

  // Offline rendering: applies every queued message due at frame time t
  // (in sending order), renders one frame and converts it at the level shift.
  void RenderOfflineFrame(uint32_t t, int16_t out[2]);
  // No message waiting and no voice sounding.
  bool Idle() const;
};

}  // namespace qumbra
