/*
 * Checks LoadBitmapFile by writing BMP bytes to temporary files and loading them back. The cases
 * cover the conversion of 24-bit colours to RGB555 in both row orders, damaged files, a missing or
 * null path, and two font images from the data directory. The made-up files start from the 4 by 3
 * picture that Picture() builds, and most damaged ones cut or patch a copy of its bytes. A failed
 * load has to leave the image empty, whatever it held before.
 */
#include "platform/bitmap_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gfx/rgb555.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

// Colours are 0xRRGGBB, top row first. 0x07FFF8 tells truncation from rounding: red 0x07 >> 3 is
// 0, while rounding would give 1.
const std::vector<uint32_t> kColours = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,  //
                                        0x0000FF, 0x080808, 0x07FFF8, 0x808080,  //
                                        0x123456, 0xFEDCBA, 0x000008, 0x100000};

std::string Picture(bool topDown = false) { return test::Bmp24(4, 3, kColours, topDown); }

TEST(BitmapFile, Converts24BitRowsTopFirstTruncatingChannels) {
  // Each channel loses its low three bits. For 0x123456, 0x12 >> 3 = 2, 0x34 >> 3 = 6 and 0x56 >>
  // 3 = 10.
  const uint16_t expected[] = {0x7FFF, 0x0000, 0x7C00, 0x03E0,           //
                               0x001F, 0x0421, Rgb555(0, 31, 31), 0x4210,  //
                               Rgb555(2, 6, 10), Rgb555(31, 27, 23), 0x0001, Rgb555(2, 0, 0)};
  for (bool topDown : {false, true}) {
    test::TempFile file(Picture(topDown), "picture.bmp");
    BitmapImage image;
    ASSERT_TRUE(LoadBitmapFile(file.c_str(), image)) << topDown;
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    ASSERT_EQ(image.pixels.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(image.pixels[i], expected[i]) << i << " top-down " << topDown;
  }
}

// Overwrites four bytes of a copy, low byte first as BMP header fields are stored. The string must
// reach at least to at + 4, since the indexing is unchecked.
std::string WithLe32(std::string bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(BitmapFile, DamagedFilesFailCleanly) {
  const std::string good = Picture();
  std::string wrongMagic = good;
  wrongMagic[0] = 'P';
  // The patched offsets are BMP header fields: 10 is the start of the pixels, 18 the width, 22 the
  // height and 28 the bit depth. The two headers take 54 bytes together.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic only", "BM"},
      {"wrong magic", wrongMagic},
      {"cut inside the file header", good.substr(0, 10)},
      {"cut inside the info header", good.substr(0, 30)},
      {"headers without pixels", good.substr(0, 54)},
      {"pixels cut short", good.substr(0, good.size() - 7)},
      {"zero width", WithLe32(good, 18, 0)},
      {"zero height", WithLe32(good, 22, 0)},
      {"absurd width", WithLe32(good, 18, 1u << 30)},
      {"absurd height, top-down", WithLe32(good, 22, static_cast<uint32_t>(-(1 << 30)))},
      {"most negative height", WithLe32(good, 22, 0x80000000u)},
      {"just over the side limit", WithLe32(good, 18, kMaxBitmapSide + 1)},
      {"pixel offset past the end", WithLe32(good, 10, 100000)},
      {"bit depth 0", good.substr(0, 28) + std::string(2, '\0') + good.substr(30)},
      {"text", "This is not an image at all, just a line of words that goes on."},
  };
  for (const auto& c : cases) {
    test::TempFile file(c.bytes, "damaged.bmp");
    // Starts as a filled 3 by 3 image, so a loader that fails without clearing its output is
    // caught.
    BitmapImage image{3, 3, std::vector<uint16_t>(9, 1)};
    EXPECT_FALSE(LoadBitmapFile(file.c_str(), image)) << c.name;
    EXPECT_EQ(image.width, 0) << c.name;
    EXPECT_EQ(image.height, 0) << c.name;
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

TEST(BitmapFile, MissingFileOrNoNameFails) {
  test::TempFile file(Picture(), "picture.bmp");
  BitmapImage image;
  EXPECT_FALSE(LoadBitmapFile((file.Path() + ".missing").c_str(), image));
  EXPECT_FALSE(LoadBitmapFile(nullptr, image));
  EXPECT_TRUE(LoadBitmapFile(file.c_str(), image));  // and the good one still loads
}

TEST(BitmapFile, CommittedFontImagesAreWhiteOnBlackAtTheirSizes) {
  const struct {
    const char* name;
    int32_t width, height;
  } fonts[] = {{"fnm.dat", 60, 80}, {"fsm.dat", 40, 12}};
  for (const auto& f : fonts) {
    BitmapImage image;
    ASSERT_TRUE(LoadBitmapFile((test::SourceDir() / "data" / f.name).c_str(), image)) << f.name;
    EXPECT_EQ(image.width, f.width) << f.name;
    EXPECT_EQ(image.height, f.height) << f.name;
    // Comparing the set of values proves that both colours occur and that no third one does.
    const std::set<uint16_t> values(image.pixels.begin(), image.pixels.end());
    EXPECT_EQ(values, (std::set<uint16_t>{0x0000, 0x7FFF})) << f.name;
  }
}

}  // namespace
}  // namespace qumbra
