/*
 * Exercises creating, clearing, filling, clipping, copying and loading 16-bit surfaces, for
 * Surface16 and for DibSurface16, whose pitch is rounded up to even. The tests use PixelAt for
 * visible pixels, and Pixels with Pitch where the padding between rows matters. A successful
 * create or load sets the clip to the whole surface. A create with a bad size leaves the surface
 * empty, while a failed load, or a copy from an empty surface, leaves it as it was.
 */
#include "gfx/surface16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "gfx/dib_surface16.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

TEST(Surface16, CreateGivesZeroedPixelsAndTheWholeClip) {
  Surface16 s;
  ASSERT_TRUE(s.Create(7, 3));
  EXPECT_EQ(s.Width(), 7);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_EQ(s.Pitch(), 7);
  EXPECT_EQ(s.Clip(), (Rect{0, 0, 7, 3}));
  for (int32_t i = 0; i < 21; ++i) EXPECT_EQ(s.Pixels()[i], 0);
}

TEST(Surface16, CreateRejectsSizesBelowOneAndTooLarge) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  // 65536 * 65536 is 2 to the 32nd and wraps to 0 in 32 bits, so a limit tested on a 32-bit
  // product would let that size through.
  const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {big, big}, {65536, 65536}};
  for (const auto& size : sizes) {
    Surface16 s;
    // Starting from a valid surface shows that a refused size also drops the pixels that were
    // there before.
    ASSERT_TRUE(s.Create(4, 4));
    EXPECT_FALSE(s.Create(size[0], size[1])) << size[0] << " x " << size[1];
    EXPECT_FALSE(s.HasPixels());
    EXPECT_EQ(s.Width(), 0);
    EXPECT_TRUE(s.Clip().IsEmpty());
    s.Clear(0x1234);  // harmless on an empty surface
    s.FillRect(Rect{0, 0, 4, 4}, 1);
  }
}

TEST(DibSurface16, PitchIsTheWidthRoundedUpToEven) {
  const int32_t cases[][2] = {{1, 2}, {2, 2}, {239, 240}, {240, 240}, {641, 642}};
  for (const auto& c : cases) {
    DibSurface16 s;
    ASSERT_TRUE(s.Create(c[0], 3));
    EXPECT_EQ(s.Pitch(), c[1]) << c[0];
    EXPECT_EQ(s.PitchBytes(), 2 * c[1]);
    EXPECT_EQ(s.Clip(), (Rect{0, 0, c[0], 3}));
  }
  DibSurface16 s;
  EXPECT_FALSE(s.Create(0, 3));
  // This width is odd, and rounding it up to even would already exceed int32_t.
  EXPECT_FALSE(s.Create(std::numeric_limits<int32_t>::max(), 1));
}

TEST(Surface16, ClearAndReplaceColourCoverPaddingToo) {
  DibSurface16 s;
  ASSERT_TRUE(s.Create(3, 2));  // pitch 4
  s.Clear(0x0123);
  // Two rows of pitch 4 make eight pixels, of which indices 3 and 7 are padding.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(s.Pixels()[i], 0x0123);
  s.Pixels()[2] = 0x7FFF;
  s.ReplaceColour(0x0123, 0x4444);
  const Pixel16 expected[] = {0x4444, 0x4444, 0x7FFF, 0x4444, 0x4444, 0x4444, 0x4444, 0x4444};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(s.Pixels()[i], expected[i]) << i;
}

struct FillCase {
  const char* name;
  Rect clip;
  Rect rect;
  Rect filled;  // what must change; empty for nothing
};

