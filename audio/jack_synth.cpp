#include "audio/jack_synth.h"

#include <algorithm>
#include <new>

#include "audio/event_queue.h"
#include "audio/synth_device.h"

namespace qumbra {

namespace {

float ToFloat(int32_t sum, float gain) {
  float value = static_cast<float>(sum) * gain;
  return value > 1.0f ? 1.0f : value < -1.0f ? -1.0f : value;
}

}  // namespace

JackSynth::~JackSynth() {
  Destroy(current_);
  Destroy(pending_.exchange(nullptr));
  Destroy(retired_.exchange(nullptr));
}

void JackSynth::Destroy(FmSynth* engine) {
  if (engine == nullptr) return;
  engine->Shutdown();
  delete engine;
}

FmSynth* JackSynth::NewEngine(const char* toneFileName) {
  toneErrorLine_ = 0;
  toneOpenError_.clear();
  auto* engine = new (std::nothrow) FmSynth();
  if (engine == nullptr) return nullptr;
  if (!engine->Create(voices_, toneFileName != nullptr ? toneFileName : "")) {
    toneErrorLine_ = engine->ToneErrorLine();
    toneOpenError_ = engine->ToneOpenError();
    Destroy(engine);
    return nullptr;
  }
  return engine;
}

bool JackSynth::Create(int32_t voices, int32_t levelShift, const char* toneFileName) {
  Destroy(current_);
  current_ = nullptr;
  voices_ = voices;
  // ToPcm16 keeps bits 16 - levelShift and up of the sum as a 16-bit sample;
  // full scale in float is that sample over 32768.
  gain_ = 1.0f / static_cast<float>(1u << 31);
  for (int32_t i = 0; i < levelShift; ++i) gain_ *= 2.0f;
  current_ = NewEngine(toneFileName);
  return current_ != nullptr;
}

bool JackSynth::Reload(const char* toneFileName) {
  Collect();
  FmSynth* engine = NewEngine(toneFileName);
  if (engine == nullptr) return false;
  // A reload the cycle has not taken yet is simply superseded.
  Destroy(pending_.exchange(engine, std::memory_order_acq_rel));
  return true;
}

void JackSynth::Collect() { Destroy(retired_.exchange(nullptr, std::memory_order_acq_rel)); }

void JackSynth::Enqueue(uint8_t kind, uint32_t frameTime, const std::array<uint8_t, 4>& payload) {
  std::lock_guard<std::mutex> hold(sendLock_);
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kQueueCapacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  queue_[tail % kQueueCapacity] = Queued{frameTime, kind, payload};
  tail_.store(tail + 1, std::memory_order_release);
}

void JackSynth::SendShortMessage(uint32_t frameTime, uint32_t packed) {
  Enqueue(TimedMidiEvent::kChannelMessage, frameTime,
          {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16), 0});
}

void JackSynth::SendSystemCommand(uint32_t frameTime, const SystemCommandBytes& command) {
  if (command[0] != 0) Enqueue(TimedMidiEvent::kSystemCommand, frameTime, command);
}

void JackSynth::ApplyPortEvent(FmSynth& engine, const JackMidiEvent& event) {
  if (event.size == 0) return;
  const uint8_t status = event.bytes[0];
  if (status == 0xF0) {
    const SystemCommandBytes command = SystemCommandFromSysEx(event.bytes, event.size);
    if (command[0] != 0) engine.SystemCommand(command);
  } else if (status >= 0x80 && status < 0xF0) {
    uint32_t packed = status;
    if (event.size > 1) packed |= uint32_t{event.bytes[1]} << 8;
    if (event.size > 2) packed |= uint32_t{event.bytes[2]} << 16;
    engine.ShortMessage(packed);
  } else {
    return;  // running status, system common and real time: nothing the engine plays
  }
  applied_.fetch_add(1, std::memory_order_relaxed);
}

void JackSynth::ApplyQueued(FmSynth& engine, const Queued& message) {
  const auto& p = message.payload;
  if (message.kind == TimedMidiEvent::kSystemCommand)
    engine.SystemCommand(p);
  else
    engine.ShortMessage(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
  applied_.fetch_add(1, std::memory_order_relaxed);
}

void JackSynth::Process(const JackPeriod& period) {
  // A reloaded engine comes in only once the one it replaced has been
  // freed, so the cycle never has two to give back.
  if (retired_.load(std::memory_order_acquire) == nullptr) {
    if (FmSynth* next = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
      retired_.store(current_, std::memory_order_release);
      current_ = next;
    }
  }
  const uint32_t frames = period.Frames();
  float* left = period.Left();
  float* right = period.Right();
  if (current_ == nullptr) {
    for (uint32_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
    return;
  }
  FmSynth& engine = *current_;

  uint32_t portIndex = 0;
  JackMidiEvent event{};
  bool haveEvent = period.MidiEvent(portIndex, event);
  uint32_t head = head_.load(std::memory_order_relaxed);
  const uint32_t tail = tail_.load(std::memory_order_acquire);
  // A message stamped at frame time t plays at t + one period: inside this
  // period when t fell in the previous one.
  const uint32_t shift = frames - period.StartFrame();

  for (uint32_t i = 0; i < frames;) {
    while (haveEvent && event.frame <= i) {
      ApplyPortEvent(engine, event);
      haveEvent = period.MidiEvent(++portIndex, event);
    }
    while (head != tail) {
      const Queued& message = queue_[head % kQueueCapacity];
      if (static_cast<int32_t>(message.frameTime + shift) > static_cast<int32_t>(i)) break;
      ApplyQueued(engine, message);
      ++head;
    }
    // The frames up to the next message render as one block.
    uint32_t end = std::min(frames, i + kBlockFrames);
    if (haveEvent && event.frame < end) end = event.frame;
    if (head != tail) {
      const int32_t at = static_cast<int32_t>(queue_[head % kQueueCapacity].frameTime + shift);
      if (at < static_cast<int32_t>(end)) end = static_cast<uint32_t>(at);
    }
    const uint32_t n = end - i;
    engine.RenderFrames(n, block_);
    for (uint32_t f = 0; f < n; ++f) {
      left[i + f] = ToFloat(block_[2 * f], gain_);
      right[i + f] = ToFloat(block_[2 * f + 1], gain_);
    }
    i = end;
  }
  // The port never stamps an event past the period; should one be, it still plays.
  while (haveEvent) {
    ApplyPortEvent(engine, event);
    haveEvent = period.MidiEvent(++portIndex, event);
  }
  head_.store(head, std::memory_order_release);
}

}  // namespace qumbra
