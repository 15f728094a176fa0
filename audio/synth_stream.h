// The synthesizer device's sound stream: renders the engine into each half,
// applying the device's queued events frame by frame a fixed latency behind
// the senders' clock.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sound_stream.h"

namespace qumbra {

class SynthDevice;

class SynthStream final : public SoundStream {
 public:
  // Renders the engine of device (created, by Create or CreateOffline)
  // and reads device's clock.
  explicit SynthStream(SynthDevice& device) : device_(device) {}
  ~SynthStream() override;

  // latency := bufferMs; opens the stream as 2 channels, 44100 Hz, 16 bits
  // and allocates the mix buffer for one half.
  bool Init(uint32_t bufferMs);
  // One half: re-syncs the stream clock to the device clock when they are
  // more than 25 ms apart, then frame i has time
  // clock - latency - 50 + 10 * i / 441 and sees every event due by then.
  bool Fill(void* data, uint32_t bytes) override;
  void Close() override;

  uint32_t Clock() const { return clock_; }  // ms; the audio thread's own
  uint32_t Latency() const { return latency_; }

  static constexpr int32_t kResyncMs = 25;
  static constexpr uint32_t kExtraLatencyMs = 50;

 private:
  SynthDevice& device_;
  uint32_t latency_ = 0;               // ms
  std::unique_ptr<int32_t[]> mix_;     // 32-bit stereo sums, one half
  uint32_t mixFrames_ = 0;
  uint32_t clock_ = 0;                 // ms; 0 at creation, so the first block re-syncs
                                       // (unless the device clock is within 25 ms of 0)
};

}  // namespace qumbra
