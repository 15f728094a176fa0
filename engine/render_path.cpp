/*
 * Chooses how operators are computed from what the processor reports. The flags are read once
 * during static initialisation and the queries answer from them; a call from another file's static
 * initialiser could come earlier and find only Scalar.
 */
#include "engine/render_path.h"

#include <cstring>

namespace qumbra {

namespace {

struct CpuPaths {
  bool sse = false;
  bool avx2 = false;
  bool avx512 = false;
};

// Off x86 the flags keep their false defaults, which leaves Scalar.
CpuPaths DetectPaths() {
  CpuPaths paths;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  paths.sse = __builtin_cpu_supports("sse2");
  paths.avx2 = __builtin_cpu_supports("avx2");
  paths.avx512 = __builtin_cpu_supports("avx512f");
#endif
  return paths;
}

// Asked once at start-up (CPUID), so no render waits on a guard.
const CpuPaths kCpuPaths = DetectPaths();

}  // namespace

bool RenderPathSupported(RenderPath path) {
  switch (path) {
    case RenderPath::Scalar: return true;
    case RenderPath::Sse: return kCpuPaths.sse;
    case RenderPath::Avx2: return kCpuPaths.avx2;
    case RenderPath::Avx512: return kCpuPaths.avx512;
  }
  return false;
}

RenderPath BestRenderPath() {
  if (kCpuPaths.avx512) return RenderPath::Avx512;
  if (kCpuPaths.avx2) return RenderPath::Avx2;
  if (kCpuPaths.sse) return RenderPath::Sse;
  return RenderPath::Scalar;
}

// An unknown name or nullptr keeps the best path. The three checks at the end must stay in
// descending order, since each hands its result to the next: "avx512" on a processor with SSE2
// alone becomes Avx2, then Sse.
RenderPath RenderPathFromName(const char* name) {
  RenderPath wanted = BestRenderPath();
  if (name && std::strcmp(name, "scalar") == 0) wanted = RenderPath::Scalar;
  if (name && std::strcmp(name, "sse") == 0) wanted = RenderPath::Sse;
  if (name && std::strcmp(name, "avx2") == 0) wanted = RenderPath::Avx2;
  if (name && std::strcmp(name, "avx512") == 0) wanted = RenderPath::Avx512;
  if (wanted == RenderPath::Avx512 && !RenderPathSupported(wanted)) wanted = RenderPath::Avx2;
  if (wanted == RenderPath::Avx2 && !RenderPathSupported(wanted)) wanted = RenderPath::Sse;
  if (wanted == RenderPath::Sse && !RenderPathSupported(wanted)) wanted = RenderPath::Scalar;
  return wanted;
}

const char* RenderPathName(RenderPath path) {
  switch (path) {
    case RenderPath::Scalar: return "scalar";
    case RenderPath::Sse: return "sse";
    case RenderPath::Avx2: return "avx2";
    case RenderPath::Avx512: return "avx512";
  }
  return "scalar";
}

}  // namespace qumbra
