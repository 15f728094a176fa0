// The notes the song has started whose keys the views still light, each
// with a small brightness envelope. Changed by the clock thread and the main
// thread, walked by the views: every access holds the list's lock. Lock
// order: this lock first, then a port's or device's.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>

namespace qumbra {

struct SoundingNote {
  enum Phase : uint8_t { kAttack = 0, kSustain = 1, kRelease = 2 };

  SoundingNote(uint8_t channelIndex, uint8_t noteNumber, uint8_t noteVelocity);

  // Advances the envelope by p milliseconds.
  void UpdateDisplay(uint32_t p);
  // Faded out: the list drops the note.
  bool Finished() const { return released && phaseTime > 500; }

  uint8_t channel;   // 0-15
  uint8_t note;      // as stored in the song, before transposition
  uint8_t velocity;
  float level;       // display brightness, in velocity units
  float startLevel;  // the velocity
  float targetLevel; // velocity * 100 / 120, whole units
  uint8_t phase = kAttack;
  uint32_t phaseTime = 0;  // ms since the phase began
  uint32_t age = 0;        // ms since the note started
  bool released = false;
};

class SoundingNoteList {
 public:
  SoundingNoteList() = default;
  SoundingNoteList(const SoundingNoteList&) = delete;
  SoundingNoteList& operator=(const SoundingNoteList&) = delete;

  // Each takes the lock.
  void Add(uint8_t channel, uint8_t note, uint8_t velocity);
  // Marks released every note of that channel and number not yet released.
  void Release(uint8_t channel, uint8_t note);
  // Advances every display by p ms and drops the notes that faded out.
  void Update(uint32_t p);
  void Clear();
  size_t Size() const;
  // Calls f(const SoundingNote&) for each note, oldest first, under the lock.
  template <class F>
  void Walk(F&& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const SoundingNote& n : notes_) f(n);
  }

  // For the sequencer, which sends to the port while it holds the lock.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
  std::list<SoundingNote>& NotesLocked() { return notes_; }
  void UpdateLocked(uint32_t p);

 private:
  mutable std::mutex mutex_;
  std::list<SoundingNote> notes_;
};

}  // namespace qumbra
