/*
 * Plays channel messages by recording first and sending second: an override updates the monitor or
 * the sounding-note list, then passes the message to the current port. Only notes and volume may
 * go out altered; the other kinds end in ChannelEvent::Play. The stored bytes never change, so an
 * event can be played again.
 */
#include "player/channel_events.h"

#include "player/current_port.h"
#include "player/midi_monitor.h"
#include "player/sounding_notes.h"

namespace qumbra {
namespace {

// The message with its note number replaced, or nothing when the key lies
// outside 0-127.
void SendNote(PlayContext& context, const ChannelEvent& event) {
  const int32_t key = context.monitor.SoundingKey(event.Channel(), event.Data1());
  if (key < 0 || key > 127) return;
  // The mask clears only data 1: 0x643C90 with key 62 (0x3E) goes out as 0x643E90, status and
  // velocity intact.
  const uint32_t message = (event.Message() & 0xFF00FFu) | (static_cast<uint32_t>(key) << 8);
  context.port.SendShort(message);
}

}  // namespace

void ChannelEvent::Play(PlayContext& context) { context.port.SendShort(Message()); }

void NoteOnEvent::Play(PlayContext& context) {
  // The list takes the key as stored, even when SendNote then sends nothing; NoteOffEvent releases
  // by the same number.
  context.notes.Add(Channel(), Data1(), Data2());
  SendNote(context, *this);
}

void NoteOffEvent::Play(PlayContext& context) {
  context.notes.Release(Channel(), Data1());
  SendNote(context, *this);
}

void ProgramChangeEvent::Play(PlayContext& context) {
  // Program 0 becomes 1 and 127 becomes 128, which leaves 0 free.
  context.monitor.channels[Channel()].programPlusOne = static_cast<uint8_t>(Data1() + 1);
  ChannelEvent::Play(context);
}

void PitchBendEvent::Play(PlayContext& context) {
  context.monitor.channels[Channel()].pitchBendMsb = Data2();
  ChannelEvent::Play(context);
}

void VolumeEvent::Play(PlayContext& context) {
  context.monitor.channels[Channel()].volume = Data2();
  const uint8_t sent = context.monitor.SentVolume(Channel(), Data2());
  // With 100 scaled to 50, 0x6407B0 goes out as 0x3207B0 while the monitor keeps 100.
  context.port.SendShort((Message() & 0xFFFFu) | (static_cast<uint32_t>(sent) << 16));
}

void MonitoredControllerEvent::Play(PlayContext& context) {
  MonitorChannel& c = context.monitor.channels[Channel()];
  const uint8_t value = Data2();
  const bool on = value >= 64;
  switch (target_) {
    case Target::BankMsb: c.bankMsb = value; break;
    case Target::BankLsb: c.bankLsb = value; break;
    case Target::Modulation: c.modulation = value; break;
    case Target::Pan: c.pan = value; break;
    case Target::Expression: c.expression = value; break;
    case Target::Hold: c.hold = on; break;
    case Target::Portamento: c.portamento = on; break;
    case Target::Sostenuto: c.sostenuto = on; break;
    case Target::Soft: c.soft = on; break;
    case Target::Reverb: c.reverb = value; break;
    case Target::Chorus: c.chorus = value; break;
    case Target::Variation: c.variation = value; break;
  }
  ChannelEvent::Play(context);
}

}  // namespace qumbra
