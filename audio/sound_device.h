// The program's sound output device: opened once with the stream format and
// closed after the last stream. Registers itself as the process-wide device
// while it exists; streams open on it.
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

class AudioOutput;
class SoundStream;

class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default output of the audio driver ($SDL_AUDIODRIVER or the
  // system's choice) with 8-bit unsigned or 16-bit signed PCM. Reopens when
  // already open. False when there is no usable output.
  bool Open(int32_t channels, int32_t rate, int32_t bits);
  // Closes the stream still open on the device first.
  void Close();
  bool IsOpen() const;

  static SoundDevice* Current();  // the registered device, or none

  int32_t Channels() const { return channels_; }
  int32_t Rate() const { return rate_; }
  int32_t Bits() const { return bits_; }

  // The device pulls this many bytes at a time: 20 ms, which divides every
  // half of a stream's buffer (the halves are whole 20-ms steps).
  static constexpr uint32_t kMsPerPull = 20;

 private:
  friend class SoundStream;
  // One stream plays at a time; false when another is attached.
  bool Attach(SoundStream* stream);
  void Detach(SoundStream* stream);
  AudioOutput* Output() const { return output_.get(); }

  std::unique_ptr<AudioOutput> output_;
  SoundStream* stream_ = nullptr;
  int32_t channels_ = 0;
  int32_t rate_ = 0;
  int32_t bits_ = 0;
};

}  // namespace qumbra
