// Sending and rendering allocate nothing: the global allocation functions
// of this test program count what the calling thread allocates while a
// test has counting on (other threads, SDL's among them, are not counted).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "audio/synth_device.h"
#include "audio/synth_stream.h"
#include "audio_test_util.h"

namespace {

thread_local bool tl_counting = false;
thread_local long tl_allocations = 0;

void* Allocate(std::size_t size, std::size_t align = 0) {
  if (tl_counting) ++tl_allocations;
  if (size == 0) size = 1;
  if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (size + align - 1) / align * align);
  return std::malloc(size);
}

void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// These are the replacements themselves: GCC takes free() here for a
// mismatch with the (replaced) operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  return OrThrow(Allocate(size, static_cast<std::size_t>(align)));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return OrThrow(Allocate(size, static_cast<std::size_t>(align)));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace qumbra {
namespace {

class Counting {
 public:
  Counting() {
    tl_allocations = 0;
    tl_counting = true;
  }
  ~Counting() { tl_counting = false; }
  long Allocations() const { return tl_allocations; }
};

TEST(AudioPath, SendingAndFillingAllocateNothing) {
  test::DeviceOnDriver output("dummy");
  ASSERT_TRUE(output.Open());
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  VirtualClock clock;
  SynthDevice device(clock);
  ASSERT_TRUE(device.CreateOffline(24, 6, tones.c_str()));
  SynthStream stream(device);
  ASSERT_TRUE(stream.Init(100));
  std::vector<int16_t> half(stream.HalfSize() / 2);
  stream.Fill(half.data(), stream.HalfSize());  // anything done once, before counting

  Counting counting;
  uint32_t now = 10000;
  for (int block = 0; block < 20; ++block) {
    // Every kind of message and both system commands, due within the block.
    for (uint8_t key = 40; key < 80; key += 3) device.SendShortMessage(now - 120, 0x640090u | uint32_t{key} << 8);
    device.SendShortMessage(now - 110, 0x4A0BB0);  // expression
    device.SendShortMessage(now - 100, 0x2000E0);  // bend
    device.SendShortMessage(now - 90, 0x05C0);     // program
    device.SendShortMessage(now - 80, 0x40D0);     // channel pressure
    device.SendShortMessage(now - 70, 0x40483CA0);  // key pressure
    for (uint8_t key = 40; key < 80; key += 3) device.SendShortMessage(now - 60, 0x400080u | uint32_t{key} << 8);
    device.SendSystemCommand(now - 55, {kSetDrumChannel, 2, 1, 0});
    if (block % 5 == 4) device.SendSystemCommand(now - 55, {kResetAll, 0, 0, 0});
    clock.Set(now);
    ASSERT_TRUE(stream.Fill(half.data(), stream.HalfSize()));
    now += 100;
  }
  for (int i = 0; i < 1200; ++i) device.SendShortMessage(now, 0x643C90);  // past the pool: dropped
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST(AudioPath, OfflineFramesAllocateNothing) {
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  SynthDevice device;
  ASSERT_TRUE(device.CreateOffline(24, 6, tones.c_str()));
  int16_t frame[2];
  device.RenderOfflineFrame(0, frame);
  Counting counting;
  for (uint32_t t = 0; t < 2000; ++t) {
    if (t % 50 == 0) device.SendShortMessage(t, 0x640090u | (40 + t / 50) << 8);
    if (t % 50 == 25) device.SendShortMessage(t, 0x400080u | (40 + t / 50) << 8);
    for (int i = 0; i < 44; ++i) device.RenderOfflineFrame(t, frame);
  }
  EXPECT_FALSE(device.Idle());
  EXPECT_EQ(counting.Allocations(), 0);
}

}  // namespace
}  // namespace qumbra
