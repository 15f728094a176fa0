// Rectangles in pixels: left and top inclusive, right and bottom exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qumbra {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The common part; empty (possibly inverted) when there is none.
constexpr Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

}  // namespace qumbra
