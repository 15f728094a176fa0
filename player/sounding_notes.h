// The notes the song has started whose keys the views still light, each
// with a small brightness envelope. Changed by the clock thread and the main
// thread, walked by the views: every access holds the list's lock. Lock
// order: this lock first, then a port's or device's.
//
// Songs hold a great many notes at once (a million at one tick, or drums
// that never get a note-off), so the work per note is constant: a note-off
// reaches only the unreleased notes of its key, and a display update walks
// only the notes whose display still changes (attack, a release not yet
// shown, the release fade). A held note in sustain changes only its age and
// phase time, which come from the list's clock instead of being counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/intrusive_list.h"

namespace qumbra {

// One note as the views and the sequencer see it.
struct SoundingNote {
  enum Phase : uint8_t { kAttack = 0, kSustain = 1, kRelease = 2 };

  // Read the list's clock: current under the list's lock, and only while the
  // list lives. Both wrap at 2^32 ms.
  uint32_t Age() const { return *clock_ - startClock_; }        // ms since the note started
  uint32_t PhaseTime() const { return *clock_ - phaseClock_; }  // ms since the phase began

  uint8_t channel;    // 0-15
  uint8_t note;       // as stored in the song, before transposition
  uint8_t velocity;
  float level;        // display brightness, in velocity units
  float startLevel;   // the velocity
  float targetLevel;  // velocity * 100 / 120, whole units
  uint8_t phase = kAttack;
  bool released = false;

 private:
  friend class SoundingNoteList;
  SoundingNote(const uint32_t* clock, uint8_t channelIndex, uint8_t noteNumber, uint8_t noteVelocity);

  const uint32_t* clock_;  // the list's
  uint32_t startClock_;    // ms, the list's clock at the note-on
  uint32_t phaseClock_;    // ms, the list's clock when the phase began
};

class SoundingNoteList {
 public:
  SoundingNoteList();
  ~SoundingNoteList();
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
    WalkLocked(f);
  }

  // For the sequencer, which sends to the port while it holds the lock.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }
  // Walk with the lock already held.
  template <class F>
  void WalkLocked(F&& f) const {
    inStartOrder_.ForEach([&](Node* node) {
      f(static_cast<const SoundingNote&>(node->note));
      return true;
    });
  }
  // Marks every note released (the stop).
  void ReleaseAllLocked();
  void UpdateLocked(uint32_t p);

 private:
  struct StartOrderTag;
  struct ChangingTag;
  struct Node : ListLink<StartOrderTag>, ListLink<ChangingTag> {
    explicit Node(const SoundingNote& n) : note(n) {}
    SoundingNote note;
    Node* nextUnreleased = nullptr;  // the key's chain; the next free node while free
  };
  struct BlockDelete {
    void operator()(Node* block) const;
  };
  // Nodes come from blocks of this many that the list keeps while it holds
  // notes: a note-on seldom allocates, and the nodes an update walks lie
  // close together.
  static constexpr size_t kBlockNodes = 256;

  // Unreleased notes chained per (channel, key): 16 channels x 128 keys.
  static constexpr size_t kKeySlots = 16 * 128;
  static size_t KeySlot(uint8_t channel, uint8_t note) { return size_t{channel & 15u} * 128 + (note & 127u); }

  Node* NewNode(const SoundingNote& note);
  void MarkReleased(Node* node);
  void Remove(Node* node);
  void FreeAll();

  mutable std::mutex mutex_;
  uint32_t clock_ = 0;  // ms, the sum of every update's elapsed time, wrapping
  size_t size_ = 0;
  IntrusiveList<Node, StartOrderTag> inStartOrder_;  // every note, as the views walk them
  IntrusiveList<Node, ChangingTag> changing_;        // the notes an update must touch
  std::array<Node*, kKeySlots> unreleased_{};        // chain heads, newest first
  std::vector<std::unique_ptr<Node, BlockDelete>> blocks_;
  size_t blockUsed_ = 0;  // nodes of the newest block handed out so far
  Node* free_ = nullptr;  // handed back, the last first
};

}  // namespace qumbra
