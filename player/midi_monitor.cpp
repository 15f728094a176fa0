/*
 * Keeps playback values that other threads can read without a lock, and turns mute changes into
 * controller 7 messages. ResetAll restores the values silently, while ResetControllers, SetMute
 * and SetMuteLevel also send volumes. A channel's stored volume stays unscaled here and SentVolume
 * works out the value that goes out, so unmuting can send the full volume again.
 */
#include "player/midi_monitor.h"

#include "player/current_port.h"

namespace qumbra {

MidiMonitor::MidiMonitor(CurrentPort& port) : port_(port) {
  for (uint8_t i = 0; i < 16; ++i) channels[i].channel = i;
  ResetAll();
}

void MidiMonitor::ResetAll() {
  gm = false;
  gs = false;
  xg = false;
  speed = 1.0f;
  transpose = 0;
  displayShift = 0;
  flowSpeed = 64.0f;
  baseFlowSpeed = 64;
  flowSpeedTarget = 64;
  muteLevel = 6;
  for (MonitorChannel& c : channels) {
    c.muted = false;
    c.flowDisplay = c.channel < 4;
    c.drumFlowDisplay = c.channel == 9;
    ResetChannelControllers(c);
  }
}

void MidiMonitor::ResetChannelControllers(MonitorChannel& c) {
  c.programPlusOne = 1;
  c.drum = c.channel == 9;
  c.bankMsb = 0;
  c.bankLsb = 0;
  c.volume = 100;
  c.expression = 127;
  c.pan = 64;
  c.modulation = 0;
  c.pitchBendMsb = 64;
  c.reverb = 40;
  c.chorus = 0;
  c.variation = 0;
  c.hold = false;
  c.sostenuto = false;
  c.soft = false;
  c.portamento = false;
}

void MidiMonitor::ResetControllers() {
  for (MonitorChannel& c : channels) {
    ResetChannelControllers(c);
    // The stored volume has just become 100, so mute level 6 sends 6 * 100 / 12 = 50.
    if (c.muted) SendVolume(c.channel, static_cast<uint8_t>(muteLevel * 100 / 12));
  }
}

void MidiMonitor::SetMute(uint8_t channel, bool muted) {
  if (channel >= 16) return;
  MonitorChannel& c = channels[channel];
  if (c.muted == muted) return;
  // Changed before the send, because SentVolume reads this flag to decide on scaling.
  c.muted = muted;
  SendVolume(channel, SentVolume(channel, c.volume));
}

void MidiMonitor::SetMuteLevel(uint8_t level) {
  muteLevel = level > kMaxMuteLevel ? kMaxMuteLevel : level;
  for (MonitorChannel& c : channels) {
    if (c.muted) SendVolume(c.channel, SentVolume(c.channel, c.volume));
  }
}

void MidiMonitor::SmoothFlowSpeed(float frameFactor) {
  const float current = flowSpeed;
  // Closes a fifth of the gap at factor 1: from 64 toward 128 the next value is 76.8.
  flowSpeed = current + (static_cast<float>(flowSpeedTarget.Load()) - current) * frameFactor * 0.2f;
}

int32_t MidiMonitor::SoundingKey(uint8_t channel, uint8_t note) const {
  if (channels[channel & 15].drum) return note;
  return note + transpose.Load();
}

uint8_t MidiMonitor::SentVolume(uint8_t channel, uint8_t volume) const {
  if (!channels[channel & 15].muted) return volume;
  // Multiplied first, as the integer quotient muteLevel / 12 would be 0 for levels below 12.
  return static_cast<uint8_t>(volume * muteLevel / 12);
}

void MidiMonitor::SendVolume(uint8_t channel, uint8_t value) {
  port_.SendShort(0xB0u | channel | (7u << 8) | (static_cast<uint32_t>(value) << 16));
}

}  // namespace qumbra
