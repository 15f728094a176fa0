// Where a song's events live: large blocks that the events, their texts and
// their system-exclusive messages are placed in one after another, freed
// all at once. A song of millions of notes then costs the events' own bytes,
// not a heap block each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qumbra {

class EventArena {
 public:
  EventArena() = default;
  EventArena(const EventArena&) = delete;
  EventArena& operator=(const EventArena&) = delete;

  // Constructs a T in the arena. The arena runs no destructors, so it takes
  // only kinds that need none: Release ends their lives.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(alignof(T) <= kBlockAlign && (alignof(T) & (alignof(T) - 1)) == 0);
    static_assert(std::is_trivially_destructible_v<T>, "freed with its block, never destroyed");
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

  // Inline, as it runs once or twice for every event of a song: the padding
  // to a power-of-two alignment, and a new block only when this one is full.
  void* Allocate(size_t size, size_t align) {
    const size_t pad = (0 - reinterpret_cast<uintptr_t>(next_)) & (align - 1);
    if (pad + size > left_) return AllocateInNewBlock(size);
    std::byte* place = next_ + pad;
    next_ = place + size;
    left_ -= pad + size;
    return place;
  }
  void* AllocateInNewBlock(size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;  // the free space of the newest block
  size_t left_ = 0;
  size_t nextBlockBytes_ = kFirstBlockBytes;
};

}  // namespace qumbra
