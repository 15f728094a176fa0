// The messages waiting for their time on the software synthesizer, in the
// order they were sent. FluidSynth's sequencer orders only by time: events
// of the same millisecond may come out in any order, and an RPN select, its
// data entry and a reset at one tick must not. So the sequencer only wakes
// the synthesizer's thread up; this queue says what comes next.
//
// One producer (the caller serialises its sends) and one consumer (the
// synthesizer's audio thread); neither locks nor allocates after
// construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace qumbra {

struct TimedMessage {
  uint32_t timeMs = 0;
  uint32_t packed = 0;             // a short message, when sysExLength is 0
  const uint8_t* sysEx = nullptr;  // a complete system-exclusive message, F0 ... F7
  uint32_t sysExLength = 0;        // bytes
  uint32_t bytesEnd = 0;           // the ring's byte counter after it
};

class FluidMessageRing {
 public:
  static constexpr uint32_t kMessages = 16384;    // a power of two; 50 ms of the densest songs and more
  static constexpr uint32_t kSysExBytes = 65536;  // a power of two; the longest message it takes

  FluidMessageRing();

  // Producer. False when the ring is full or the message longer than
  // kSysExBytes: the message is lost, as a device loses what it rejects.
  bool PushShort(uint32_t timeMs, uint32_t packed);
  bool PushSysEx(uint32_t timeMs, const uint8_t* data, uint32_t length);

  // Consumer. The oldest message when it is due at nowMs, else false; a
  // message is never taken before an older one.
  bool PopDue(uint32_t nowMs, TimedMessage& message);
  // After a popped message has been applied: its bytes may be reused.
  void Applied(const TimedMessage& message);

  // The waiting messages, oldest first. Only while nothing is consumed.
  std::vector<TimedMessage> Waiting() const;
  // Only while neither side runs.
  void Clear();

 private:
  struct Slot {
    uint32_t timeMs;
    uint32_t packed;
    uint32_t sysExStart;   // byte counter, modulo kSysExBytes the offset
    uint32_t sysExLength;  // bytes; 0 for a short message
  };
  bool Push(const Slot& slot);
  TimedMessage ToMessage(const Slot& slot) const;

  std::vector<Slot> slots_;
  std::vector<uint8_t> bytes_;
  std::atomic<uint32_t> written_{0};     // slots, counting on and wrapping
  std::atomic<uint32_t> read_{0};        // slots
  std::atomic<uint32_t> bytesFreed_{0};  // the end of the last consumed message's bytes
  uint32_t bytesWritten_ = 0;            // producer only
};

}  // namespace qumbra
