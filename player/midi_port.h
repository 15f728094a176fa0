// The one interface behind which every output of the player sits. The base
// accepts and drops everything, so it is also the null port.
#pragma once

#include <cstdint>

namespace qumbra {

// Classes of system-exclusive messages, as the event model sorts them.
inline constexpr uint8_t kSysExOther = 0;
inline constexpr uint8_t kSysExGmSystemOn = 1;
inline constexpr uint8_t kSysExGsReset = 2;
inline constexpr uint8_t kSysExXgSystemOn = 3;
inline constexpr uint8_t kSysExRhythmPartOff = 4;  // + channel: 4..19
inline constexpr uint8_t kSysExRhythmPartOn = 20;  // + channel: 20..35

// One complete system-exclusive message, valid during the call only.
struct LongMessage {
  const uint8_t* data = nullptr;  // starts with F0 (or F7)
  uint32_t length = 0;            // bytes
  uint8_t messageClass = kSysExOther;
};

// Sends come from the sequencer's clock thread and the main thread at once;
// each port serialises its own. Ports never call back into the player.
class MidiPort {
 public:
  MidiPort() = default;
  virtual ~MidiPort() = default;
  MidiPort(const MidiPort&) = delete;
  MidiPort& operator=(const MidiPort&) = delete;

  virtual bool Open() { return true; }
  virtual void Close() {}
  // At the start of every clock step while a song plays, and once when the
  // clock starts.
  virtual void BeginTick() {}
  // Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
  virtual void SendShort(uint32_t message) { (void)message; }
  virtual void SendLong(const LongMessage& message) { (void)message; }
};

class NullPort final : public MidiPort {};

}  // namespace qumbra
