/*
 * Checks how BitmapFont loads an image, maps character codes to cells and draws text. The fixture
 * loads a 60 by 80 image as 6 by 8 cells and draws on an 80 by 20 surface cleared to a paper
 * colour. A test names the codes it expects and their x positions, and ExpectCells works out every
 * target pixel from the font's own layout and pixels. Drawing on a used surface needs a Clear
 * first, because leftover glyphs would count as errors.
 */
#include "gfx/bitmap_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gfx/rgb555.h"
#include "gfx/surface16.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

// A font image in which every pixel has its own colour, except a scatter of
// transparent ones, so a drawn pixel shows exactly which cell pixel it came
// from.
std::string DistinctFontImage(int32_t width, int32_t height) {
  std::vector<uint32_t> rgb;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t v = (x + 2 * y) % 5 == 0 ? 0 : 1 + y * width + x;  // RGB555 value
      // Puts each 5-bit channel in the top bits of an 8-bit one, so that truncation on loading
      // gives v back. For v = 33, green and blue are both 1, which becomes 0x000808 and loads as
      // 33 again.
      rgb.push_back(static_cast<uint32_t>((((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3)));
    }
  return test::Bmp24(width, height, rgb);
}

// gtest builds a new fixture for each test, so changes to the font's range, the layout or the clip
// do not carry over.
class BitmapFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_.Load(image_.c_str(), 6, 8));
    ASSERT_TRUE(target_.Create(80, 20));
    target_.Clear(kPaper);
  }

  // Each (x, code) pair is a cell that must be drawn with its top-left at
  // (x, y); every other pixel must be paper.
  void ExpectCells(const BitmapFont& font, int32_t y, const std::vector<std::pair<int32_t, int>>& cells,
                   const std::string& what) {
    for (int32_t ty = 0; ty < target_.Height(); ++ty)
      for (int32_t tx = 0; tx < target_.Width(); ++tx) {
        // A pixel stays paper unless a listed cell covers it with a visible glyph pixel inside the
        // clip. Where cells overlap, the later one in the list wins.
        Pixel16 want = kPaper;
        for (const auto& [cx, code] : cells) {
          if (tx < cx || tx >= cx + font.CellWidth() || ty < y || ty >= y + font.CellHeight()) continue;
          // Cells run left to right, then down. With the defaults '+' is 43 - 33 = 10, so it sits
          // in column 0 of row 1.
          const int32_t i = code - font.FirstChar();
          const Pixel16 glyph = font.PixelAt(i % font.CellsPerRow() * font.CellWidth() + (tx - cx),
                                             i / font.CellsPerRow() * font.CellHeight() + (ty - y));
          if (glyph != kTransparent && target_.Clip().left <= tx && tx < target_.Clip().right &&
              target_.Clip().top <= ty && ty < target_.Clip().bottom)
            want = glyph;
        }
        // The assertion leaves only this helper at the first wrong pixel; the calling test goes
        // on.
        ASSERT_EQ(target_.PixelAt(tx, ty), want) << what << " at " << tx << ", " << ty;
      }
  }

  // No visible pixel of the fixture's font has this colour. 0x0C0C is 3084, which would belong to
  // x = 23, y = 51, and that pixel is transparent because 23 + 2 * 51 divides by 5.
  static constexpr Pixel16 kPaper = 0x0C0C;
  test::TempFile image_{DistinctFontImage(60, 80), "font.bmp"};
  BitmapFont font_;
  Surface16 target_;
};

// Codes 33 to 126 are 94 glyphs, which at 10 per row fill 9 rows and 4 cells of the tenth.
TEST_F(BitmapFontTest, LoadSetsTheCellAndKeepsTheDefaults) {
  EXPECT_EQ(font_.Width(), 60);
  EXPECT_EQ(font_.Height(), 80);
  EXPECT_EQ(font_.CellWidth(), 6);
  EXPECT_EQ(font_.CellHeight(), 8);
  EXPECT_EQ(font_.CellsPerRow(), 10);
  EXPECT_EQ(font_.FirstChar(), 33);
  EXPECT_EQ(font_.LastChar(), 126);
  BitmapFont fresh;
  EXPECT_EQ(fresh.CellWidth(), 8);
  EXPECT_EQ(fresh.CellHeight(), 8);
}

