#include "audio/synth_stream.h"

#include <cstring>
#include <new>

#include "audio/synth_device.h"
#include "engine/pcm16.h"

namespace qumbra {

namespace {
constexpr uint32_t kBytesPerFrame = 4;  // 16-bit stereo
}  // namespace

SynthStream::~SynthStream() { Close(); }

bool SynthStream::Init(uint32_t bufferMs) {
  latency_ = bufferMs;
  if (!Open(2, 44100, 16, bufferMs)) return false;
  mixFrames_ = HalfSize() / kBytesPerFrame;
  mix_.reset(new (std::nothrow) int32_t[size_t{mixFrames_} * 2]);
  if (!mix_) {
    Close();
    return false;
  }
  clock_ = 0;
  return true;
}

void SynthStream::Close() {
  SoundStream::Close();  // joins the thread before the mix buffer goes
  mix_.reset();
  mixFrames_ = 0;
}

bool SynthStream::Fill(void* data, uint32_t bytes) {
  uint32_t frames = bytes / kBytesPerFrame;
  FmSynth* engine = device_.engine_.get();
  if (engine == nullptr || frames > mixFrames_) {
    std::memset(data, 0, bytes);  // no engine, or not a half of this stream
    return true;
  }
  uint32_t now = device_.clock_.Now();
  int32_t drift = MsSince(clock_, now);
  if (drift < -kResyncMs || drift > kResyncMs) clock_ = now;
  const uint32_t base = clock_ - latency_ - kExtraLatencyMs;
  for (uint32_t i = 0; i < frames; ++i) {
    // 441 frames are 10 ms at 44100 Hz.
    uint32_t t = base + static_cast<uint32_t>(uint64_t{10} * i / 441);
    device_.ApplyDueEvents(t, false);
    StereoSum sum = engine->RenderFrame();
    mix_[2 * i] = sum.left;
    mix_[2 * i + 1] = sum.right;
  }
  ToPcm16(mix_.get(), frames, device_.levelShift_, static_cast<int16_t*>(data));
  clock_ += static_cast<uint32_t>(uint64_t{frames} * 10 / 441);
  return true;
}

}  // namespace qumbra
