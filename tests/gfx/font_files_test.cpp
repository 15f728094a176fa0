// The committed font images: made by tools/fonts/make_fonts.py from the
// glyphs in its source, and laid out as the fonts read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/bitmap_file.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// exact for the comparison.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FontFiles, CommittedFilesAreTheGeneratorsOutput) {
  // The marker file only serves to find a temporary directory: the script writes its images next
  // to it.
  test::TempFile marker("", "marker");
  const std::filesystem::path out = std::filesystem::path(marker.Path()).parent_path();
  const std::filesystem::path script = test::SourceDir() / "tools" / "fonts" / "make_fonts.py";
  // The single quotes keep a path with spaces in one argument.
  const std::string command = "python3 '" + script.string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"fnm.dat", "fsm.dat"}) {
    const std::string committed = ReadBytes(test::SourceDir() / "data" / name);
    // Without this check, two unreadable files would compare as equal.
    ASSERT_FALSE(committed.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents.
    EXPECT_TRUE(committed == ReadBytes(out / name)) << name << " differs from what make_fonts.py writes";
  }
}

// The first `glyphs` cells must hold a shape; those after them must be blank.
struct Sheet {
  const char* name;
  int32_t cellWidth, cellHeight, glyphs;
};

TEST(FontFiles, EveryCellHoldsItsOwnGlyphWithAGapOnTheRight) {
  for (const Sheet& sheet : {Sheet{"fnm.dat", 6, 8, 94}, Sheet{"fsm.dat", 4, 6, 15}}) {
    BitmapImage image;
    ASSERT_TRUE(LoadBitmapFile((test::SourceDir() / "data" / sheet.name).c_str(), image)) << sheet.name;
    std::set<std::vector<uint16_t>> shapes;
    for (int32_t i = 0; i < 100; ++i) {
      const int32_t left = i % 10 * sheet.cellWidth;
      const int32_t top = i / 10 * sheet.cellHeight;
      // The loop allows for ten rows of ten cells. An image 12 pixels high with 6-pixel cells ends
      // it at cell 20, after two rows.
      if (top >= image.height) break;
      std::vector<uint16_t> cell;
      int ink = 0;
      for (int32_t y = top; y < top + sheet.cellHeight; ++y)
        for (int32_t x = left; x < left + sheet.cellWidth; ++x) {
          const uint16_t p = image.pixels[static_cast<size_t>(y * image.width + x)];
          cell.push_back(p);
          ink += p != 0;
          // The last column stays dark so neighbouring letters never touch.
          if (x == left + sheet.cellWidth - 1) {
            EXPECT_EQ(p, 0) << sheet.name << " cell " << i << " row " << y - top;
          }
        }
      if (i < sheet.glyphs) {
        EXPECT_GT(ink, 0) << sheet.name << " cell " << i << " is empty";
        // insert reports false when the same pixels were already stored, which catches a glyph
        // drawn twice under different codes.
        EXPECT_TRUE(shapes.insert(cell).second) << sheet.name << " cell " << i << " repeats another glyph";
      } else {
        EXPECT_EQ(ink, 0) << sheet.name << " cell " << i << " lies past the last glyph";
      }
    }
    // Also fails if the image ends before all its glyphs were seen, which the loop alone would let
    // pass.
    EXPECT_EQ(static_cast<int32_t>(shapes.size()), sheet.glyphs) << sheet.name;
  }
}

}  // namespace
}  // namespace qumbra
