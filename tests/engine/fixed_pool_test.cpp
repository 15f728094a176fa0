// The fixed pool of equal slots with its free ring.
#include "engine/fixed_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qumbra {
namespace {

// Checks FixedPool through its public calls, mostly by comparing the pointers it hands out.
// TakeAll drains a pool until Take returns null, and the tests use the result to check order,
// alignment, spacing and reuse. Together they pin down the ring rule: slots are taken from the
// front and returned ones join the back, so a slot given back waits behind those already free.
// Each test calls Create before its first Take.
std::vector<void*> TakeAll(FixedPool& pool) {
  std::vector<void*> out;
  while (void* slot = pool.Take()) {
    out.push_back(slot);
    if (out.size() > pool.Capacity()) break;  // a broken pool must not loop forever
  }
  return out;
}

TEST(FixedPoolTest, NewPoolIsFullAndHandsOutEverySlotOnce) {
  for (uint32_t capacity : {1u, 2u, 8u, 64u, 255u}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    FixedPool pool;
    pool.Create(40, capacity);
    EXPECT_EQ(pool.Capacity(), capacity);
    EXPECT_TRUE(pool.Full());
    EXPECT_FALSE(pool.Empty());
    std::vector<void*> slots = TakeAll(pool);
    ASSERT_EQ(slots.size(), capacity);
    EXPECT_TRUE(pool.Empty());
    EXPECT_FALSE(pool.Full());
    EXPECT_EQ(pool.Take(), nullptr);
    // Counting distinct pointers shows that no slot was handed out twice, which the size check
    // alone would miss.
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), capacity);
  }
}

TEST(FixedPoolTest, SlotsComeInOrderAlignedAndDoNotOverlap) {
  constexpr uint32_t kSize = 100;  // not a multiple of the alignment
  FixedPool pool;
  pool.Create(kSize, 16);
  std::vector<void*> slots = TakeAll(pool);
  ASSERT_EQ(slots.size(), 16u);
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[i]) % alignof(std::max_align_t), 0u) << "slot " << i;
    if (i > 0) {
      // Ring entry i refers to slot i: takes from a new pool rise through memory.
      EXPECT_GE(static_cast<std::byte*>(slots[i]) - static_cast<std::byte*>(slots[i - 1]),
                static_cast<std::ptrdiff_t>(kSize))
          << "slot " << i;
    }
  }
  // Each slot is filled with its own number before the second loop reads any of them back.
  // Checking right after each fill would miss a later slot overwriting the end of an earlier one.
  for (size_t i = 0; i < slots.size(); ++i) std::memset(slots[i], static_cast<int>(i), kSize);
  for (size_t i = 0; i < slots.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(slots[i]);
    EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [&](unsigned char b) { return b == i; })) << "slot " << i;
  }
}

TEST(FixedPoolTest, FreedSlotsAreReusedFirstFreedFirstTaken) {
  FixedPool pool;
  pool.Create(32, 4);
  std::vector<void*> s = TakeAll(pool);
  ASSERT_EQ(s.size(), 4u);
  pool.Give(s[2]);
  EXPECT_FALSE(pool.Empty());
  pool.Give(s[0]);
  pool.Give(s[3]);
  EXPECT_EQ(pool.Take(), s[2]);
  EXPECT_EQ(pool.Take(), s[0]);
  EXPECT_EQ(pool.Take(), s[3]);
  EXPECT_EQ(pool.Take(), nullptr);
}

TEST(FixedPoolTest, PartlyUsedPoolTakesFreshSlotsBeforeFreedOnes) {
  FixedPool pool;
  pool.Create(32, 3);
  void* a = pool.Take();
  void* b = pool.Take();
  // Of three slots one is still waiting, so a goes in behind it and the ring now holds the third
  // slot, then a.
  pool.Give(a);
  void* c = pool.Take();  // the last never-used slot comes before a
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(pool.Take(), a);
  EXPECT_TRUE(pool.Empty());
}

TEST(FixedPoolTest, StaysConsistentOverManyLapsOfTheRing) {
  FixedPool pool;
  pool.Create(16, 5);
  std::vector<void*> held;
  // Uneven take and give patterns so the cursors lap each other many times.
  for (int round = 0; round < 1000; ++round) {
    // In the first five rounds the takes are 1, 2, 3, 4, 5 and the gives 1, 2, 2, 5, 3, which
    // leaves 0, 0, 1, 0 and 2 slots held. Round 3 alone goes from an empty pool to a full one.
    int takes = 1 + round % 5;
    for (int i = 0; i < takes; ++i) {
      void* slot = pool.Take();
      if (held.size() == 5) {
        ASSERT_EQ(slot, nullptr) << "round " << round;
      } else {
        ASSERT_NE(slot, nullptr) << "round " << round;
        // A slot that is still held must not come out a second time.
        ASSERT_EQ(std::count(held.begin(), held.end(), slot), 0) << "round " << round;
        held.push_back(slot);
      }
    }
    ASSERT_EQ(pool.Empty(), held.size() == 5) << "round " << round;
    int gives = std::min<int>(static_cast<int>(held.size()), 1 + (round * 3) % 5);
    for (int i = 0; i < gives; ++i) {
      pool.Give(held.front());
      held.erase(held.begin());
    }
    ASSERT_EQ(pool.Full(), held.empty()) << "round " << round;
  }
}

TEST(FixedPoolTest, CreateAgainStartsOverWithTheNewCapacity) {
  FixedPool pool;
  pool.Create(24, 3);
  ASSERT_NE(pool.Take(), nullptr);
  ASSERT_NE(pool.Take(), nullptr);
  // Two slots are still out here. Create does not need them back, and their old pointers must not
  // be used or given back after it.
  pool.Create(48, 7);  // the earlier memory is released
  EXPECT_EQ(pool.Capacity(), 7u);
  EXPECT_TRUE(pool.Full());
  EXPECT_EQ(TakeAll(pool).size(), 7u);
  pool.Release();
  pool.Create(8, 2);
  EXPECT_EQ(TakeAll(pool).size(), 2u);
}

}  // namespace
}  // namespace qumbra
