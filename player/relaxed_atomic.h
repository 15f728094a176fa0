// A value that one thread writes and others read once per frame without a
// lock: a stale value is fine, a torn one is not. Relaxed ordering, used as
// if it were the plain value.
#pragma once

#include <atomic>

namespace qumbra {

template <class T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic() noexcept : value_{} {}
  constexpr RelaxedAtomic(T value) noexcept : value_{value} {}  // NOLINT: reads like T
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_{other.Load()} {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    Store(other.Load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept {
    Store(value);
    return *this;
  }
  operator T() const noexcept { return Load(); }  // NOLINT: reads like T

  T Load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void Store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

}  // namespace qumbra
