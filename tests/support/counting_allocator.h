// Replaces every global allocation and deallocation function with one that
// counts while a switch is on. It defines the replacements themselves, so
// exactly one source file of a test program includes it.
//
// A call is counted when the calling thread's switch is on (other threads,
// a library's among them, are left out) or while the process-wide one is.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qumbra::test {

struct AllocationCounter {
  static inline thread_local bool thisThread = false;
  static inline std::atomic<bool> everyThread{false};
  static inline std::atomic<long> allocations{0};
  static inline std::atomic<long> frees{0};  // of blocks, not of null pointers

  static bool On() { return thisThread || everyThread.load(std::memory_order_relaxed); }
  static void Reset() {
    allocations = 0;
    frees = 0;
  }
};

namespace counting_allocator {

inline void* Allocate(std::size_t size, std::size_t align = 0) {
  if (AllocationCounter::On()) AllocationCounter::allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (size + align - 1) / align * align);
  return std::malloc(size);
}

inline void Free(void* p) {
  if (p == nullptr) return;
  if (AllocationCounter::On()) AllocationCounter::frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

inline void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace counting_allocator
}  // namespace qumbra::test

// GCC takes free() in these for a mismatch with the (replaced) operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  using namespace qumbra::test::counting_allocator;
  return OrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
  using namespace qumbra::test::counting_allocator;
  return OrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return qumbra::test::counting_allocator::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return qumbra::test::counting_allocator::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  using namespace qumbra::test::counting_allocator;
  return OrThrow(Allocate(size, static_cast<std::size_t>(align)));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  using namespace qumbra::test::counting_allocator;
  return OrThrow(Allocate(size, static_cast<std::size_t>(align)));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return qumbra::test::counting_allocator::Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return qumbra::test::counting_allocator::Allocate(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete[](void* p) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete(void* p, std::size_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { qumbra::test::counting_allocator::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  qumbra::test::counting_allocator::Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  qumbra::test::counting_allocator::Free(p);
}

#pragma GCC diagnostic pop
