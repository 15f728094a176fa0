#include "audio/sound_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/sound_device.h"
#include "platform/audio_output.h"
#include "platform/thread_priority.h"

namespace qumbra {

SoundStream::~SoundStream() { SoundStream::Close(); }

uint64_t SoundStream::HalfSizeFor(int32_t channels, int32_t rate, int32_t bits, uint32_t bufferMs) {
  if (channels < 1 || rate < 1 || bits < 1) return 0;
  uint64_t bytesPerSecond = uint64_t(channels) * uint64_t(bits) / 8 * uint64_t(rate);
  return bytesPerSecond * bufferMs / 1000 / kHalfStep * kHalfStep;
}

bool SoundStream::Open(int32_t channels, int32_t rate, int32_t bits, uint32_t bufferMs) {
  SoundStream::Close();
  SoundDevice* device = SoundDevice::Current();
  if (device == nullptr || !device->IsOpen()) return false;
  if (channels != device->Channels() || rate != device->Rate() || bits != device->Bits()) return false;
  uint64_t half = HalfSizeFor(channels, rate, bits, bufferMs);
  uint32_t blockAlign = uint32_t(channels) * uint32_t(bits) / 8;
  if (half == 0 || bufferMs > kMaxBufferMs || half % blockAlign != 0) return false;
  buffer_.reset(new (std::nothrow) std::byte[2 * half]);
  if (!buffer_) return false;
  if (!device->Attach(this)) {
    buffer_.reset();
    return false;
  }
  silence_ = bits == 8 ? 0x80 : 0;
  std::memset(buffer_.get(), silence_, 2 * half);
  halfSize_ = static_cast<uint32_t>(half);
  device_ = device;
  output_ = device->Output();
  ResetHalves();
  output_->SetSource(&SoundStream::Pull, this);
  return true;
}

void SoundStream::Close() {
  Stop();
  if (device_ != nullptr) {
    output_->SetSource(nullptr, nullptr);
    device_->Detach(this);
  }
  device_ = nullptr;
  output_ = nullptr;
  buffer_.reset();
  halfSize_ = 0;
}

bool SoundStream::Start() {
  if (OnOwnThread()) return false;  // a Fill cannot restart its own thread
  Stop();
  if (!IsOpen()) return false;
  // The device is paused (since Open or the last Stop): nothing pulls while
  // the halves are reset.
  ResetHalves();
  signals_.store(0, std::memory_order_relaxed);
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&SoundStream::Run, this);
  } catch (...) {
    running_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void SoundStream::Stop() {
  if (!thread_.joinable()) return;
  signals_.fetch_or(kStop, std::memory_order_release);
  signals_.notify_one();
  if (OnOwnThread()) return;  // from inside Fill: the thread ends after it
  thread_.join();
  running_.store(false, std::memory_order_release);
}

bool SoundStream::OnOwnThread() const { return thread_.get_id() == std::this_thread::get_id(); }

void SoundStream::Prefill() { Refill(0); }

void SoundStream::Refill(int32_t half) {
  if ((half != 0 && half != 1) || !buffer_) return;
  uint8_t expected = kDrained;
  // The lock of the half: fails when the device has taken the half back to
  // play it again because this refill came too late. Skip rather than write
  // under the device.
  if (!state_[half].compare_exchange_strong(expected, kLocked, std::memory_order_acq_rel)) return;
  bool ok = Fill(buffer_.get() + size_t(half) * halfSize_, halfSize_);
  state_[half].store(kReady, std::memory_order_release);
  if (!ok) {
    output_->Pause();
    running_.store(false, std::memory_order_release);
  }
}

bool SoundStream::Fill(void*, uint32_t) { return true; }

void SoundStream::ResetHalves() {
  state_[0].store(kDrained, std::memory_order_relaxed);
  state_[1].store(kDrained, std::memory_order_relaxed);
  owned_[0] = owned_[1] = false;
  readPos_ = 0;
}

void SoundStream::Run() {
  RaiseCurrentThreadPriority();
  Prefill();
  if (!Running()) return;
  output_->Resume();
  for (;;) {
    uint32_t signals;
    while ((signals = signals_.exchange(0, std::memory_order_acq_rel)) == 0)
      signals_.wait(0, std::memory_order_acquire);
    if (signals & kStop) break;
    if (signals & kFirstHalf) {
      Refill(1);
      if (!Running()) return;
    }
    if (signals & kSecondHalf) {
      Refill(0);
      if (!Running()) return;
    }
  }
  output_->Pause();
  running_.store(false, std::memory_order_release);
}

void SoundStream::EnterHalf(int half) {
  int other = half ^ 1;
  // Entering a half means the other has been played: hand it to the thread.
  if (owned_[other]) {
    owned_[other] = false;
    state_[other].store(kDrained, std::memory_order_release);
  }
  // Take this half whether it is freshly filled or still the old samples
  // (the thread has not come to it); a half being written plays as silence.
  owned_[half] = false;
  uint8_t state = state_[half].load(std::memory_order_acquire);
  while (state != kLocked) {
    if (state_[half].compare_exchange_weak(state, kPlaying, std::memory_order_acq_rel, std::memory_order_acquire)) {
      owned_[half] = true;
      break;
    }
  }
  signals_.fetch_or(half == 0 ? kFirstHalf : kSecondHalf, std::memory_order_release);
  signals_.notify_one();
}

void SoundStream::Pull(void* self, uint8_t* out, uint32_t bytes) {
  auto* stream = static_cast<SoundStream*>(self);
  const uint32_t halfSize = stream->halfSize_;
  while (bytes > 0) {
    uint32_t pos = stream->readPos_;
    int half = pos < halfSize ? 0 : 1;
    uint32_t inHalf = pos - uint32_t(half) * halfSize;
    if (inHalf == 0) stream->EnterHalf(half);
    uint32_t n = std::min(bytes, halfSize - inHalf);
    if (stream->owned_[half])
      std::memcpy(out, stream->buffer_.get() + pos, n);
    else
      std::memset(out, stream->silence_, n);
    out += n;
    bytes -= n;
    pos += n;
    stream->readPos_ = pos == 2 * halfSize ? 0 : pos;
  }
}

}  // namespace qumbra
