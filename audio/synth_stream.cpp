#include "audio/synth_stream.h"

#include <algorithm>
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
  for (uint32_t i = 0; i < frames;) {
    // 441 frames are 10 ms at 44100 Hz; the frames of one millisecond take
    // its messages first and render as one block. Should the queue be busy,
    // the next frame tries again.
    const uint32_t ms = static_cast<uint32_t>(uint64_t{10} * i / 441);
    const bool applied = device_.ApplyDueEvents(base + ms, false);
    const uint32_t next = static_cast<uint32_t>((uint64_t{441} * (ms + 1) + 9) / 10);  // the first frame of ms + 1
    const uint32_t n = applied ? std::min(next, frames) - i : 1;
    engine->RenderFrames(n, &mix_[2 * i]);
    i += n;
  }
  ToPcm16(mix_.get(), frames, device_.levelShift_, static_cast<int16_t*>(data));
  clock_ += static_cast<uint32_t>(uint64_t{frames} * 10 / 441);
  return true;
}

}  // namespace qumbra
