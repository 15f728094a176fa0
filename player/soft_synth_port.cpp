/*
 * Turns the player's MIDI messages into events scheduled on a software synthesizer, adapting them
 * to the presets it has. Opening lists which banks hold each program; a short message is then
 * split, checked against that list and the channel's last bank select, and handed over with a due
 * time. One mutex guards the synthesizer and the tables, and whatever is sent while nothing is
 * open is dropped.
 */
#include "player/soft_synth_port.h"

#include <algorithm>

namespace qumbra {

namespace {

constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

constexpr uint8_t kBankSelectMsb = 0;
constexpr uint8_t kBankSelectLsb = 32;

uint32_t ControlChange(uint32_t channel, uint32_t controller, uint32_t value) {
  // Status goes in the lowest byte, then controller, then value: channel 2, controller 6, value 2
  // gives 0x0206B2.
  return (0xB0 | channel) | controller << 8 | value << 16;
}

}  // namespace

SoftSynthPort::~SoftSynthPort() { Close(); }

bool SoftSynthPort::Create(uint32_t sampleRate, bool effects) {
  return CreateWith(sampleRate, effects, FluidSynth::Audio::kDriver);
}

bool SoftSynthPort::CreateOffline(uint32_t sampleRate, bool effects) {
  return CreateWith(sampleRate, effects, FluidSynth::Audio::kOffline);
}

bool SoftSynthPort::CreateWith(uint32_t sampleRate, bool effects, FluidSynth::Audio audio) {
  // Before the lock below, because Close takes the same non-recursive mutex. If Open then fails,
  // created_ stays false and the tables stay empty.
  Close();
  std::lock_guard<std::mutex> hold(lock_);
  if (!synth_.Open(sampleRate, effects, audio)) return false;
  for (const FluidPreset& preset : synth_.Presets()) {
    if (preset.bank == kFluidDrumBank)
      drumKits_.push_back(static_cast<uint8_t>(preset.program));
    else if (preset.bank >= 0 && preset.bank < 128 && preset.program >= 0 && preset.program < 128)
      banks_[preset.program].push_back(static_cast<uint8_t>(preset.bank));
  }
  created_ = true;
  return true;
}

void SoftSynthPort::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  created_ = false;
  synth_.Close();
  ClearTables();
}

// The caller holds lock_. CreateWith appends to the bank lists, so they must be emptied between
// two openings.
void SoftSynthPort::ClearTables() {
  for (auto& banks : banks_) banks.clear();
  drumKits_.clear();
  bankMsb_.fill(0);
  drum_.fill(false);
  recentFirst_ = 0;
  recentCount_ = 0;
}

bool SoftSynthPort::NoteOnJustNow(uint8_t channel, uint8_t note, uint32_t nowMs) {
  // Older than a millisecond: they are appended in time order, so from the front.
  while (recentCount_ > 0 && static_cast<int32_t>(nowMs - recent_[recentFirst_].timeMs) > 1) {
    recentFirst_ = (recentFirst_ + 1) % kRecentNotes;
    --recentCount_;
  }
  for (size_t i = 0; i < recentCount_; ++i) {
    const RecentNote& entry = recent_[(recentFirst_ + i) % kRecentNotes];
    if (entry.channel == channel && entry.note == note) return true;
  }
  return false;
}

// Entries must come in time order, since expiry stops at the first young one. With first 3 and 16
// held, first becomes 4 and the new entry lands in slot 3.
void SoftSynthPort::RememberNoteOn(uint8_t channel, uint8_t note, uint32_t nowMs) {
  if (recentCount_ == kRecentNotes) {
    recentFirst_ = (recentFirst_ + 1) % kRecentNotes;
    --recentCount_;
  }
  recent_[(recentFirst_ + recentCount_) % kRecentNotes] = RecentNote{channel, note, nowMs};
  ++recentCount_;
}

bool SoftSynthPort::HasBank(uint8_t program, uint8_t bankMsb) const {
  const auto& banks = banks_[program];
  return std::find(banks.begin(), banks.end(), bankMsb) != banks.end();
}

bool SoftSynthPort::HasDrumKit(uint8_t program) const {
  return std::find(drumKits_.begin(), drumKits_.end(), program) != drumKits_.end();
}

void SoftSynthPort::SendShort(uint32_t message) {
  std::lock_guard<std::mutex> hold(lock_);
  if (created_) SendShortLocked(message);
}

void SoftSynthPort::SendShortLocked(uint32_t message) {
  const uint32_t nowMs = synth_.NowMs();
  const uint8_t status = static_cast<uint8_t>(message);
  const uint8_t channel = status & 0x0F;
  // The mask keeps a program number within the 128 entries of banks_.
  const uint8_t data1 = static_cast<uint8_t>(message >> 8) & 0x7F;
  const uint8_t data2 = static_cast<uint8_t>(message >> 16) & 0x7F;
  uint32_t delayMs = 0;
  const bool noteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0);
  // A note on and its note off both sent at 1000 would both fall due at 1050; the push moves the
  // note off to 1051.
  if (NoteOnJustNow(channel, data1, nowMs) && noteOff) delayMs = kNoteOffPushMs;
  if ((status & 0xF0) == 0x90 && data2 > 0) RememberNoteOn(channel, data1, nowMs);

  if ((status & 0xF0) == 0xB0) {
    if (data1 == kBankSelectLsb) return;
    if (data1 == kBankSelectMsb) bankMsb_[channel] = data2;
  } else if ((status & 0xF0) == 0xC0) {
    if (drum_[channel]) {
      if (!HasDrumKit(data1)) message = status;  // program 0, the standard kit
    } else if (!HasBank(data1, bankMsb_[channel])) {
      // The nested call also sets bankMsb_ to 0, so later program changes are checked against bank
      // 0 until another bank select. It recurses only once, being a control change.
      SendShortLocked(ControlChange(channel, kBankSelectMsb, 0));  // the capital tone
    }
  }
  synth_.ScheduleShort(nowMs + kAheadMs + delayMs, message);
}

void SoftSynthPort::SendLong(const LongMessage& message) {
  const bool reset = message.messageClass == kSysExGmSystemOn || message.messageClass == kSysExGsReset ||
                     message.messageClass == kSysExXgSystemOn;
  {
    // Released before the loop below, where SendShort locks again for each message.
    std::lock_guard<std::mutex> hold(lock_);
    if (!created_) return;
    if (reset)
      synth_.ScheduleSysEx(synth_.NowMs() + kAheadMs, kGsReset, sizeof kGsReset);
    else if (message.data != nullptr && message.length > 0)
      synth_.ScheduleSysEx(synth_.NowMs() + kAheadMs, message.data, message.length);
  }
  if (!reset) return;
  // Pitch-bend range 2 semitones, 0 cents, on every channel.
  for (uint32_t channel = 0; channel < 16; ++channel) {
    // Controllers 101 and 100 select the parameter that 6 and 38 then set, so they must go first.
    SendShort(ControlChange(channel, 101, 0));
    SendShort(ControlChange(channel, 100, 0));
    SendShort(ControlChange(channel, 6, 2));
    SendShort(ControlChange(channel, 38, 0));
  }
}

}  // namespace qumbra