// The space has code 32, just below the range: it draws nothing but still moves on by 6, so B
// lands at 10 + 2 * 6 = 22.
TEST_F(BitmapFontTest, SpaceAdvancesACellBetweenTwoGlyphs) {
  font_.DrawText(target_, 10, 3, "A B");
  ExpectCells(font_, 3, {{10, 'A'}, {22, 'B'}}, "A B");
}

TEST_F(BitmapFontTest, EveryCharacterUsesItsOwnCell) {
  // First, last, a row start and a row end of the grid.
  font_.DrawText(target_, 0, 0, "!~+,5");
  ExpectCells(font_, 0, {{0, '!'}, {6, '~'}, {12, '+'}, {18, ','}, {24, '5'}}, "grid");
}

TEST_F(BitmapFontTest, CodesWithoutAGlyphOnlyAdvance) {
  // Some literals are split because a hex escape takes in every hex digit after it: without the
  // split, B, C or D would become part of the code. Three codes without a glyph move C to 4 + 3 *
  // 6 = 22.
  const struct {
    const char* text;
    std::vector<std::pair<int32_t, int>> cells;
  } cases[] = {
      {"", {}},
      {" ", {}},
      {"A\nB", {{4, 'A'}, {16, 'B'}}},
      {"A\xE9" "B", {{4, 'A'}, {16, 'B'}}},  // above 127: a negative code
      {"\x7F\x80\xFF" "C", {{22, 'C'}}},
      {"\x1F" "D", {{10, 'D'}}},
  };
  for (const auto& c : cases) {
    target_.Clear(kPaper);
    font_.DrawText(target_, 4, 2, c.text);
    ExpectCells(font_, 2, c.cells, c.text);
  }
  target_.Clear(kPaper);
  font_.DrawText(target_, 4, 2, nullptr);
  ExpectCells(font_, 2, {}, "null text");
}

TEST_F(BitmapFontTest, GlyphsAreClippedToTheTarget) {
  // X covers columns 5 to 10 and keeps only 9 and 10; of the rows 2 to 9, those from 4 to 8
  // remain.
  target_.SetClip(Rect{9, 4, 30, 9});
  font_.DrawText(target_, 5, 2, "XYZW");
  ExpectCells(font_, 2, {{5, 'X'}, {11, 'Y'}, {17, 'Z'}, {23, 'W'}}, "clipped");
  target_.SetClip(target_.Bounds());
  target_.Clear(kPaper);
  // The text starts 9 pixels left of the surface: 'a' is wholly outside, 'b' keeps its right half,
  // and 'o' at 75 loses its last column. Only 5 of the 8 rows fit below y = 15.
  font_.DrawText(target_, -9, 15, "abcdefghijklmnopq");
  std::vector<std::pair<int32_t, int>> cells;
  for (int i = 0; i < 17; ++i) cells.push_back({-9 + 6 * i, 'a' + i});
  ExpectCells(font_, 15, cells, "off both ends");
}

TEST_F(BitmapFontTest, SmallFontSkipsCodesAboveItsRange) {
  test::TempFile small(DistinctFontImage(40, 12), "small.bmp");
  BitmapFont txsm;
  ASSERT_TRUE(txsm.Load(small.c_str(), 4, 6));
  // The first code of the range becomes cell 0, so '1' is cell 49 - 43 = 6. The colon, 58, is one
  // past '9' and leaves a gap at 18.
  txsm.SetCharRange('+', '9');
  txsm.DrawText(target_, 10, 1, "12:34");
  ExpectCells(txsm, 1, {{10, '1'}, {14, '2'}, {22, '3'}, {26, '4'}}, "12:34");
  target_.Clear(kPaper);
  txsm.DrawText(target_, 0, 1, "*+9:");  // just below, first, last, just above
  ExpectCells(txsm, 1, {{4, '+'}, {8, '9'}}, "range ends");
}

