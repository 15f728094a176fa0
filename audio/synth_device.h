// The FM engine as a MIDI sound device that other threads feed: messages are
// queued with their send time and applied, frame by frame, inside the audio
// rendering, a fixed latency (buffer length + 50 ms) behind real time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/event_queue.h"
#include "engine/fixed_pool.h"
#include "engine/fm_synth.h"
#include "platform/ms_clock.h"

namespace qumbra {

// The engine command a system-exclusive message (F0 ... F7, length bytes)
// stands for: GM/GS/XG resets -> kResetAll, GS use-for-rhythm-part ->
// kSetDrumChannel; byte 0 = 0 for everything else.
SystemCommandBytes SystemCommandFromSysEx(const uint8_t* bytes, uint32_t length);

class SynthStream;

class SynthDevice {
 public:
  static constexpr uint32_t kEventCapacity = 1000;

  explicit SynthDevice(MsClock& clock = SystemClock());
  ~SynthDevice();
  SynthDevice(const SynthDevice&) = delete;
  SynthDevice& operator=(const SynthDevice&) = delete;

  // Needs the process-wide SoundDevice open. Starts the audio thread. A
  // device already created is destroyed first; a failed Create leaves
  // nothing running or allocated but the error line.
  bool Create(uint32_t bufferMs, int32_t voices, int32_t levelShift, const char* toneFileName);
  // The same engine, pool and queue without a sound stream or thread; the
  // caller renders with RenderOfflineFrame. Its engine replays notes heard
  // before (FmSynth::EnableReplay) in ReplayMegabytes($QUMBRA_REPLAY_MB).
  bool CreateOffline(int32_t voices, int32_t levelShift, const char* toneFileName);
  // The room for replay a setting asks for: 0 to kMostReplayMegabytes, else
  // (unset, empty or not a number) kReplayMegabytes.
  static size_t ReplayMegabytes(const char* text);
  // 2^26 samples, about 25 minutes of one voice: room for a long, varied
  // song (a 52-minute one recorded 185 MB when every path was kept).
  static constexpr size_t kReplayMegabytes = 256;
  static constexpr size_t kMostReplayMegabytes = 16384;
  void Destroy();

  // Thread-safe; never allocate; drop the message when 1000 are waiting.
  void SendShortMessage(uint32_t time, uint32_t packed);
  void SendSystemCommand(uint32_t time, const SystemCommandBytes& command);

  int32_t ToneErrorLine() const;
  // After a failed Create: why the tone file could not be read at all
  // (FileImage's words), or empty when it was read and a line failed.
  const std::string& ToneOpenError() const { return toneOpenError_; }

  // Offline rendering: applies every queued message due at frame time t
  // (in sending order), renders one frame and converts it at the level shift.
  void RenderOfflineFrame(uint32_t t, int16_t out[2]);
  // Only the first half of that: the messages due at t, so the caller can
  // look at the result (Idle) before the frame is rendered.
  void ApplyOfflineEvents(uint32_t t);
  // The messages due at t, then up to frames frames (unconverted, as
  // RenderOfflineSums) that stop after the first at whose end the device is
  // Idle: the frames rendered. For a render that ends when its voices run
  // out; the engine is only good for more when it returns frames.
  uint32_t RenderOfflineSumsUntilIdle(uint32_t t, uint32_t frames, int32_t* out);
  // The messages due at t, then frames frames with no other message between
  // them into out (left and right interleaved), unconverted.
  void RenderOfflineSums(uint32_t t, uint32_t frames, int32_t* out);
  // Offline, after the messages due at t were applied: the milliseconds
  // after t before the first message waiting falls due, at most most.
  uint32_t OfflineQuietMs(uint32_t t, uint32_t most) const;
  int32_t LevelShift() const { return levelShift_; }
  // No message waiting and no voice sounding. Offline only: the engine
  // belongs to the audio thread while one runs.
  bool Idle() const;

  // The engine of a created device, for inspection while no audio thread
  // runs (offline rendering, tests); none before Create.
  const FmSynth* Engine() const { return engine_.get(); }

 private:
  friend class SynthStream;

  bool CreateCore(int32_t voices, int32_t levelShift, const char* toneFileName);
  void Release();
  void Enqueue(uint8_t kind, uint32_t time, const std::array<uint8_t, 4>& payload);
  // Applies, in sending order, every queued event due at frame time t.
  // mayWait false (the audio thread) never waits for the lock: a sender
  // holding it defers the rest to the next frame.
  // False when the queue was busy and messages due may still wait.
  bool ApplyDueEvents(uint32_t t, bool mayWait);
  // For the offline caller, which leaves nothing spent (ApplyDueEvents with
  // mayWait gives every applied event back): nothing queued, so nothing the
  // lock would find to do.
  bool NothingToApply() const { return spent_ == nullptr && queued_.load(std::memory_order_acquire) == 0; }

  MsClock& clock_;
  std::unique_ptr<FmSynth> engine_;
  std::unique_ptr<SynthStream> stream_;
  int32_t levelShift_ = 0;
  std::string toneOpenError_;
  int32_t toneErrorLine_ = 0;
  // Guards pool_, queue_ and spent_; never held while rendering.
  mutable std::mutex lock_;
  FixedPool pool_;  // kEventCapacity TimedMidiEvent slots
  EventQueue queue_;
  TimedMidiEvent* spent_ = nullptr;  // applied; goes back to the pool at the next lock
  // Events in queue_, changed under lock_: an offline frame with none waiting
  // and nothing spent has nothing to lock for.
  std::atomic<uint32_t> queued_{0};
};

}  // namespace qumbra