TEST(Surface16, FillRectFillsTheRectWithinTheClip) {
  // The clip and rect columns are half-open, so equal edges mean an empty area. In the extreme
  // row, right minus left is 4294967295, too large for int32_t, so a width can be taken only after
  // the edges have been cut to the clip.
  const FillCase cases[] = {
      {"inside", {0, 0, 10, 8}, {2, 3, 5, 7}, {2, 3, 5, 7}},
      {"right and bottom exclusive", {0, 0, 10, 8}, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"over every edge", {0, 0, 10, 8}, {-5, -5, 50, 50}, {0, 0, 10, 8}},
      {"narrowed clip", {3, 2, 6, 5}, {0, 0, 10, 8}, {3, 2, 6, 5}},
      {"right <= left", {0, 0, 10, 8}, {5, 1, 5, 6}, {}},
      {"right < left", {0, 0, 10, 8}, {6, 1, 2, 6}, {}},
      {"bottom <= top", {0, 0, 10, 8}, {1, 4, 6, 4}, {}},
      {"wholly outside the surface", {0, 0, 10, 8}, {10, 0, 20, 8}, {}},
      {"outside the clip, inside the surface", {0, 0, 4, 8}, {5, 0, 9, 8}, {}},
      {"extreme values", {0, 0, 10, 8},
       {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
        std::numeric_limits<int32_t>::max()},
       {0, 0, 10, 8}},
  };
  for (const FillCase& c : cases) {
    DibSurface16 s;  // padding column must stay untouched
    ASSERT_TRUE(s.Create(10, 8));
    s.Clear(0x0001);
    s.SetClip(c.clip);
    s.FillRect(c.rect, 0x7C00);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < s.Pitch(); ++x) {
        const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
        EXPECT_EQ(s.Pixels()[y * s.Pitch() + x], in ? 0x7C00 : 0x0001) << c.name << " at " << x << ", " << y;
      }
  }
}

TEST(Surface16, SetClipStaysInsideTheSurface) {
  Surface16 s;
  ASSERT_TRUE(s.Create(10, 8));
  s.SetClip(Rect{-4, 2, 30, 6});
  EXPECT_EQ(s.Clip(), (Rect{0, 2, 10, 6}));
  s.SetClip(Rect{20, 20, 30, 30});
  EXPECT_TRUE(s.Clip().IsEmpty());
  // A new clip replaces the old one instead of narrowing it further; otherwise the empty clip set
  // just before could not grow back.
  s.SetClip(s.Bounds());
  EXPECT_EQ(s.Clip(), (Rect{0, 0, 10, 8}));
}

TEST(Surface16, CopyPixelsToCopiesExactlyTheCommonTopLeftArea) {
  // Source width and height, then target width and height. The first row shares 6 x 3 pixels, the
  // second 6 x 3 with the larger side swapped.
  const int32_t sizes[][4] = {{6, 4, 9, 3}, {9, 3, 6, 4}, {5, 5, 5, 5}, {1, 7, 4, 2}};
  for (const auto& size : sizes) {
    Surface16 from;
    DibSurface16 to;  // a different pitch on one side
    ASSERT_TRUE(from.Create(size[0], size[1]));
    ASSERT_TRUE(to.Create(size[2], size[3]));
    test::PaintDistinct(from);
    to.Clear(0x0007);
    to.SetClip(Rect{0, 0, 1, 1});  // not consulted
    from.CopyPixelsTo(to);
    // Runs over the pitch, so target padding is checked too: a width of 5 has pitch 6, and column
    // 5 must keep 0x0007. y stays below the target's height, so common needs no test for size[3].
    for (int32_t y = 0; y < to.Height(); ++y)
      for (int32_t x = 0; x < to.Pitch(); ++x) {
        const bool common = x < size[0] && x < size[2] && y < size[1];
        EXPECT_EQ(to.Pixels()[y * to.Pitch() + x], common ? from.PixelAt(x, y) : 0x0007)
            << size[0] << "x" << size[1] << " to " << size[2] << "x" << size[3] << " at " << x << ", " << y;
      }
  }
}

