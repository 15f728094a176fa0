// Large blocks: 2 MB aligned, zero-filled, writable, and nothing resident
// until written, so that a render's hundreds of reserved megabytes cost only
// what it records; a stretch readied for filling takes only its own pages.
#include "platform/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace qumbra {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t ResidentPages(void* block, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  EXPECT_EQ(mincore(block, bytes, resident.data()), 0);
  size_t n = 0;
  for (unsigned char r : resident) n += r & 1;
  return n;
}

TEST(LargeBlockTest, AlignedZeroedAndResidentOnlyWhereWritten) {
  for (size_t bytes : {size_t{1}, kHugePage - 1, kHugePage, size_t{64} << 20, (size_t{64} << 20) + 12345}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(MapLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePage, 0u);
    EXPECT_EQ(ResidentPages(block, bytes), 0u);
    block[0] = 1;
    block[bytes - 1] = 2;
    if (bytes > 2) {
      EXPECT_EQ(block[bytes / 2], 0);
    }
    EXPECT_GT(ResidentPages(block, bytes), 0u);
    UnmapLargeBlock(block, bytes);
  }
}

// A stretch about to be filled: asked for in huge pages, its first byte
// written with 0 to time the page's arrival; the rest of the block stays
// unwritten and every byte still reads 0.
TEST(LargeBlockTest, AStretchAboutToBeFilledIsReadiedAlone) {
  constexpr size_t kBytes = 4 * kHugePage;
  auto* block = static_cast<unsigned char*>(MapLargeBlock(kBytes));
  ASSERT_NE(block, nullptr);
  FillInHugePages(block + kHugePage, kHugePage);
  EXPECT_GT(ResidentPages(block + kHugePage, kHugePage), 0u);
  EXPECT_EQ(ResidentPages(block, kHugePage), 0u);
  EXPECT_EQ(ResidentPages(block + 2 * kHugePage, 2 * kHugePage), 0u);
  EXPECT_EQ(block[kHugePage], 0);
  EXPECT_EQ(block[2 * kHugePage - 1], 0);
  EXPECT_FALSE(FillInHugePages(block, 0)) << "nothing to ready";
  UnmapLargeBlock(block, kBytes);
}

TEST(LargeBlockTest, NothingToMap) {
  EXPECT_EQ(MapLargeBlock(0), nullptr);
  EXPECT_EQ(MapLargeBlock(SIZE_MAX), nullptr);
  EXPECT_EQ(MapLargeBlock(SIZE_MAX / 2 + 1), nullptr);
  UnmapLargeBlock(nullptr, 1 << 20);  // nothing happens
}

}  // namespace
}  // namespace qumbra
