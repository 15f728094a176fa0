// The ways the engine can compute its voices' operators: the plain per-voice
// code, the reference, or voices side by side in SSE (4), AVX2 (8) or
// AVX-512 (16) lanes.
// Every path gives the same samples to the bit.
#pragma once

#include <cstdint>

namespace qumbra {

enum class RenderPath : uint8_t { Scalar, Sse, Avx2, Avx512 };

// True when this processor can run the path (Scalar always).
bool RenderPathSupported(RenderPath path);
// The fastest supported path.
RenderPath BestRenderPath();
// "scalar", "sse", "avx2" or "avx512" names a path; anything else (or nullptr) means
// the best one. A named path the processor lacks gives the best it has below it.
RenderPath RenderPathFromName(const char* name);
const char* RenderPathName(RenderPath path);

}  // namespace qumbra
