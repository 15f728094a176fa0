// The committed sprite sheet data/bmp.dat: made by tools/sheet/make_sheet.py,
// and holding every picture and colour pixel the screens cut from it, each
// inside the sheet, with the transparent key only where it is drawn keyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gfx/sprite_rect.h"
#include "gfx/surface16.h"
#include "gfx_test_support.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

// A file that can't be opened gives an empty string rather than an error, so callers check the
// size before they rely on the contents. Binary mode keeps the bytes unchanged.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SheetPath() { return (test::SourceDir() / "data" / "bmp.dat").string(); }

// One rectangle the screens cut from the sheet. keyed: drawn with the colour
// key, the 32-level blend or the additive blend, so 0x0000 there is clear;
// everything else is copied as it is and must not hold 0x0000.
struct Piece {
  // Goes into the failure messages, since a coordinate alone would not tell which picture is
  // wrong.
  const char* what;
  int32_t x, y, width, height;
  bool keyed;
};

// The widths of grouped pieces are sums of their cuts, which later tests take apart again: 13
// knobs of 12 make 156, and the twelve small pressed keys make 62. A change to a group here has to
// be matched in those tests.
constexpr Piece kPieces[] = {
    {"panel title strip", 0, 0, 1, 8, false},
    {"panel edge colour", 1, 0, 1, 1, false},
    {"scroll-bar columns", 16, 0, 3, 8, false},
    // Colour i of a ramp is at x = 64 + i; a value of 127 picks i = 15.
    {"level and centred ramps", 64, 0, 16, 2, false},
    {"small keyboard octave", 0, 8, 42, 20, false},
    {"large keyboard octave", 64, 8, 84, 20, false},
    {"small pressed keys", 0, 28, 62, 20, true},
    {"small lit keys", 0, 48, 62, 20, true},
    {"large pressed keys", 64, 28, 119, 20, true},
    {"large lit keys", 64, 48, 119, 20, true},
    {"white-key flow octave", 192, 0, 84, 32, false},
    {"white-key flow pressed keys", 192, 32, 119, 32, true},
    {"twelve-lane flow octave", 320, 0, 84, 32, false},
    {"twelve-lane flow pressed keys", 320, 32, 119, 32, true},
    {"white-key flow falling notes", 276, 0, 12, 8, false},
    {"twelve-lane flow falling notes", 404, 0, 7, 8, false},
    {"glow", 448, 0, 32, 64, true},
    {"flow lane colours and separators", 276, 8, 5, 1, false},
    {"flow tick and octave colours", 276, 9, 2, 1, false},
    {"drum kit", 224, 64, 216, 32, false},
    {"crash / ride falling note", 440, 64, 32, 4, false},
    {"hi-hat falling note", 440, 68, 24, 4, false},
    {"snare falling note", 440, 72, 24, 4, false},
    {"bass drum falling note", 440, 76, 32, 4, false},
    {"high tom falling note", 440, 80, 24, 4, false},
    {"low tom falling note", 440, 84, 24, 4, false},
    {"floor tom falling note", 440, 88, 24, 4, false},
    {"drum lane colours", 464, 68, 6, 1, false},
    {"title", 0, 68, 212, 20, false},
    {"labels, first group", 0, 88, 179, 5, true},
    {"labels, second group", 0, 93, 120, 5, true},
    {"labels, third group", 0, 98, 113, 5, true},
    {"pointer", 0, 104, 16, 24, true},
    {"lamp on", 28, 104, 5, 5, true},
    {"lamp off", 28, 109, 5, 5, true},
    {"knobs", 40, 104, 156, 12, true},
    {"lit knobs", 40, 116, 156, 12, true},
    {"menu buttons: normal, under the pointer, current", 0, 128, 64, 48, false},
    {"stop buttons", 112, 128, 16, 48, false},
    {"play buttons", 128, 128, 24, 48, false},
    {"GM, GS and XG lamps, on above off", 200, 128, 96, 48, false},
};

class SpriteSheetFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sheet_.Load(SheetPath().c_str())) << SheetPath(); }

  // Counts the pixels whose being transparent equals key: true counts the clear ones, false the
  // visible ones. PixelAt gives 0 outside a surface, so a piece reaching past the sheet would add
  // clear pixels, not fail.
  int32_t Count(const Piece& p, bool key) const {
    int32_t n = 0;
    for (int32_t y = p.y; y < p.y + p.height; ++y)
      for (int32_t x = p.x; x < p.x + p.width; ++x) n += (sheet_.PixelAt(x, y) == kTransparent) == key;
    return n;
  }

  Surface16 sheet_;
};

TEST(SpriteSheetGenerator, CommittedFileIsTheGeneratorsOutput) {
  // The marker is wanted for its folder, which serves as the generator's output directory and
  // keeps the committed file from being overwritten.
  test::TempFile marker("", "marker");
  const std::filesystem::path out = std::filesystem::path(marker.Path()).parent_path();
  const std::filesystem::path script = test::SourceDir() / "tools" / "sheet" / "make_sheet.py";
  // The quotes keep the shell from splitting a path that contains spaces. The test needs a python3
  // that the shell can find.
  const std::string command = "python3 '" + script.string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string committed = ReadBytes(SheetPath());
  // Two unreadable files would both come back empty and compare equal, so the committed one must
  // have contents first.
  ASSERT_FALSE(committed.empty());
  // Comparing inside EXPECT_TRUE keeps the binary contents of both files out of the failure
  // message.
  EXPECT_TRUE(committed == ReadBytes(out / "bmp.dat")) << "data/bmp.dat differs from what make_sheet.py writes";
}

// Each 8-bit channel a multiple of 8: the conversion to RGB555 drops nothing,
// so the sheet shows exactly the colours it was drawn in.
TEST(SpriteSheetGenerator, EveryChannelConvertsToRgb555WithoutLoss) {
  const std::string bytes = ReadBytes(SheetPath());
  // The file header takes 14 bytes and the info header 40, so with 54 present the fixed-offset
  // reads below stay inside the string.
  ASSERT_GE(bytes.size(), 54u);
  // Reads n little-endian bytes, starting from the highest: 0x18, 0x00 gives 24. The cast to
  // uint8_t stops a byte of 0x80 or more from being sign-extended over the bits already gathered.
  auto le = [&bytes](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
  };
  ASSERT_EQ(le(28, 2), 24u) << "bits per pixel";
  const uint32_t offset = le(10, 4);
  const uint32_t width = le(18, 4);
  const uint32_t height = le(22, 4);
  // BMP rows are padded to a multiple of four bytes: five pixels take 15 bytes and are stored in
  // 16.
  const uint32_t stride = (width * 3 + 3) / 4 * 4;
  // Besides checking the layout, the exact size keeps every index in the loop below in range.
  ASSERT_EQ(bytes.size(), offset + stride * height);
  for (uint32_t row = 0; row < height; ++row)
    for (uint32_t i = 0; i < width * 3; ++i) {
      // The inner loop stops at width * 3, so the padding bytes are not tested as colour.
      const auto b = static_cast<uint8_t>(bytes[offset + row * stride + i]);
      // RGB555 keeps the top five bits of a channel, so the low three must be zero: 248 becomes 31
      // with nothing lost, while 255 would lose 7. int{b} prints the value as a number instead of
      // a character.
      ASSERT_EQ(b % 8, 0) << "pixel " << i / 3 << " of file row " << row << " holds " << int{b};
    }
}

TEST_F(SpriteSheetFile, EveryPieceLiesInsideTheSheet) {
  for (const Piece& p : kPieces) {
    // An unchanged size and an origin of 0 are taken as the sign that nothing was cut off at the
    // sheet's edge.
    const SpriteRect sprite = SpriteRect::FromSheet(sheet_, p.x, p.y, p.width, p.height);
    EXPECT_EQ(sprite.width, p.width) << p.what;
    EXPECT_EQ(sprite.height, p.height) << p.what;
    EXPECT_EQ(sprite.originX, 0) << p.what;
    EXPECT_EQ(sprite.originY, 0) << p.what;
  }
}

