// The real text painter: the Japanese Gothic found through fontconfig, its
// ink in the painter's colour, Shift-JIS texts decoded, clipping kept.
#include "platform/ttf_text_painter.h"

#include <gtest/gtest.h>

#include "gfx/rgb555.h"
#include "gfx/surface16.h"

namespace qumbra {
namespace {

// Text is drawn on a small surface of one known dark colour, and any pixel that differs from it
// counts as ink. Tests either measure that ink through InkOf or compare two surfaces pixel by
// pixel. Since two blank surfaces are also equal, the comparisons are backed by a check that ink
// was drawn. The fixture gives each test a newly opened painter and a cleared 200 x 40 surface.
constexpr Pixel16 kBackground = 0x0842;
// Eight-bit channels lose their low three bits: 0xE0 becomes 28 of 31.
constexpr Pixel16 kInk = Rgb555(0xE0 >> 3, 0xE0 >> 3, 0xE0 >> 3);

struct Inked {
  int32_t pixels = 0;
  int32_t strong = 0;  // at least three quarters of the ink: smoothed edges are between
  // Starts inside out so that the first inked pixel sets all four sides. Without ink it stays so
  // and would pass the bounds checks, so check the pixel count as well.
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

Inked InkOf(const Surface16& s) {
  Inked ink;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      const Pixel16 p = s.PixelAt(x, y);
      if (p == kBackground) continue;
      ++ink.pixels;
      // 21 is three quarters of the ink's 28; the upper limit on red leaves out pixels brighter
      // than the ink.
      if (Red555(p) >= 21 && Green555(p) >= 21 && Blue555(p) >= 21 && Red555(p) <= Red555(kInk)) ++ink.strong;
      ink.box = Rect{std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x + 1),
                     std::max(ink.box.bottom, y + 1)};
    }
  return ink;
}

class TtfTextPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests may
    // rely on an open painter and a cleared surface.
    if (!painter_.Open()) GTEST_SKIP() << "no font found through fontconfig";
    ASSERT_TRUE(surface_.Create(200, 40));
    surface_.Clear(kBackground);
  }
  TtfTextPainter painter_;
  Surface16 surface_;
};

TEST_F(TtfTextPainterTest, FindsAJapaneseGothic) {
  EXPECT_NE(painter_.FontFile().find("ipa"), std::string::npos) << painter_.FontFile();
}

TEST_F(TtfTextPainterTest, DrawsTwelvePixelTextInTheInkColourFromItsTopLeft) {
  painter_.DrawText(surface_, 10, 5, "Grand Piano", TextPainter::kColour);
  const Inked ink = InkOf(surface_);
  EXPECT_GT(ink.strong, 20);
  EXPECT_GE(ink.box.left, 10);
  EXPECT_GE(ink.box.top, 5);
  EXPECT_LE(ink.box.bottom, 5 + TtfTextPainter::kHeight);
  EXPECT_GT(ink.box.right - ink.box.left, 40);  // eleven characters, proportional
  // Eleven characters at a full 12 pixels each would take 132.
  EXPECT_LT(ink.box.right - ink.box.left, 80);
}

TEST_F(TtfTextPainterTest, ShiftJisAndUtf8OfTheSameTextDrawTheSame) {
  Surface16 utf8;
  ASSERT_TRUE(utf8.Create(200, 40));
  utf8.Clear(kBackground);
  // The second bytes 0x73, 0x41 and 0x6d are also ASCII letters, so the text must be read in
  // pairs. The same call takes UTF-8 below, with no hint as to which encoding it gets.
  painter_.DrawText(surface_, 4, 4, "\x82\xa0\x82\xa2\x83\x73\x83\x41\x83\x6d", TextPainter::kColour);  // あいピアノ
  painter_.DrawText(utf8, 4, 4, "\xe3\x81\x82\xe3\x81\x84\xe3\x83\x94\xe3\x82\xa2\xe3\x83\x8e", TextPainter::kColour);
  EXPECT_GT(InkOf(surface_).strong, 20);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(surface_.PixelAt(x, y), utf8.PixelAt(x, y)) << x << ", " << y;
}

