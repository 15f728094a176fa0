/*
 * Classifies a system-exclusive message once, when the event is built, and lets that class decide
 * what happens later. Linking uses it to tell the song that it brings a reset, and playing uses it
 * to update the monitor around the send. The message is not copied: the event keeps the pointer it
 * was given.
 */
#include "player/sysex_event.h"

#include <cstring>

#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/midi_port.h"
#include "player/song.h"

namespace qumbra {
namespace {

constexpr uint8_t kGmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr uint8_t kGsSystemMode1[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7};
constexpr uint8_t kGsSystemMode2[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00, 0xF7};
constexpr uint8_t kXgSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

// The length is compared first, so memcmp never reads past a message shorter than the pattern.
template <size_t N>
bool Is(const uint8_t* data, uint32_t length, const uint8_t (&pattern)[N]) {
  return length == N && std::memcmp(data, pattern, N) == 0;
}

}  // namespace

uint8_t ClassifySysEx(const uint8_t* data, uint32_t length) {
  if (Is(data, length, kGmSystemOn)) return kSysExGmSystemOn;
  if (Is(data, length, kGsReset) || Is(data, length, kGsSystemMode1) || Is(data, length, kGsSystemMode2)) {
    return kSysExGsReset;
  }
  if (Is(data, length, kXgSystemOn)) return kSysExXgSystemOn;
  // The length test comes first because the fixed indexes up to 10 depend on it. Only the first
  // six bytes of the GS reset, the part both messages share, are compared.
  if (length == 11 && std::memcmp(data, kGsReset, 6) == 0 && (data[6] & 0xF0) == 0x10 && data[7] == 0x15 &&
      data[10] == 0xF7) {
    const uint8_t block = data[6] & 0x0F;
    // Block 0 is channel 9, blocks 1 to 9 are channels 0 to 8, and 10 to 15 keep their number:
    // data[6] = 0x13 gives channel 2.
    const uint8_t channel = block == 0 ? 9 : block <= 9 ? static_cast<uint8_t>(block - 1) : block;
    // The channel is added to the base of its class range, and Play subtracts the same base to get
    // it back.
    return static_cast<uint8_t>(channel + (data[8] == 0 ? kSysExRhythmPartOff : kSysExRhythmPartOn));
  }
  return kSysExOther;
}

SysExEvent::SysExEvent(uint32_t tick, const uint8_t* data, uint32_t length)
    : SongEvent(tick, EventKind::SystemExclusive), class_(ClassifySysEx(data, length)), length_(length), data_(data) {}

void SysExEvent::Play(PlayContext& context) {
  const LongMessage message{data_, length_, class_};
  MidiMonitor& monitor = context.monitor;
  if (class_ >= kSysExGmSystemOn && class_ <= kSysExXgSystemOn) {
    if (class_ == kSysExGmSystemOn) monitor.gm = true;
    if (class_ == kSysExGsReset) monitor.gs = true;
    if (class_ == kSysExXgSystemOn) monitor.xg = true;
    context.port.SendLong(message);
    monitor.ResetControllers();
    return;
  }
  if (class_ >= kSysExRhythmPartOff) {
    const bool on = class_ >= kSysExRhythmPartOn;
    monitor.channels[(class_ - (on ? kSysExRhythmPartOn : kSysExRhythmPartOff)) & 15].drum = on;
  }
  context.port.SendLong(message);
}

void SysExEvent::Link(Song& song) {
  if (class_ >= kSysExGmSystemOn && class_ <= kSysExXgSystemOn) song.SetHasReset();
}

}  // namespace qumbra
