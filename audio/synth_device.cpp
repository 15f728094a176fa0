#include "audio/synth_device.h"

#include <atomic>
#include <cstdlib>

#include <cstring>
#include <new>
#include <utility>

#include "audio/sound_device.h"
#include "audio/synth_stream.h"
#include "engine/block_source.h"
#include "engine/pcm16.h"
#include "platform/large_block.h"

namespace qumbra {

SynthDevice::SynthDevice(MsClock& clock) : clock_(clock) {}

SynthDevice::~SynthDevice() { Release(); }

namespace {

// Huge pages for the stretches replay fills until one arrives slowly: then
// the free memory recently given back by other programs is spent, and every
// later huge page would be cut from cold memory too.
class LargeBlocks final : public BlockSource {
 public:
  void* Allocate(size_t bytes) override {
    slow_.store(false, std::memory_order_relaxed);
    return MapLargeBlock(bytes);
  }
  void Free(void* block, size_t bytes) override { UnmapLargeBlock(block, bytes); }
  void WillFill(void* at, size_t bytes) override {
    if (!slow_.load(std::memory_order_relaxed) && !FillInHugePages(at, bytes))
      slow_.store(true, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> slow_{false};
};

BlockSource& HugePageBlocks() {
  static LargeBlocks blocks;
  return blocks;
}

}  // namespace

size_t SynthDevice::ReplayMegabytes(const char* text) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return kReplayMegabytes;
  size_t megabytes = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kReplayMegabytes;
    megabytes = megabytes * 10 + static_cast<size_t>(*c - '0');
  }
  return megabytes <= kMostReplayMegabytes ? megabytes : kReplayMegabytes;
}

bool SynthDevice::CreateCore(int32_t voices, int32_t levelShift, const char* toneFileName) {
  Release();
  engine_.reset(new (std::nothrow) FmSynth());
  if (!engine_) return false;
  levelShift_ = levelShift;
  {
    std::lock_guard<std::mutex> hold(lock_);
    pool_.Create(sizeof(TimedMidiEvent), kEventCapacity);
    queue_.Init(kEventCapacity);
  }
  if (!engine_->Create(voices, toneFileName != nullptr ? toneFileName : "")) {
    int32_t line = engine_->ToneErrorLine();
    std::string openError = engine_->ToneOpenError();
    Release();
    toneErrorLine_ = line;
    toneOpenError_ = std::move(openError);
    return false;
  }
  return true;
}

bool SynthDevice::Create(uint32_t bufferMs, int32_t voices, int32_t levelShift, const char* toneFileName) {
  Release();
  // The portable 16-bit conversion runs where the processor has no SIMD
  // path, so the processor is not asked here.
  SoundDevice* sound = SoundDevice::Current();
  if (sound == nullptr || !sound->IsOpen()) return false;
  if (!CreateCore(voices, levelShift, toneFileName)) return false;
  stream_.reset(new (std::nothrow) SynthStream(*this));
  if (!stream_ || !stream_->Init(bufferMs) || !stream_->Start()) {
    Release();
    return false;
  }
  return true;
}

bool SynthDevice::CreateOffline(int32_t voices, int32_t levelShift, const char* toneFileName) {
  if (!CreateCore(voices, levelShift, toneFileName)) return false;
  // A render meets most notes again and again; the samples are the same
  // either way, $QUMBRA_REPLAY_MB sizes the room (0 turns replay off). The
  // recordings take huge pages while those arrive quickly: no real-time
  // thread waits on their faults.
  engine_->EnableReplay(ReplayMegabytes(std::getenv("QUMBRA_REPLAY_MB")) << 20, HugePageBlocks());
  return true;
}

void SynthDevice::Destroy() { Release(); }

void SynthDevice::Release() {
  stream_.reset();  // joins the audio thread first
  if (engine_) engine_->Shutdown();
  engine_.reset();
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.Release();
    pool_.Release();
    spent_ = nullptr;
    queued_.store(0, std::memory_order_relaxed);
  }
  levelShift_ = 0;
  toneErrorLine_ = 0;
  toneOpenError_.clear();
}

