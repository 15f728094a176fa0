// The program's sound output device: opened once with the stream format and
// closed after the last stream. Registers itself as the process-wide device
// while it exists; streams open on it.
#pragma once

#include <cstdint>

namespace qumbra {

class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  bool Open(int32_t channels, int32_t rate, int32_t bits);
  void Close();
  bool IsOpen() const;

  static SoundDevice* Current();  // the registered device, or none
};

}  // namespace qumbra
