// A system-exclusive event: the message as stored in the file (F0 or F7 and
// the bytes that follow), sorted into resets, rhythm-part changes and the
// rest.
#pragma once

#include <cstdint>
#include <vector>

#include "player/song_event.h"

namespace qumbra {

// The class of a whole message (kSysEx... of midi_port.h), by byte-exact
// comparison; the checksum of a rhythm-part message is not checked.
uint8_t ClassifySysEx(const uint8_t* data, uint32_t length);

class SysExEvent final : public SongEvent {
 public:
  SysExEvent(uint32_t tick, std::vector<uint8_t> data);

  // Resets set the monitor's flag and reset its controllers after sending;
  // rhythm-part changes set the channel's drum flag before.
  void Play(PlayContext& context) override;
  // Resets mark the song as bringing its own.
  void Link(Song& song) override;

  const std::vector<uint8_t>& Data() const { return data_; }
  uint8_t MessageClass() const { return class_; }

 private:
  std::vector<uint8_t> data_;
  uint8_t class_;
};

}  // namespace qumbra