TEST_F(SpriteSheetFile, TheKeyShowsOnlyInPiecesDrawnWithIt) {
  // A keyed piece needs just one visible pixel to pass, while a single key-coloured pixel fails an
  // unkeyed one.
  for (const Piece& p : kPieces) {
    if (p.keyed) {
      EXPECT_GT(Count(p, false), 0) << p.what << " is empty";
    } else {
      EXPECT_EQ(Count(p, true), 0) << p.what << " is copied as it is but holds the transparent key";
    }
  }
}

// Keyed pictures cut out of the groups: each one of them has something to show.
TEST_F(SpriteSheetFile, EveryCutOfAKeyedGroupHasInk) {
  std::vector<Piece> cuts;
  // Label widths from left to right, with a 0 closing the shorter rows. The rows add up to 179,
  // 120 and 113, the widths of the three label groups in kPieces.
  const int32_t labelWidths[3][7] = {
      {17, 17, 31, 31, 33, 17, 33}, {27, 21, 19, 19, 15, 19, 0}, {15, 11, 14, 13, 29, 31, 0}};
  for (int32_t g = 0; g < 3; ++g) {
    int32_t x = 0;
    for (int32_t w : labelWidths[g]) {
      if (w == 0) break;
      cuts.push_back({"label", x, 88 + 5 * g, w, 5, true});
      // Labels start in their first column: a cut one pixel off would show.
      cuts.push_back({"label's first column", x, 88 + 5 * g, 1, 5, true});
      // Labels are packed without gaps, so each starts where the one before it ends; the third of
      // the first group is at 17 + 17 = 34.
      x += w;
    }
  }
  // Positions 0 to 12 make 13 pictures; the last starts at 40 + 144 = 184 and ends at 196, the
  // right end of the knob strip.
  for (int32_t k = 0; k <= 12; ++k) {
    cuts.push_back({"knob", 40 + 12 * k, 104, 12, 12, true});
    cuts.push_back({"lit knob", 40 + 12 * k, 116, 12, 12, true});
  }
  for (const Piece& p : cuts) EXPECT_GT(Count(p, false), 0) << p.what << " at " << p.x << ", " << p.y;
}

TEST_F(SpriteSheetFile, SinglePixelColoursAreNotTheKey) {
  struct Spot {
    const char* what;
    int32_t x, y;
  };
  // These pixels also lie in unkeyed pieces; listing them one by one makes a failure name the
  // colour that is wrong.
  std::vector<Spot> spots = {{"panel left edge", 0, 0},       {"panel body", 0, 7},
                             {"panel edge", 1, 0},            {"scroll track ends", 16, 0},
                             {"scroll track ends", 16, 7},    {"thumb ends", 17, 0},
                             {"thumb ends", 17, 7},           {"active thumb ends", 18, 0},
                             {"active thumb ends", 18, 7},    {"flow lane A", 276, 8},
                             {"flow lane B", 277, 8},         {"flow tick", 276, 9},
                             {"flow octave", 277, 9},         {"flow separator", 278, 8},
                             {"flow separator", 279, 8},      {"flow separator", 280, 8}};
  for (int32_t i = 0; i <= 15; ++i) {
    spots.push_back({"level ramp", 64 + i, 0});
    spots.push_back({"centred ramp", 64 + i, 1});
  }
  for (int32_t i = 0; i < 6; ++i) spots.push_back({"drum lane colour", 464 + i, 68});
  for (const Spot& s : spots) EXPECT_NE(sheet_.PixelAt(s.x, s.y), kTransparent) << s.what << " " << s.x << ", " << s.y;
}

