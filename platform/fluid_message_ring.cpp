/*
 * Passes timed messages from one producer to one consumer through two circular stores, one of
 * slots and one of system-exclusive bytes. Storing written_ publishes a slot and storing read_
 * gives it back, but the bytes stay taken until Applied. The consumer therefore calls PopDue, uses
 * the message, then calls Applied before popping the next.
 */
#include "platform/fluid_message_ring.h"

#include <cstring>

namespace qumbra {

// Masking a counter gives its index only for powers of two, and keeps indexes continuous when the
// counter wraps at 2^32.
static_assert((FluidMessageRing::kMessages & (FluidMessageRing::kMessages - 1)) == 0);
static_assert((FluidMessageRing::kSysExBytes & (FluidMessageRing::kSysExBytes - 1)) == 0);

FluidMessageRing::FluidMessageRing() : slots_(kMessages), bytes_(kSysExBytes) {}

bool FluidMessageRing::Push(const Slot& slot) {
  const uint32_t written = written_.load(std::memory_order_relaxed);
  // Unsigned subtraction survives the wrap: written 5 and read 4294967290 give 11 waiting.
  if (written - read_.load(std::memory_order_acquire) >= kMessages) return false;
  slots_[written & (kMessages - 1)] = slot;
  written_.store(written + 1, std::memory_order_release);
  return true;
}

bool FluidMessageRing::PushShort(uint32_t timeMs, uint32_t packed) { return Push(Slot{timeMs, packed, 0, 0}); }

bool FluidMessageRing::PushSysEx(uint32_t timeMs, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0 || length > kSysExBytes) return false;
  // Each message lies in one piece: one that would cross the end starts
  // again at the beginning, and the bytes skipped count as used until it
  // is consumed.
  uint32_t start = bytesWritten_;
  const uint32_t offset = start & (kSysExBytes - 1);
  // At offset 65500 a message of 100 bytes skips 36 and starts at index 0.
  if (offset + length > kSysExBytes) start += kSysExBytes - offset;
  if (start + length - bytesFreed_.load(std::memory_order_acquire) > kSysExBytes) return false;
  // Checked before bytesWritten_ moves, so a full ring uses up no bytes. The consumer can only
  // free slots meanwhile, so the Push below finds room.
  if (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) >= kMessages) return false;
  std::memcpy(&bytes_[start & (kSysExBytes - 1)], data, length);
  bytesWritten_ = start + length;
  return Push(Slot{timeMs, 0, start, length});
}

TimedMessage FluidMessageRing::ToMessage(const Slot& slot) const {
  TimedMessage message;
  message.timeMs = slot.timeMs;
  message.packed = slot.packed;
  if (slot.sysExLength != 0) {
    // Points into the ring itself, so it holds only until the producer may reuse those bytes.
    message.sysEx = &bytes_[slot.sysExStart & (kSysExBytes - 1)];
    message.sysExLength = slot.sysExLength;
  }
  return message;
}

bool FluidMessageRing::PopDue(uint32_t nowMs, TimedMessage& message) {
  const uint32_t read = read_.load(std::memory_order_relaxed);
  if (read == written_.load(std::memory_order_acquire)) return false;
  const Slot& slot = slots_[read & (kMessages - 1)];
  // Wrapping difference: the millisecond clock may pass 2^32.
  if (static_cast<int32_t>(slot.timeMs - nowMs) > 0) return false;
  message = ToMessage(slot);
  if (slot.sysExLength != 0) message.bytesEnd = slot.sysExStart + slot.sysExLength;
  // The slot was copied out above and may be overwritten from here on.
  read_.store(read + 1, std::memory_order_release);
  return true;
}

void FluidMessageRing::Applied(const TimedMessage& message) {
  // Short messages carry a bytesEnd of 0, which would throw the counter back.
  if (message.sysExLength != 0) bytesFreed_.store(message.bytesEnd, std::memory_order_release);
}

// These copies leave bytesEnd at 0, so they are for reading and not for Applied.
std::vector<TimedMessage> FluidMessageRing::Waiting() const {
  std::vector<TimedMessage> waiting;
  const uint32_t written = written_.load(std::memory_order_acquire);
  for (uint32_t i = read_.load(std::memory_order_acquire); i != written; ++i)
    waiting.push_back(ToMessage(slots_[i & (kMessages - 1)]));
  return waiting;
}

void FluidMessageRing::Clear() {
  written_.store(0);
  read_.store(0);
  bytesFreed_.store(0);
  bytesWritten_ = 0;
}

}  // namespace qumbra