void SynthDevice::Enqueue(uint8_t kind, uint32_t time, const std::array<uint8_t, 4>& payload) {
  std::lock_guard<std::mutex> hold(lock_);
  void* slot = pool_.Take();
  if (slot == nullptr) return;  // 1000 waiting (or not created): dropped
  auto* event = new (slot) TimedMidiEvent{kind, time, payload};
  if (!queue_.Append(event)) {
    pool_.Give(event);  // cannot happen: same capacity
    return;
  }
  queued_.fetch_add(1, std::memory_order_release);
}

void SynthDevice::SendShortMessage(uint32_t time, uint32_t packed) {
  Enqueue(TimedMidiEvent::kChannelMessage, time,
          {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16), 0});
}

void SynthDevice::SendSystemCommand(uint32_t time, const SystemCommandBytes& command) {
  if (command[0] == 0) return;
  Enqueue(TimedMidiEvent::kSystemCommand, time, command);
}

int32_t SynthDevice::ToneErrorLine() const { return toneErrorLine_; }

bool SynthDevice::ApplyDueEvents(uint32_t t, bool mayWait) {
  for (;;) {
    std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
    if (mayWait)
      hold.lock();
    else if (!hold.try_lock())
      return false;
    if (spent_ != nullptr) {
      pool_.Give(spent_);
      spent_ = nullptr;
    }
    TimedMidiEvent* event = queue_.Head();
    if (event == nullptr || MsSince(event->time, t) > 0) return true;
    queue_.Remove();
    queued_.fetch_sub(1, std::memory_order_relaxed);
    hold.unlock();
    const auto& p = event->payload;
    if (event->kind == TimedMidiEvent::kSystemCommand)
      engine_->SystemCommand(p);
    else
      engine_->ShortMessage(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    spent_ = event;
  }
}

void SynthDevice::RenderOfflineFrame(uint32_t t, int16_t out[2]) {
  // With a stream running the engine belongs to its thread.
  if (!engine_ || stream_) {
    out[0] = out[1] = 0;
    return;
  }
  if (!NothingToApply()) ApplyDueEvents(t, true);
  StereoSum sum = engine_->RenderFrame();
  const int32_t sums[2] = {sum.left, sum.right};
  ToPcm16(sums, 1, levelShift_, out);
}

uint32_t SynthDevice::RenderOfflineSumsUntilIdle(uint32_t t, uint32_t frames, int32_t* out) {
  if (!engine_ || stream_) {
    std::memset(out, 0, size_t{frames} * 2 * sizeof(int32_t));
    return frames == 0 ? 0 : 1;  // idle after the first
  }
  if (!NothingToApply()) ApplyDueEvents(t, true);
  // Nothing more falls due before a later t: a message still waiting keeps
  // the device busy for every frame.
  bool waiting;
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting = !queue_.Empty();
  }
  if (waiting) {
    engine_->RenderFrames(frames, out);
    return frames;
  }
  return engine_->RenderFramesUntilSilent(frames, out);
}

void SynthDevice::RenderOfflineSums(uint32_t t, uint32_t frames, int32_t* out) {
  if (!engine_ || stream_) {
    std::memset(out, 0, size_t{frames} * 2 * sizeof(int32_t));
    return;
  }
  if (!NothingToApply()) ApplyDueEvents(t, true);
  engine_->RenderFrames(frames, out);
}

uint32_t SynthDevice::OfflineQuietMs(uint32_t t, uint32_t most) const {
  if (NothingToApply()) return most;
  std::lock_guard<std::mutex> hold(lock_);
  // Messages apply in sending order, so the first one waiting holds the rest.
  const TimedMidiEvent* event = queue_.Head();
  if (event == nullptr) return most;
  const int32_t wait = MsSince(event->time, t);
  if (wait <= 0) return 0;
  return static_cast<uint32_t>(wait) < most ? static_cast<uint32_t>(wait) : most;
}

void SynthDevice::ApplyOfflineEvents(uint32_t t) {
  if (engine_ && !stream_ && !NothingToApply()) ApplyDueEvents(t, true);
}

bool SynthDevice::Idle() const {
  if (!engine_) return true;
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.Empty() && engine_->activeVoices.Empty();
}

}  // namespace qumbra
