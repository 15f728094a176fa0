#include "platform/large_block.h"

#include <sys/mman.h>
#include <time.h>

#include <cstdint>

namespace qumbra {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;  // x86-64's PMD-sized page

size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

int64_t NowNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace

void* MapLargeBlock(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  const size_t size = Rounded(bytes);
  // Reserved beyond the size so that a 2 MB boundary lies inside; the rest
  // goes back. Nothing is committed until written (MAP_NORESERVE).
  const size_t reserved = size + kHugePage;
  void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + reserved;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
  // Small pages unless FillInHugePages asks otherwise, even where the system
  // gives huge pages to every mapping.
  madvise(block, size, MADV_NOHUGEPAGE);
  return block;
}

bool FillInHugePages(void* at, size_t bytes) {
  // On a virtual machine that hands freed memory back to its host, a huge
  // page cut from memory the host took back arrives cold: clearing it took
  // 5-10 ms here, against about 1 ms for 2 MB in small pages, while one freed
  // moments before by another program arrives in under 0.1 ms.
  constexpr int64_t kSmallPagesCost = 1000000;  // ns: 512 faults of 4 KB at about 2 us
  if (bytes == 0 || madvise(at, bytes, MADV_HUGEPAGE) != 0) return false;
  const int64_t start = NowNanoseconds();
  *static_cast<volatile unsigned char*>(at) = 0;
  return NowNanoseconds() - start < kSmallPagesCost;
}

void UnmapLargeBlock(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, Rounded(bytes));
}

}  // namespace qumbra
