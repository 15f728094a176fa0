/*
 * Runs a ring whose read and write indices wrap separately, with laps_ telling full from empty
 * when they meet.
 */
#include "audio/event_queue.h"

namespace qumbra {

void EventQueue::Init(uint32_t capacity) {
  items_.reset(capacity != 0 ? new TimedMidiEvent*[capacity]() : nullptr);
  capacity_ = capacity;
  read_ = write_ = 0;
  laps_ = 0;
}

void EventQueue::Release() { Init(0); }

bool EventQueue::Append(TimedMidiEvent* event) {
  if (capacity_ == 0 || Full()) return false;
  items_[write_] = event;
  // With capacity 3, the third Append wraps write_ to 0 and sets laps_ to 1: full.
  if (++write_ == capacity_) {
    write_ = 0;
    ++laps_;
  }
  return true;
}

TimedMidiEvent* EventQueue::Remove() {
  if (Empty()) return nullptr;
  TimedMidiEvent* event = items_[read_];
  if (++read_ == capacity_) {
    read_ = 0;
    --laps_;
  }
  return event;
}

}  // namespace qumbra
