// The system's default sound output, pulled by its own thread: whoever feeds
// it registers a pull routine that hands over the next bytes on demand.
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

class AudioOutput {
 public:
  // Runs on the output's thread and must write exactly bytes bytes without
  // blocking, allocating or waiting on another thread.
  using Pull = void (*)(void* user, uint8_t* out, uint32_t bytes);

  virtual ~AudioOutput() = default;
  // Routes the pulls to pull(user); nullptr plays silence. Returns once no
  // pull of the previous source runs.
  virtual void SetSource(Pull pull, void* user) = 0;
  // Starts and stops the pulls; while paused the output plays silence.
  // Pause returns once no pull runs.
  virtual void Resume() = 0;
  virtual void Pause() = 0;
  // Bytes per pull as the output asks for them (the last may be shorter
  // only if the system insists).
  virtual uint32_t BytesPerPull() const = 0;
};

// Opens the default output device of the audio driver that $SDL_AUDIODRIVER
// names (or the system's default) with PCM of the given format (8-bit
// unsigned or 16-bit signed), framesPerPull frames per pull, paused. None
// when the driver or the device cannot be opened.
std::unique_ptr<AudioOutput> OpenAudioOutput(int32_t channels, int32_t rate, int32_t bits, uint32_t framesPerPull);

}  // namespace qumbra
