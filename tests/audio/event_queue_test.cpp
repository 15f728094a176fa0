/*
 * Checks a fixed-size first-in, first-out queue of event pointers: its empty and full states, its
 * order, and what Init and Release leave behind.
 */
#include "audio/event_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace qumbra {
namespace {

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue.Init(4);
    // Sized once, since the tests compare element addresses, which a later resize could
    // invalidate.
    events.resize(16);
  }
  EventQueue queue;
  std::vector<TimedMidiEvent> events;
};

TEST_F(EventQueueTest, EmptyAndFullAreTellApartByTheLap) {
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.Full());
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(queue.Remove(), nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.Append(&events[i]));
  EXPECT_TRUE(queue.Full());  // indices equal again, one lap ahead
  EXPECT_FALSE(queue.Empty());
  EXPECT_FALSE(queue.Append(&events[4]));
  EXPECT_EQ(queue.Head(), &events[0]);
}

TEST_F(EventQueueTest, KeepsSendingOrderAcrossManyWraps) {
  int next = 0;
  for (int round = 0; round < 5; ++round) {
    // Three at a time through four places, 15 events in all, so successive rounds start at
    // different places.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.Append(&events[(round * 3 + i) % 16]));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(queue.Remove(), &events[next % 16]);
      ++next;
    }
    EXPECT_TRUE(queue.Empty());
  }
}

TEST_F(EventQueueTest, InitEmptiesIt) {
  queue.Append(&events[0]);
  // One event is still queued here, so Init has something to discard.
  queue.Init(4);
  EXPECT_TRUE(queue.Empty());
  queue.Release();
  EXPECT_FALSE(queue.Append(&events[0]));  // no room without Init
}

}  // namespace
}  // namespace qumbra
