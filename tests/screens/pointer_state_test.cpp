/*
 * Feeds PointerState one set of latches per frame and checks the button state that results: 2 in
 * the frame of the press, 1 while held, -1 in the frame of the release and 0 otherwise. The state
 * carries over from one Update to the next, so the frames of a sequence must go through the same
 * object in order. Position, double click and the hit test are checked as well.
 */
#include "screens/pointer_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace qumbra {
namespace {

constexpr PointerLatches kNone{};
constexpr PointerLatches kDown{.leftDown = true};
constexpr PointerLatches kUp{.leftUp = true};
// With both latches in one frame the release wins: the state becomes -1 and the 2 of a press is
// not seen, whether the button was up or held before.
constexpr PointerLatches kClick{.leftDown = true, .leftUp = true};

struct Sequence {
  const char* name;
  std::vector<PointerLatches> frames;
  std::vector<int8_t> left;  // the left state after each frame
};

TEST(PointerState, LeftStatesFrameByFrame) {
  const Sequence cases[] = {
      {"held then released", {kDown, kNone, kNone, kUp, kNone}, {2, 1, 1, -1, 0}},
      {"click within one frame ends as released", {kClick, kNone}, {-1, 0}},
      {"released and pressed again between frames", {kDown, kNone, kClick, kNone}, {2, 1, -1, 0}},
      {"nothing happens", {kNone, kNone}, {0, 0}},
      {"press in the frame after a release", {kDown, kUp, kDown, kNone}, {2, -1, 2, 1}},
  };
  for (const Sequence& c : cases) {
    PointerState pointer;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      pointer.Update(0, 0, c.frames[i]);
      EXPECT_EQ(pointer.left, c.left[i]) << c.name << ", frame " << i;
      EXPECT_EQ(pointer.right, 0) << c.name;
    }
  }
}

TEST(PointerState, RightButtonFollowsItsOwnLatches) {
  PointerState pointer;
  const PointerLatches frames[] = {{.rightDown = true}, {}, {.rightUp = true}, {}};
  const int8_t expected[] = {2, 1, -1, 0};
  for (size_t i = 0; i < 4; ++i) {
    pointer.Update(5, 6, frames[i]);
    EXPECT_EQ(pointer.right, expected[i]) << i;
    EXPECT_EQ(pointer.left, 0);
  }
}

TEST(PointerState, DoubleClickAndPositionLastOneFrame) {
  PointerState pointer;
  pointer.Update(10, 20, PointerLatches{.leftDown = true, .doubleClick = true});
  EXPECT_TRUE(pointer.doubleClick);
  EXPECT_EQ(pointer.left, 2);
  EXPECT_EQ(pointer.x, 10);
  EXPECT_EQ(pointer.y, 20);
  // Without its latch the double click must clear by itself, and the position is kept as given,
  // even beyond the frame.
  pointer.Update(-3, 500, kNone);
  EXPECT_FALSE(pointer.doubleClick);
  EXPECT_EQ(pointer.x, -3);
  EXPECT_EQ(pointer.y, 500);
}

TEST(PointerState, InsideExcludesRightAndBottom) {
  PointerState pointer;
  const Rect r{10, 20, 30, 40};
  const struct {
    int32_t x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false}, {9, 25, false}, {15, 19, false}};
  for (const auto& c : cases) {
    pointer.Update(c.x, c.y, kNone);
    EXPECT_EQ(pointer.Inside(r), c.inside) << c.x << ", " << c.y;
  }
}

}  // namespace
}  // namespace qumbra
