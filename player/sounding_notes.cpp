#include "player/sounding_notes.h"

#include <new>
#include <type_traits>

namespace qumbra {

namespace {

constexpr uint32_t kAttackMs = 128;        // the attack ends once its phase time passes this
constexpr uint32_t kReleaseMs = 500;       // a released note is dropped once its phase time passes this
constexpr float kFadePerMs = 0.33333334f;  // a third of a velocity unit per millisecond

}  // namespace

SoundingNote::SoundingNote(const uint32_t* clock, uint8_t channelIndex, uint8_t noteNumber, uint8_t noteVelocity)
    : channel(channelIndex),
      note(noteNumber),
      velocity(noteVelocity),
      level(noteVelocity),
      startLevel(noteVelocity),
      targetLevel(static_cast<float>(noteVelocity * 100 / 120)),
      clock_(clock),
      startClock_(*clock),
      phaseClock_(*clock) {}

SoundingNoteList::SoundingNoteList() = default;

SoundingNoteList::~SoundingNoteList() { Clear(); }

void SoundingNoteList::Add(uint8_t channel, uint8_t note, uint8_t velocity) {
  std::lock_guard<std::mutex> lock(mutex_);
  Node* node = NewNode(SoundingNote(&clock_, channel, note, velocity));
  inStartOrder_.PushBack(node);
  changing_.PushBack(node);  // in attack
  Node*& head = unreleased_[KeySlot(channel, note)];
  node->nextUnreleased = head;
  head = node;
  ++size_;
}

void SoundingNoteList::Release(uint8_t channel, uint8_t note) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every note on the chain matches unless channel or note lie outside
  // 0-15 and 0-127; those that do not match stay chained.
  Node** link = &unreleased_[KeySlot(channel, note)];
  while (Node* node = *link) {
    if (node->note.channel == channel && node->note.note == note) {
      *link = node->nextUnreleased;
      node->nextUnreleased = nullptr;
      MarkReleased(node);
    } else {
      link = &node->nextUnreleased;
    }
  }
}

void SoundingNoteList::ReleaseAllLocked() {
  inStartOrder_.ForEach([this](Node* node) {
    node->nextUnreleased = nullptr;
    if (!node->note.released) MarkReleased(node);
    return true;
  });
  unreleased_.fill(nullptr);
}

void SoundingNoteList::MarkReleased(Node* node) {
  node->note.released = true;
  // A note in sustain was out of the updates; the next one shows the release.
  if (!IntrusiveList<Node, ChangingTag>::Contains(node)) changing_.PushBack(node);
}

void SoundingNoteList::Update(uint32_t p) {
  std::lock_guard<std::mutex> lock(mutex_);
  UpdateLocked(p);
}

// Per note the same steps as adding p to its age and phase time: the times
// now follow the clock, and only the notes on the changing list can move.
void SoundingNoteList::UpdateLocked(uint32_t p) {
  clock_ += p;
  const uint32_t now = clock_;
  changing_.ForEach([&](Node* node) {
    SoundingNote& n = node->note;
    if (n.released && n.phase != SoundingNote::kRelease) {
      n.phase = SoundingNote::kRelease;
      n.phaseClock_ = now;
    }
    if (n.phase == SoundingNote::kAttack) {
      const uint32_t phaseTime = now - n.phaseClock_;
      if (phaseTime > kAttackMs) {
        // Held: nothing but the times changes until the release.
        n.phase = SoundingNote::kSustain;
        n.phaseClock_ = now;
        IntrusiveList<Node, ChangingTag>::Unlink(node);
      } else {
        const float t = static_cast<float>(phaseTime);
        n.level = ((128.0f - t) * n.startLevel + t * n.targetLevel) / 128.0f;
      }
    } else if (n.phase == SoundingNote::kRelease) {
      n.level -= static_cast<float>(p) * kFadePerMs;
      if (n.level < 0.0f) n.level = 0.0f;
      if (now - n.phaseClock_ > kReleaseMs) Remove(node);
    }
    return true;
  });
  // The last note gone: the memory of a crowd of notes goes back too.
  if (size_ == 0 && !blocks_.empty()) FreeAll();
}

void SoundingNoteList::BlockDelete::operator()(Node* block) const {
  std::allocator<Node>().deallocate(block, kBlockNodes);
}

SoundingNoteList::Node* SoundingNoteList::NewNode(const SoundingNote& note) {
  // Nodes are never destroyed: reused, or given back with their block.
  static_assert(std::is_trivially_destructible_v<Node>);
  if (Node* node = free_) {
    free_ = node->nextUnreleased;
    return new (node) Node(note);
  }
  if (blocks_.empty() || blockUsed_ == kBlockNodes) {
    blocks_.emplace_back(std::allocator<Node>().allocate(kBlockNodes));
    blockUsed_ = 0;
  }
  return new (blocks_.back().get() + blockUsed_++) Node(note);
}

// Only released notes are removed, so the node is on no key chain.
void SoundingNoteList::Remove(Node* node) {
  IntrusiveList<Node, StartOrderTag>::Unlink(node);
  IntrusiveList<Node, ChangingTag>::Unlink(node);
  node->nextUnreleased = free_;
  free_ = node;
  --size_;
}

void SoundingNoteList::FreeAll() {
  inStartOrder_.Clear();
  changing_.Clear();
  unreleased_.fill(nullptr);
  blocks_.clear();
  blockUsed_ = 0;
  free_ = nullptr;
  size_ = 0;
}

void SoundingNoteList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  FreeAll();
}

size_t SoundingNoteList::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

}  // namespace qumbra
