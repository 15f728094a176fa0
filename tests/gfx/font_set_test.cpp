/*
 * Builds the six bitmap fonts from two committed data files and checks their ink, their cell
 * layout, the text they draw and the errors they report. The fixture makes a new set for every
 * test that uses it, and those tests read the font surfaces directly or draw text into scratch
 * surfaces and compare pixels. Make returns null on success and otherwise a message naming the
 * font whose step failed, which the last test provokes with a missing and a malformed file.
 */
#include "gfx/font_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/surface16.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

std::string DataFile(const char* name) { return (test::SourceDir() / "data" / name).string(); }

// Reads through PixelAt within Width and Height, so padding at the end of a row can't add a
// colour. A font surface with a single ink gives two values, 0x0000 and that ink.
std::set<Pixel16> Colours(const Surface16& s) {
  std::set<Pixel16> colours;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) colours.insert(s.PixelAt(x, y));
  return colours;
}

class FontSetTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests never look at a set that
  // was not fully made.
  void SetUp() override { ASSERT_EQ(fonts_.Make(DataFile("fnm.dat").c_str(), DataFile("fsm.dat").c_str()), nullptr); }
  FontSet fonts_;
};

TEST_F(FontSetTest, EachFontHasItsInkAndItsLayout) {
  const struct {
    const char* name;
    const BitmapFont& font;
    Pixel16 ink;
    int32_t cellWidth, cellHeight, first, last;
  } cases[] = {
      {"txnm", fonts_.txnm, 0x739C, 6, 8, 33, 126},   {"txnmdk", fonts_.txnmdk, 0x5294, 6, 8, 33, 126},
      {"txnmlt", fonts_.txnmlt, 0x7FFF, 6, 8, 33, 126}, {"txnmbr", fonts_.txnmbr, 0x43F0, 6, 8, 33, 126},
      {"txnmbl", fonts_.txnmbl, 0x0422, 6, 8, 33, 126}, {"txsm", fonts_.txsm, 0x739C, 4, 6, 43, 57},
  };
  for (const auto& c : cases) {
    // Every copy was taken while the ink was still white, so each holds its
    // own ink and nothing else.
    EXPECT_EQ(Colours(c.font), (std::set<Pixel16>{0x0000, c.ink})) << c.name;
    EXPECT_EQ(c.font.CellWidth(), c.cellWidth) << c.name;
    EXPECT_EQ(c.font.CellHeight(), c.cellHeight) << c.name;
    EXPECT_EQ(c.font.CellsPerRow(), 10) << c.name;
    EXPECT_EQ(c.font.FirstChar(), c.first) << c.name;
    EXPECT_EQ(c.font.LastChar(), c.last) << c.name;
  }
  // The sizes follow from the layout: ten cells of 6 make 60, and the 94 characters 33 to 126 take
  // ten rows of 8, so 80. The small font's 15 characters 43 to 57 take two rows of 6, so 12.
  EXPECT_EQ(fonts_.txnm.Width(), 60);
  EXPECT_EQ(fonts_.txnm.Height(), 80);
  EXPECT_EQ(fonts_.txsm.Width(), 40);
  EXPECT_EQ(fonts_.txsm.Height(), 12);
}

TEST_F(FontSetTest, TheFiveLargeFontsDrawTheSameShapeInTheirOwnInk) {
  const struct {
    const BitmapFont& font;
    Pixel16 ink;
  } large[] = {{fonts_.txnm, kInkTxnm},
               {fonts_.txnmdk, kInkTxnmdk},
               {fonts_.txnmlt, kInkTxnmlt},
               {fonts_.txnmbr, kInkTxnmbr},
               {fonts_.txnmbl, kInkTxnmbl}};
  // Neither 0x0000 nor one of the inks, so a glyph's background painted over the paper would show
  // up as a difference.
  const Pixel16 paper = 0x2108;
  Surface16 reference;
  ASSERT_TRUE(reference.Create(70, 10));
  reference.Clear(paper);
  // Fourteen cells of 6 from x = 3 would end at 87, past the width of 70, so the text is also cut
  // at the right edge.
  fonts_.txnmlt.DrawText(reference, 3, 1, "Qumbra 0.70 ~g");
  int inked = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 70; ++x) inked += reference.PixelAt(x, y) == 0x7FFF;
  // Without a minimum of ink, fonts that drew nothing would agree with one another and pass.
  EXPECT_GT(inked, 60);
  for (const auto& [font, ink] : large) {
    Surface16 target;
    ASSERT_TRUE(target.Create(70, 10));
    target.Clear(paper);
    font.DrawText(target, 3, 1, "Qumbra 0.70 ~g");
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 70; ++x)
        ASSERT_EQ(target.PixelAt(x, y), reference.PixelAt(x, y) == 0x7FFF ? ink : paper)
            << ink << " at " << x << ", " << y;
  }
}

// The same text drawn whole and piece by piece at the expected places.
TEST_F(FontSetTest, TextAdvancesOneCellPerByte) {
  // Piece i belongs at 10 plus i cell widths: B is byte 2 of "A B", so 10 + 2 * 6 = 22. The colon
  // (58) and 0xF0 lie outside their fonts' ranges; they draw nothing but still advance, which is
  // why they have no piece.
  const struct {
    const BitmapFont& font;
    const char* text;
    std::vector<std::pair<int32_t, const char*>> pieces;
  } cases[] = {
      {fonts_.txnm, "A B", {{10, "A"}, {22, "B"}}},
      {fonts_.txsm, "12:34", {{10, "1"}, {14, "2"}, {22, "3"}, {26, "4"}}},
      {fonts_.txnmbr, "x\xF0y", {{10, "x"}, {22, "y"}}},
  };
  for (const auto& c : cases) {
    Surface16 whole;
    Surface16 pieces;
    ASSERT_TRUE(whole.Create(40, 10));
    ASSERT_TRUE(pieces.Create(40, 10));
    c.font.DrawText(whole, 10, 1, c.text);
    for (const auto& [x, piece] : c.pieces) c.font.DrawText(pieces, x, 1, piece);
    int inked = 0;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        ASSERT_EQ(whole.PixelAt(x, y), pieces.PixelAt(x, y)) << c.text << " at " << x << ", " << y;
        inked += whole.PixelAt(x, y) != 0;
      }
    EXPECT_GT(inked, 6) << c.text;
  }
}

TEST(FontSet, EachFailingStepNamesItsFont) {
  test::TempFile broken("BM\x10\0\0\0", "broken.dat");
  const std::string fnm = DataFile("fnm.dat");
  const std::string fsm = DataFile("fsm.dat");
  const std::string missing = broken.Path() + ".missing";
  // One path is spoiled at a time, so the message has to point to the font made from that file.
  const struct {
    std::string fnm, fsm;
    const char* message;
  } cases[] = {
      {missing, fsm, "txnm create error"},
      {broken.Path(), fsm, "txnm create error"},
      {fnm, missing, "txsm create error"},
      {fnm, broken.Path(), "txsm create error"},
  };
  for (const auto& c : cases) {
    FontSet fonts;
    const char* message = fonts.Make(c.fnm.c_str(), c.fsm.c_str());
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, c.message);
  }
}

}  // namespace
}  // namespace qumbra