TEST(Surface16, CreateCopyMatchesSizeAndPixels) {
  DibSurface16 from;
  ASSERT_TRUE(from.Create(5, 3));
  test::PaintDistinct(from);
  Surface16 copy;
  // A larger surface to begin with, so size, pitch and clip must all be replaced by the copy.
  ASSERT_TRUE(copy.Create(50, 50));
  ASSERT_TRUE(copy.CreateCopy(from));
  EXPECT_EQ(copy.Width(), 5);
  EXPECT_EQ(copy.Height(), 3);
  EXPECT_EQ(copy.Pitch(), 5);
  EXPECT_EQ(copy.Clip(), (Rect{0, 0, 5, 3}));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(copy.PixelAt(x, y), from.PixelAt(x, y));

  Surface16 empty;
  EXPECT_FALSE(copy.CreateCopy(empty));
  EXPECT_EQ(copy.Width(), 5);  // nothing to copy: left as it was
  // Source and target are the same object here, so the pixels must not be released or zeroed
  // before they have been read.
  EXPECT_TRUE(copy.CreateCopy(copy));
  EXPECT_EQ(copy.PixelAt(4, 2), from.PixelAt(4, 2));
}

TEST(Surface16, PixelAtOutsideIsTransparent) {
  Surface16 s;
  EXPECT_EQ(s.PixelAt(0, 0), 0);
  ASSERT_TRUE(s.Create(2, 2));
  s.Clear(0x1111);
  EXPECT_EQ(s.PixelAt(1, 1), 0x1111);
  // x = 2 is the first column past the edge; the result is 0 although the surface was cleared to
  // 0x1111.
  EXPECT_EQ(s.PixelAt(2, 0), 0);
  EXPECT_EQ(s.PixelAt(0, -1), 0);
}

// A 3 x 2 picture: the file's colours, truncated to five bits a channel.
std::string SmallPicture(bool topDown) {
  return test::Bmp24(3, 2, {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x08F0C7}, topDown);
}
// Each 8-bit channel loses its low three bits: in 0x08F0C7, 8 becomes 1, 240 becomes 30 and 199
// becomes 24.
const Pixel16 kSmallPicture[] = {0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F, Rgb555(1, 30, 24)};

TEST(Surface16, LoadReadsTheFileTopRowFirst) {
  for (bool topDown : {false, true}) {
    test::TempFile file(SmallPicture(topDown), "picture.bmp");
    Surface16 memory;
    DibSurface16 dib;
    // Both surfaces are loaded through the base pointer, yet the pitches checked at the end must
    // still be 3 and 4, so loading has to respect the derived class's row layout.
    for (Surface16* s : {&memory, static_cast<Surface16*>(&dib)}) {
      // An empty clip beforehand shows that Load resets it to the whole picture.
      s->SetClip(Rect{});
      ASSERT_TRUE(s->Load(file.c_str()));
      EXPECT_EQ(s->Width(), 3);
      EXPECT_EQ(s->Height(), 2);
      EXPECT_EQ(s->Clip(), (Rect{0, 0, 3, 2}));
      for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(s->PixelAt(i % 3, i / 3), kSmallPicture[i]) << i << " " << topDown;
    }
    EXPECT_EQ(memory.Pitch(), 3);
    EXPECT_EQ(dib.Pitch(), 4);
  }
}

TEST(Surface16, FailedLoadLeavesTheSurfaceAsItWas) {
  // The first 40 bytes end inside the 54 bytes of headers, so the file opens but can't be read as
  // a picture.
  test::TempFile broken(SmallPicture(false).substr(0, 40), "broken.bmp");
  Surface16 s;
  ASSERT_TRUE(s.Create(4, 4));
  s.Clear(0x2222);
  // Differs from the whole-surface clip, so a load that reset the clip before failing would be
  // noticed.
  s.SetClip(Rect{1, 1, 3, 3});
  EXPECT_FALSE(s.Load(broken.c_str()));
  EXPECT_FALSE(s.Load((broken.Path() + ".missing").c_str()));
  EXPECT_FALSE(s.Load(nullptr));
  EXPECT_EQ(s.Width(), 4);
  EXPECT_EQ(s.Clip(), (Rect{1, 1, 3, 3}));
  EXPECT_EQ(s.PixelAt(3, 3), 0x2222);
}

}  // namespace
}  // namespace qumbra
