// The device's queue of timed MIDI events: a fixed ring of references to
// events taken from the device's pool, in sending order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace qumbra {

struct TimedMidiEvent {
  static constexpr uint8_t kChannelMessage = 0;  // payload: status, data 1, data 2, 0
  static constexpr uint8_t kSystemCommand = 1;   // payload: SystemCommandBytes

  uint8_t kind = kChannelMessage;
  uint32_t time = 0;  // ms of the sender's clock
  std::array<uint8_t, 4> payload{};
};

class EventQueue {
 public:
  EventQueue() = default;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Empty, with room for capacity references; any earlier contents go.
  void Init(uint32_t capacity);
  void Release();

  // The device's pool has the queue's capacity, so a full queue is a
  // caller's fault: Append then refuses.
  bool Append(TimedMidiEvent* event);
  TimedMidiEvent* Head() const { return Empty() ? nullptr : items_[read_]; }
  TimedMidiEvent* Remove();  // none when empty

  bool Empty() const { return read_ == write_ && laps_ == 0; }
  bool Full() const { return read_ == write_ && laps_ == 1; }
  uint32_t Capacity() const { return capacity_; }

 private:
  std::unique_ptr<TimedMidiEvent*[]> items_;
  uint32_t capacity_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint8_t laps_ = 0;  // 1 while the write index has wrapped once more than the read index
};

}  // namespace qumbra
