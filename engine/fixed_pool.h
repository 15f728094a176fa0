// A fixed number of equal slots handed out from a free ring, so that nothing
// is allocated while sound is produced. Free slots are reused first-freed,
// first-taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qumbra {

class FixedPool {
 public:
  FixedPool() = default;
  FixedPool(const FixedPool&) = delete;
  FixedPool& operator=(const FixedPool&) = delete;

  // Allocates capacity slots of slotSize bytes (aligned for any object), all
  // free. Any earlier memory is released first.
  void Create(uint32_t slotSize, uint32_t capacity);
  void Release();

  void* Take();           // nullptr when every slot is in use
  void Give(void* slot);  // only slots taken from this pool, each once

  uint32_t Capacity() const { return capacity_; }
  bool Empty() const { return wraps_ == 1 && take_ == give_; }
  bool Full() const { return wraps_ == 0 && take_ == give_; }

 private:
  std::unique_ptr<std::byte[]> memory_;
  std::unique_ptr<void*[]> ring_;
  uint8_t wraps_ = 0;  // 1 while the take cursor is a lap ahead of the give cursor
  uint32_t take_ = 0;
  uint32_t give_ = 0;
  uint32_t slotSize_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace qumbra
