// The player's pointer: button states per frame from the window's latches,
// and the system pointer hidden over the window unless it is wanted.
#include "player_app/pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace qumbra {
namespace {

struct Frame {
  PointerLatches latches;
  int8_t left;
  int8_t right;
};

TEST(PointerTest, ButtonStatesFollowTheLatchesFrameByFrame) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::vector<Frame> frames = {
      {{.leftDown = true}, 2, 0},                  // went down
      {{}, 1, 0},                                  // held
      {{}, 1, 0},
      {{.leftUp = true}, -1, 0},                   // came up
      {{}, 0, 0},
      {{.leftDown = true, .leftUp = true}, -1, 0},  // a click inside one frame: only the release is seen
      {{.rightDown = true}, 0, 2},
      {{.rightUp = true}, 0, -1},
      {{.leftDown = true, .doubleClick = true}, 2, 0},
  };
  Pointer pointer;
  pointer.ShowSystem(false);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    pointer.Update(100, 200, true, frames[i].latches);
    EXPECT_EQ(pointer.State().left, frames[i].left);
    EXPECT_EQ(pointer.State().right, frames[i].right);
    EXPECT_EQ(pointer.State().doubleClick, frames[i].latches.doubleClick);
    EXPECT_EQ(pointer.State().x, 100);
    EXPECT_EQ(pointer.State().y, 200);
  }
}

TEST(PointerTest, TheSystemPointerHidesOverTheWindowUnlessItIsWanted) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Pointer pointer;
  pointer.ShowSystem(false);
  EXPECT_TRUE(pointer.SystemHidden());
  pointer.Update(-5, 10, false, {});
  EXPECT_FALSE(pointer.SystemHidden()) << "outside the window the system pointer is seen";
  pointer.Update(700, 10, false, {});
  EXPECT_FALSE(pointer.SystemHidden());
  pointer.Update(5, 10, true, {});
  EXPECT_TRUE(pointer.SystemHidden()) << "over the window only the drawn pointer";

  pointer.ShowSystem(true);
  EXPECT_FALSE(pointer.SystemHidden());
  pointer.Update(5, 10, true, {});
  EXPECT_FALSE(pointer.SystemHidden());
  pointer.Update(-5, 10, false, {});
  EXPECT_FALSE(pointer.SystemHidden());
  pointer.ShowSystem(false);
  pointer.RestoreSystem();
  EXPECT_FALSE(pointer.SystemHidden());
}

}  // namespace
}  // namespace qumbra
