// A system-exclusive event: the message as stored in the file (F0 or F7 and
// the bytes that follow), sorted into resets, rhythm-part changes and the
// rest.
#pragma once

#include <cstdint>
#include <span>

#include "player/song_event.h"

namespace qumbra {

// The class of a whole message (kSysEx... of midi_port.h), by byte-exact
// comparison; the checksum of a rhythm-part message is not checked.
uint8_t ClassifySysEx(const uint8_t* data, uint32_t length);

class SysExEvent final : public SongEvent {
 public:
  // data: the message, which lives as long as the event (in the song's
  // arena).
  SysExEvent(uint32_t tick, const uint8_t* data, uint32_t length);

  // Resets set the monitor's flag and reset its controllers after sending;
  // rhythm-part changes set the channel's drum flag before.
  void Play(PlayContext& context) override;
  // Resets mark the song as bringing its own.
  void Link(Song& song) override;

  std::span<const uint8_t> Data() const { return {data_, length_}; }
  uint8_t MessageClass() const { return class_; }

 private:
  uint8_t class_;
  uint32_t length_;  // bytes
  const uint8_t* data_;
};

}  // namespace qumbra
