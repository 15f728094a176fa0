// The one way a fuzz target reports a broken guarantee.
#pragma once

#include <cstdlib>

namespace qumbra::fuzz {

// Stops the run so that the fuzzer records the input.
inline void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace qumbra::fuzz
