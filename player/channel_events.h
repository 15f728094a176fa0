// Channel events: one short MIDI message each. The kinds differ in what they
// record in the monitor and the sounding-note list before sending.
#pragma once

#include <cstdint>

#include "player/song_event.h"

namespace qumbra {

// Anything without its own kind (polyphonic and channel pressure, most
// controllers): sent unchanged.
class ChannelEvent : public SongEvent {
 public:
  // message: status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
  ChannelEvent(uint32_t tick, uint32_t message)
      : SongEvent(tick, EventKind::Channel),
        status_(static_cast<uint8_t>(message)),
        data1_(static_cast<uint8_t>(message >> 8)),
        data2_(static_cast<uint8_t>(message >> 16)) {}
  void Play(PlayContext& context) override;

  uint32_t Message() const {
    return status_ | (static_cast<uint32_t>(data1_) << 8) | (static_cast<uint32_t>(data2_) << 16);
  }
  uint8_t Status() const { return status_; }
  uint8_t Channel() const { return static_cast<uint8_t>(status_ & 15u); }
  uint8_t Data1() const { return data1_; }
  uint8_t Data2() const { return data2_; }

 private:
  // Byte by byte, so that they fit in the 16 bytes of the table pointer,
  // tick and kind.
  uint8_t status_;
  uint8_t data1_;
  uint8_t data2_;
};

// 9n with velocity > 0: lights a key, sends the transposed note.
class NoteOnEvent final : public ChannelEvent {
 public:
  using ChannelEvent::ChannelEvent;
  void Play(PlayContext& context) override;
};

// 8n, or 9n with velocity 0: releases the key, sends the transposed note.
class NoteOffEvent final : public ChannelEvent {
 public:
  using ChannelEvent::ChannelEvent;
  void Play(PlayContext& context) override;
};

class ProgramChangeEvent final : public ChannelEvent {
 public:
  using ChannelEvent::ChannelEvent;
  void Play(PlayContext& context) override;
};

class PitchBendEvent final : public ChannelEvent {
 public:
  using ChannelEvent::ChannelEvent;
  void Play(PlayContext& context) override;
};

// Controller 7: stored as is, sent scaled by the mute level on a muted
// channel.
class VolumeEvent final : public ChannelEvent {
 public:
  using ChannelEvent::ChannelEvent;
  void Play(PlayContext& context) override;
};

// A controller the monitor shows: its value (or, for the pedals, value >= 64)
// is stored in the channel's record, then the message is sent unchanged.
class MonitoredControllerEvent final : public ChannelEvent {
 public:
  enum class Target : uint8_t {
    BankMsb,     // 0
    BankLsb,     // 32
    Modulation,  // 1
    Pan,         // 10
    Expression,  // 11
    Hold,        // 64
    Portamento,  // 65
    Sostenuto,   // 66
    Soft,        // 67
    Reverb,      // 91
    Chorus,      // 93
    Variation,   // 94
  };

  MonitoredControllerEvent(uint32_t tick, uint32_t message, Target target)
      : ChannelEvent(tick, message), target_(target) {}
  void Play(PlayContext& context) override;
  Target GetTarget() const { return target_; }

 private:
  Target target_;
};

// The bulk of every song: kept at 16 bytes, so that a song of millions of
// notes fits.
static_assert(sizeof(NoteOnEvent) == 16 && sizeof(NoteOffEvent) == 16);

}  // namespace qumbra
