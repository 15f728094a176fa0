// Where a song's events live: large blocks that the events, their texts and
// their system-exclusive messages are placed in one after another, freed
// all at once. A song of millions of notes then costs the events' own bytes,
// not a heap block each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qumbra {

class EventArena {
 public:
  EventArena() = default;
  EventArena(const EventArena&) = delete;
  EventArena& operator=(const EventArena&) = delete;

  // Constructs a T in the arena. The arena runs no destructors: whoever
  // keeps the objects destroys them before Release.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(alignof(T) <= kBlockAlign);
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }
  // Room for size bytes (a text, a message), not initialised.
  uint8_t* Bytes(size_t size) { return static_cast<uint8_t*>(Allocate(size, 1)); }
  // Frees every block.
  void Release();

 private:
  static constexpr size_t kBlockAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  // Blocks grow from a few events' worth to the largest, so a short song
  // stays small and a long one takes few blocks.
  static constexpr size_t kFirstBlockBytes = size_t{4} << 10;
  static constexpr size_t kMaxBlockBytes = size_t{1} << 20;

  void* Allocate(size_t size, size_t align);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;  // the free space of the newest block
  size_t left_ = 0;
  size_t nextBlockBytes_ = kFirstBlockBytes;
};

}  // namespace qumbra
