// The window's scale and the Alt+Enter switch between the window and full
// screen, on SDL's dummy video driver.
#include "player_app/display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/dib_surface16.h"
#include "platform/sdl_window.h"
#include "player_app/full_screen_switch.h"
#include "shell/window.h"

namespace qumbra {
namespace {

struct ScaleCase {
  int32_t width;
  int32_t height;
  int32_t scale;
};

TEST(DisplayTest, TheWindowTakesTheLargestScaleThatFitsTheDesktop) {
  // At 1280 wide the change from 1 to 2 lies between 1007 and 1024 rows, so height alone can
  // decide. 7680 x 4320 gets no more than 3840 x 2160, which shows the upper limit of 4.
  const ScaleCase cases[] = {
      {640, 480, 1},    {800, 600, 1},    {1280, 1024, 2}, {1280, 1007, 1}, {1366, 768, 1},
      {1920, 1080, 2},  {2560, 1440, 2},  {2560, 1600, 3}, {3840, 2160, 4}, {7680, 4320, 4},
      {320, 240, 1},  // smaller than the frame: still the frame's own size
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(ChooseWindowScale(WorkArea{0, 0, c.width, c.height}), c.scale);
    // The same size moved away from the origin: the scale must come from the differences between
    // the edges, not from the right and bottom values.
    EXPECT_EQ(ChooseWindowScale(WorkArea{100, 50, 100 + c.width, 50 + c.height}), c.scale);
  }
}

class DisplayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before the window is created, since SDL reads it when its video part starts;
    // the dummy driver needs no real screen.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowCreateParams params;
    params.title = "display test";
    params.width = kFrameWidth;
    params.height = kFrameHeight;
    ASSERT_TRUE(window_.Create(params));
  }
  int32_t ClientWidth() const {
    int32_t w = 0, h = 0;
    window_.Handle()->ClientSize(w, h);
    return w;
  }
  // Declared before the display, so it is destroyed after it and outlives whatever the display
  // holds of it.
  Window window_;
  Display display_;
};

TEST_F(DisplayWindowTest, TheClientIsTheFrameTimesTheScale) {
  for (int32_t scale : {1, 2, 3, 4}) {
    ASSERT_TRUE(display_.Create(window_, scale));
    EXPECT_EQ(display_.Scale(), scale);
    int32_t w = 0, h = 0;
    window_.Handle()->ClientSize(w, h);
    EXPECT_EQ(w, kFrameWidth * scale);
    EXPECT_EQ(h, kFrameHeight * scale);
  }
  // A scale above the limit is cut down to it and Create still succeeds, whereas a window that was
  // never created makes Create fail.
  ASSERT_TRUE(display_.Create(window_, 9));
  EXPECT_EQ(display_.Scale(), kMaxWindowScale);
  Window none;
  EXPECT_FALSE(Display().Create(none, 1));
}

TEST_F(DisplayWindowTest, PresentingCopiesTheFrameInBothModes) {
  ASSERT_TRUE(display_.Create(window_, 2));
  DibSurface16 frame;
  ASSERT_TRUE(frame.Create(kFrameWidth, kFrameHeight));
  frame.Clear(0x1234);
  EXPECT_TRUE(display_.Present(frame));
  // The scale of 2 has to survive the trip through full screen, as the width check at the end
  // shows.
  ASSERT_TRUE(display_.SetMode(true));
  EXPECT_TRUE(display_.Present(frame));
  ASSERT_TRUE(display_.SetMode(false));
  EXPECT_TRUE(display_.Present(frame));
  EXPECT_EQ(ClientWidth(), kFrameWidth * 2) << "back at the window's own scale";
}

TEST_F(DisplayWindowTest, AltEnterSwitchesOncePerPress) {
  ASSERT_TRUE(display_.Create(window_, 1));
  // One object serves all frames because it must remember the last key state: only a change from
  // up to down switches. Frames 1 to 3 are one press, and frame 5 counts as a new one only because
  // frame 4 had the keys up.
  FullScreenSwitch keys;
  // Frame by frame: whether both keys are down, and the mode afterwards.
  const std::pair<bool, bool> frames[] = {
      {false, false}, {true, true}, {true, true}, {true, true},  // held: one switch
      {false, true},  {true, false},                              // pressed again: back
      {false, false}, {false, false}, {true, true}, {false, true},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    keys.Handle(frames[i].first, display_);
    EXPECT_EQ(display_.IsFullScreen(), frames[i].second);
    // The display's own answer and the window's real state are checked apart, so they cannot drift
    // from each other unnoticed.
    EXPECT_EQ(window_.Handle()->IsFullScreen(), frames[i].second);
  }
}

}  // namespace
}  // namespace qumbra