// The key pictures of a keyboard, drawn keyed at the octave's left edge in
// whatever order the notes come, never paint over one another; a lit key
// lights exactly the pixels its pressed picture covers.
TEST_F(SpriteSheetFile, KeyPicturesEachCoverOnlyTheirOwnKey) {
  // The twelve pictures stand side by side on the sheet from pressedX on, each widths[pc] wide. On
  // the keyboard, picture pc goes offsets[pc] pixels from the octave's left edge.
  struct Keyboard {
    const char* what;
    int32_t pressedX, pressedY, litY, height;  // litY 0: no lit pictures
    int32_t offsets[12];
    int32_t widths[12];
  };
  const Keyboard keyboards[] = {
      {"small", 0, 28, 48, 20, {0, 3, 6, 11, 12, 18, 21, 24, 28, 30, 35, 36}, {6, 4, 6, 4, 6, 6, 4, 6, 4, 6, 4, 6}},
      {"large", 64, 28, 48, 20, {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72},
       {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12}},
      {"white-key flow", 192, 32, 0, 32, {0, 7, 12, 21, 24, 36, 42, 48, 56, 60, 70, 72},
       {12, 7, 12, 7, 12, 12, 7, 12, 7, 12, 7, 12}},
      {"twelve-lane flow", 320, 32, 0, 32, {0, 7, 12, 21, 24, 35, 42, 48, 56, 60, 70, 72},
       {12, 7, 12, 7, 11, 13, 7, 12, 7, 12, 7, 12}},
  };
  for (const Keyboard& kb : keyboards) {
    // Holds, for each octave pixel, the pitch class that painted it, or -1. Rows are 84 wide, the
    // widest octave, so the small keyboard, which ends at 36 + 6 = 42, leaves the right half
    // unused.
    std::vector<int> owner(static_cast<size_t>(84 * kb.height), -1);
    int32_t sheetX = kb.pressedX;
    for (int pc = 0; pc < 12; ++pc) {
      int32_t ink = 0;
      for (int32_t y = 0; y < kb.height; ++y)
        for (int32_t x = 0; x < kb.widths[pc]; ++x) {
          const bool pressed = sheet_.PixelAt(sheetX + x, kb.pressedY + y) != kTransparent;
          if (kb.litY != 0) {
            const bool lit = sheet_.PixelAt(sheetX + x, kb.litY + y) != kTransparent;
            EXPECT_EQ(pressed, lit) << kb.what << " pitch class " << pc << " at " << x << ", " << y;
          }
          // The picture rectangles do overlap: in the small keyboard the first covers columns 0 to
          // 5 and the second 3 to 6. Clear pixels must therefore claim nothing, or columns 3 to 5
          // would count as clashes.
          if (!pressed) continue;
          ++ink;
          int& at = owner[static_cast<size_t>(y * 84 + kb.offsets[pc] + x)];
          EXPECT_EQ(at, -1) << kb.what << ": pitch classes " << at << " and " << pc << " both cover octave pixel "
                            << kb.offsets[pc] + x << ", " << y;
          // Recorded after the check, so a clash is reported against the earlier key and the scan
          // goes on with the later one as owner.
          at = pc;
        }
      EXPECT_GT(ink, 0) << kb.what << " pitch class " << pc;
      // Sheet positions advance by width, not by octave offset: the third small picture is at 6 +
      // 4 = 10 on the sheet but at 6 in the octave.
      sheetX += kb.widths[pc];
    }
  }
}

TEST_F(SpriteSheetFile, KnobPositionsAndLitStatesAllDiffer) {
  // Returns the 144 pixels of one knob row by row, so that whole pictures can be compared as
  // values.
  auto knob = [this](int32_t k, bool lit) {
    std::vector<Pixel16> pixels;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 12; ++x) pixels.push_back(sheet_.PixelAt(40 + 12 * k + x, (lit ? 116 : 104) + y));
    return pixels;
  };
  // Shared by both states, so a lit knob must differ from the unlit ones as well as from the other
  // lit ones. The insert's second is false when an equal picture is already there.
  std::set<std::vector<Pixel16>> seen;
  for (int32_t k = 0; k <= 12; ++k) {
    EXPECT_TRUE(seen.insert(knob(k, false)).second) << "knob position " << k << " repeats another";
    EXPECT_TRUE(seen.insert(knob(k, true)).second) << "lit knob position " << k << " repeats another";
  }
}

// (0, 104) is the top-left pixel of the pointer piece; it has to be visible for the tip to show at
// the exact spot.
TEST_F(SpriteSheetFile, PointerTipIsItsHotSpot) { EXPECT_NE(sheet_.PixelAt(0, 104), kTransparent); }

}  // namespace
}  // namespace qumbra