TEST_F(BitmapFontTest, NegativeCodesDrawWhenTheRangeHoldsThem) {
  // Code -128 is cell 0. Code -1 is cell 127 in row 12, which starts at y = 96, below the 80-pixel
  // image, so it adds no ink.
  font_.SetCharRange(-128, 0);
  font_.DrawText(target_, 0, 0, "\x80\xFF");
  ExpectCells(font_, 0, {{0, -128}, {6, -1}}, "signed");
  // The limits are clamped to what a signed 8-bit character can hold.
  font_.SetCharRange(-1000, 1000);
  EXPECT_EQ(font_.FirstChar(), -128);
  EXPECT_EQ(font_.LastChar(), 127);
}

TEST_F(BitmapFontTest, CellsPastTheImageDrawNothing) {
  test::TempFile tiny(DistinctFontImage(15, 8), "tiny.bmp");
  BitmapFont font;
  ASSERT_TRUE(font.Load(tiny.c_str(), 6, 8));
  font.DrawText(target_, 0, 0, "!\"#+");  // cells 0 and 1 whole, 2 in part, 10 below the image
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      // The first three cells are drawn at their own place in the image, so target and image
      // coordinates agree. Cell 2 starts at 12 and has only 3 of its 6 columns; the fourth
      // character must leave columns 18 to 23 as paper.
      const Pixel16 glyph = x < 15 ? font.PixelAt(x, y) : Pixel16{0};
      ASSERT_EQ(target_.PixelAt(x, y), glyph != 0 ? glyph : kPaper) << x << ", " << y;
    }
  font.SetCellsPerRow(0);  // ignored: would divide by zero
  EXPECT_EQ(font.CellsPerRow(), 10);
}

TEST_F(BitmapFontTest, FailedLoadChangesNothing) {
  test::TempFile broken("BM not a bitmap", "broken.bmp");
  // A value other than the default 10 shows whether a failed load resets the layout.
  font_.SetCellsPerRow(7);
  EXPECT_FALSE(font_.Load(broken.c_str(), 4, 6));
  EXPECT_FALSE(font_.Load(image_.c_str(), 0, 6));
  EXPECT_FALSE(font_.Load(image_.c_str(), 6, -8));
  EXPECT_EQ(font_.CellWidth(), 6);
  EXPECT_EQ(font_.CellHeight(), 8);
  EXPECT_EQ(font_.CellsPerRow(), 7);
  EXPECT_EQ(font_.Width(), 60);
  // Pixel (1, 0) was given the value 2, so a nonzero result shows that the old pixels are still
  // there.
  EXPECT_NE(font_.PixelAt(1, 0), 0);
}

TEST_F(BitmapFontTest, CopyTakesPixelsAndCellButNotTheLayout) {
  // Layout and range are moved off their defaults first, so the copy's 10, 33 and 126 cannot have
  // come from the source.
  font_.SetCellsPerRow(5);
  font_.SetCharRange(40, 50);
  BitmapFont copy;
  ASSERT_TRUE(copy.CreateCopy(font_));
  EXPECT_EQ(copy.Width(), 60);
  EXPECT_EQ(copy.Height(), 80);
  EXPECT_EQ(copy.CellWidth(), 6);
  EXPECT_EQ(copy.CellHeight(), 8);
  EXPECT_EQ(copy.CellsPerRow(), 10);
  EXPECT_EQ(copy.FirstChar(), 33);
  EXPECT_EQ(copy.LastChar(), 126);
  for (int32_t y = 0; y < 80; y += 7)
    for (int32_t x = 0; x < 60; x += 3) ASSERT_EQ(copy.PixelAt(x, y), font_.PixelAt(x, y));
  BitmapFont empty;
  EXPECT_FALSE(copy.CreateCopy(empty));
}

}  // namespace
}  // namespace qumbra
