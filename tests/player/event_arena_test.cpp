#include "player/event_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/channel_events.h"
#include "player/tempo_event.h"

namespace qumbra {
namespace {

// Events of two sizes and byte runs of every length up to past a block, in
// turn: each must keep what was put in it, at the alignment of its type.
TEST(EventArena, ObjectsAndBytesAcrossManyBlocksKeepTheirContents) {
  EventArena arena;
  std::vector<SongEvent*> events;
  std::vector<std::pair<uint8_t*, size_t>> runs;
  for (uint32_t i = 0; i < 20000; ++i) {
    if (i % 3 == 0) {
      events.push_back(arena.Make<TempoEvent>(i, static_cast<uint8_t>(i), 1 + i));
    } else {
      events.push_back(arena.Make<NoteOnEvent>(i, 0x90u | (i & 0x7F) << 8 | 1u << 16));
    }
    if (i % 7 == 0) {
      const size_t size = i % 4900 == 0 ? (size_t{1} << 20) + i : i % 61;  // now and then over a block
      uint8_t* bytes = arena.Bytes(size);
      std::memset(bytes, static_cast<int>(i & 0xFF), size);
      runs.emplace_back(bytes, size);
    }
  }
  for (uint32_t i = 0; i < events.size(); ++i) {
    SongEvent* e = events[i];
    ASSERT_EQ(e->Tick(), i);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(TempoEvent), 0u);
    if (i % 3 == 0) {
      ASSERT_EQ(static_cast<TempoEvent*>(e)->Tempo(), 1 + i);
    } else {
      ASSERT_EQ(static_cast<NoteOnEvent*>(e)->Message(), 0x90u | (i & 0x7F) << 8 | 1u << 16);
    }
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    const auto [bytes, size] = runs[r];
    const auto fill = static_cast<uint8_t>(r * 7 & 0xFF);
    ASSERT_EQ(static_cast<size_t>(std::count(bytes, bytes + size, fill)), size) << "run " << r;
  }
  for (SongEvent* e : events) e->~SongEvent();
  arena.Release();
  // Empty again, and usable as new.
  EXPECT_EQ(arena.Make<NoteOnEvent>(5, 0x643C90u)->Message(), 0x643C90u);
}

}  // namespace
}  // namespace qumbra
