#include "player/sounding_notes.h"

namespace qumbra {

SoundingNote::SoundingNote(uint8_t channelIndex, uint8_t noteNumber, uint8_t noteVelocity)
    : channel(channelIndex),
      note(noteNumber),
      velocity(noteVelocity),
      level(noteVelocity),
      startLevel(noteVelocity),
      targetLevel(static_cast<float>(noteVelocity * 100 / 120)) {}

void SoundingNote::UpdateDisplay(uint32_t p) {
  age += p;
  phaseTime += p;
  if (released && phase != kRelease) {
    phase = kRelease;
    phaseTime = 0;
  }
  if (phase == kAttack) {
    if (phaseTime > 128) {
      phase = kSustain;
      phaseTime = 0;
    } else {
      const float t = static_cast<float>(phaseTime);
      level = ((128.0f - t) * startLevel + t * targetLevel) / 128.0f;
    }
  } else if (phase == kRelease) {
    level -= static_cast<float>(p) * 0.33333334f;
    if (level < 0.0f) level = 0.0f;
  }
}

void SoundingNoteList::Add(uint8_t channel, uint8_t note, uint8_t velocity) {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.emplace_back(channel, note, velocity);
}

void SoundingNoteList::Release(uint8_t channel, uint8_t note) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (SoundingNote& n : notes_) {
    if (n.channel == channel && n.note == note && !n.released) n.released = true;
  }
}

void SoundingNoteList::Update(uint32_t p) {
  std::lock_guard<std::mutex> lock(mutex_);
  UpdateLocked(p);
}

void SoundingNoteList::UpdateLocked(uint32_t p) {
  for (auto it = notes_.begin(); it != notes_.end();) {
    it->UpdateDisplay(p);
    if (it->Finished()) {
      it = notes_.erase(it);
    } else {
      ++it;
    }
  }
}

void SoundingNoteList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  notes_.clear();
}

size_t SoundingNoteList::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notes_.size();
}

}  // namespace qumbra
