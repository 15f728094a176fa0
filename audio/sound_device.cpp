/*
 * Ties one audio output to at most one attached stream and publishes the latest constructed device
 * through g_current.
 */
#include "audio/sound_device.h"

#include "audio/sound_stream.h"
#include "platform/audio_output.h"

namespace qumbra {

namespace {
SoundDevice* g_current = nullptr;
}  // namespace

SoundDevice::SoundDevice() { g_current = this; }

SoundDevice::~SoundDevice() {
  Close();
  // A device constructed later may have taken the registration, which must then stay.
  if (g_current == this) g_current = nullptr;
}

SoundDevice* SoundDevice::Current() { return g_current; }

bool SoundDevice::Open(int32_t channels, int32_t rate, int32_t bits) {
  Close();
  if (channels < 1 || rate < 1 || (bits != 8 && bits != 16)) return false;
  // 44100 Hz gives 882 frames per pull; rates below 50 Hz give 0 and are refused.
  uint32_t frames = static_cast<uint32_t>(int64_t{rate} * kMsPerPull / 1000);
  if (frames == 0) return false;
  output_ = OpenAudioOutput(channels, rate, bits, frames);
  if (!output_) return false;
  channels_ = channels;
  rate_ = rate;
  bits_ = bits;
  return true;
}

void SoundDevice::Close() {
  // The stream closes while output_ still exists, because it may reach the output through this
  // device.
  if (stream_ != nullptr) stream_->Close();  // detaches itself
  output_.reset();
  channels_ = rate_ = bits_ = 0;
}

bool SoundDevice::IsOpen() const { return output_ != nullptr; }

bool SoundDevice::Attach(SoundStream* stream) {
  if (!output_ || (stream_ != nullptr && stream_ != stream)) return false;
  stream_ = stream;
  return true;
}

void SoundDevice::Detach(SoundStream* stream) {
  if (stream_ == stream) stream_ = nullptr;
}

}  // namespace qumbra
