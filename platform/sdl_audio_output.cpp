// AudioOutput on SDL2's audio subsystem.
#include <SDL.h>

#include <cstring>

#include "platform/audio_output.h"
#include "platform/quiet_stderr.h"

namespace qumbra {

namespace {

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  ~SdlAudioOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // joins SDL's thread
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(int32_t channels, int32_t rate, int32_t bits, uint32_t framesPerPull) {
    if (channels < 1 || channels > 8 || rate < 1 || (bits != 8 && bits != 16) || framesPerPull == 0 ||
        framesPerPull > 65535)
      return false;
    // The subsystem reads $SDL_AUDIODRIVER each time it starts, so an output
    // opened after the last one closed picks up a changed driver.
    QuietStderr quiet;  // ALSA's complaints when there is no card
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(framesPerPull);
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts and rebuffers whatever the device
    // wants, so the callback always sees this format and size.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    bytesPerPull_ = have.size;
    silence_ = have.silence;
    return true;
  }

  void SetSource(Pull pull, void* user) override {
    SDL_LockAudioDevice(device_);  // held by SDL around every callback
    pull_ = pull;
    user_ = user;
    SDL_UnlockAudioDevice(device_);
  }

  void Resume() override { SDL_PauseAudioDevice(device_, 0); }
  void Pause() override { SDL_PauseAudioDevice(device_, 1); }  // takes the callback's lock
  uint32_t BytesPerPull() const override { return bytesPerPull_; }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    if (len <= 0) return;
    if (output->pull_ != nullptr)
      output->pull_(output->user_, stream, static_cast<uint32_t>(len));
    else
      std::memset(stream, output->silence_, static_cast<size_t>(len));
  }

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  uint32_t bytesPerPull_ = 0;
  uint8_t silence_ = 0;
  Pull pull_ = nullptr;  // guarded by SDL's device lock
  void* user_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(int32_t channels, int32_t rate, int32_t bits, uint32_t framesPerPull) {
  auto output = std::make_unique<SdlAudioOutput>();
  if (!output->Open(channels, rate, bits, framesPerPull)) return nullptr;
  return output;
}

}  // namespace qumbra
