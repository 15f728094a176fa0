// The FM engine inside JACK's process cycle: each period applies the MIDI
// events of the input port at their own frames and the messages other
// threads sent, one period after their stamp, then renders exactly the
// period's frames as float at the level shift. A new tone bank comes as a
// whole new engine, handed over without a lock and taken between periods.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/fm_synth.h"
#include "platform/jack_client.h"

namespace qumbra {

class JackSynth final : public JackProcessor {
 public:
  static constexpr uint32_t kQueueCapacity = 1024;  // a power of two, above the device's 1000

  JackSynth() = default;
  ~JackSynth() override;
  JackSynth(const JackSynth&) = delete;
  JackSynth& operator=(const JackSynth&) = delete;

  // Before the client is activated. False when the tone file does not load
  // (ToneErrorLine / ToneOpenError then say why) or memory runs out.
  bool Create(int32_t voices, int32_t levelShift, const char* toneFileName);
  // Loads the tone file into a new engine on the calling thread and hands it
  // over; the process cycle takes it at its next period start, cutting the
  // notes that sound. False, with the playing engine kept, when the file
  // does not load. One thread reloads.
  bool Reload(const char* toneFileName);
  // A reloaded engine the process cycle has not taken yet.
  bool ReloadPending() const { return pending_.load(std::memory_order_acquire) != nullptr; }
  // Frees the engine a reload replaced; the reloading thread calls it now
  // and then (Reload does too).
  void Collect();

  // Any thread; played one period after frameTime, the server's frame time
  // at sending (JackClient::FrameTime). Dropped when the queue is full.
  void SendShortMessage(uint32_t frameTime, uint32_t packed);
  void SendSystemCommand(uint32_t frameTime, const SystemCommandBytes& command);

  void Process(const JackPeriod& period) override;

  int32_t ToneErrorLine() const { return toneErrorLine_; }
  const std::string& ToneOpenError() const { return toneOpenError_; }
  // Messages that reached the engine, from the port and from senders.
  uint32_t MessagesApplied() const { return applied_.load(std::memory_order_relaxed); }
  // Messages sent while the queue was full.
  uint32_t MessagesDropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Queued {
    uint32_t frameTime;
    uint8_t kind;  // TimedMidiEvent's kinds
    std::array<uint8_t, 4> payload;
  };

  FmSynth* NewEngine(const char* toneFileName);
  void Enqueue(uint8_t kind, uint32_t frameTime, const std::array<uint8_t, 4>& payload);
  void ApplyPortEvent(FmSynth& engine, const JackMidiEvent& event);
  void ApplyQueued(FmSynth& engine, const Queued& message);
  static void Destroy(FmSynth* engine);

  static constexpr uint32_t kBlockFrames = 64;  // frames the engine renders per call
  int32_t block_[2 * kBlockFrames] = {};         // their stereo sums

  int32_t voices_ = 0;
  float gain_ = 0.0f;  // 2^(levelShift - 31): the 16-bit conversion's shift, then 1/32768
  int32_t toneErrorLine_ = 0;
  std::string toneOpenError_;

  FmSynth* current_ = nullptr;  // the process cycle's own
  std::atomic<FmSynth*> pending_{nullptr};  // set by Reload, taken by the cycle
  std::atomic<FmSynth*> retired_{nullptr};  // set by the cycle, freed by Collect

  std::mutex sendLock_;  // senders among themselves; the cycle never takes it
  std::array<Queued, kQueueCapacity> queue_{};
  std::atomic<uint32_t> head_{0};  // next to apply; written by the cycle
  std::atomic<uint32_t> tail_{0};  // next free; written by senders
  std::atomic<uint32_t> applied_{0};
  std::atomic<uint32_t> dropped_{0};
};

}  // namespace qumbra