// Song texts often end in a carriage return or hold a tab; they are no glyph.
TEST_F(TtfTextPainterTest, ControlCharactersDrawNothing) {
  Surface16 plain;
  ASSERT_TRUE(plain.Create(200, 40));
  plain.Clear(kBackground);
  painter_.DrawText(plain, 4, 4, "Electric Bass", TextPainter::kColour);
  painter_.DrawText(surface_, 4, 4, "Electric Bass\r\n", TextPainter::kColour);
  EXPECT_GT(InkOf(plain).strong, 20);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(surface_.PixelAt(x, y), plain.PixelAt(x, y)) << x << ", " << y;
  Surface16 blank;
  ASSERT_TRUE(blank.Create(200, 40));
  blank.Clear(kBackground);
  painter_.DrawText(blank, 4, 4, "\r\t\x1b", TextPainter::kColour);
  EXPECT_EQ(InkOf(blank).pixels, 0);
}

// The painter keeps what it drew; the same text again, in another colour
// and after many others, still comes out in that colour at that place.
TEST_F(TtfTextPainterTest, ATextDrawnAgainLooksTheSameInEachColour) {
  constexpr uint32_t kRed = 0xF80000;
  Surface16 first;
  ASSERT_TRUE(first.Create(200, 40));
  first.Clear(kBackground);
  painter_.DrawText(first, 4, 4, "Grand Piano", kRed);
  // A hundred different texts give the painter reason to let go of the first one; the redraw must
  // match whether it was kept or made anew.
  for (int i = 0; i < 100; ++i) painter_.DrawText(surface_, 0, 0, "text " + std::to_string(i), TextPainter::kColour);
  // The texts at (0, 0) overlap the place compared, so they must be wiped first.
  surface_.Clear(kBackground);
  painter_.DrawText(surface_, 4, 4, "Grand Piano", kRed);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(surface_.PixelAt(x, y), first.PixelAt(x, y)) << x << ", " << y;
  surface_.Clear(kBackground);
  // Same text, new colour: a picture kept by its text alone would come out red here.
  painter_.DrawText(surface_, 4, 4, "Grand Piano", TextPainter::kColour);
  bool red = false, grey = false;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      // Red ink has no blue, so it pulls blue below the background's 2, while grey ink lifts it
      // towards 28.
      red = red || (first.PixelAt(x, y) != kBackground && Blue555(first.PixelAt(x, y)) < Blue555(kBackground));
      grey = grey || (surface_.PixelAt(x, y) != kBackground && Blue555(surface_.PixelAt(x, y)) > 20);
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(grey);
}

TEST_F(TtfTextPainterTest, StaysInsideTheClipRectangle) {
  surface_.SetClip(Rect{20, 10, 60, 20});
  // The text starts left of and above the clip, so its first part must be cut off.
  painter_.DrawText(surface_, 0, 6, "WWWWWWWWWWWWWWWW", TextPainter::kColour);
  const Inked ink = InkOf(surface_);
  EXPECT_GT(ink.pixels, 0);
  EXPECT_GE(ink.box.left, 20);
  EXPECT_GE(ink.box.top, 10);
  EXPECT_LE(ink.box.right, 60);
  EXPECT_LE(ink.box.bottom, 20);
  // With the full surface open again, the draws below meet its real edges. They check no pixels;
  // they only have to return.
  surface_.SetClip(surface_.Bounds());
  painter_.DrawText(surface_, -500, -500, "far away", TextPainter::kColour);
  painter_.DrawText(surface_, 190, 35, "edge", TextPainter::kColour);
  painter_.DrawText(surface_, 0, 0, "", TextPainter::kColour);
  // The length is given because the bytes include a zero, which would otherwise end the text
  // before the x.
  painter_.DrawText(surface_, 0, 0, std::string_view("\xff\xfe\x80\0x", 5), TextPainter::kColour);
}

}  // namespace
}  // namespace qumbra
