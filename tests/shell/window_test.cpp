// The window framework on SDL's dummy video driver: real native windows and
// the real event queue, no display needed.
#include "shell/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/sdl_window.h"
#include "shell/application.h"

namespace qumbra {
namespace {

// Runs an application and its window through start, message loop and exit, and checks order,
// counts and exit codes. TestApp creates a CountingWindow in Init and then runs a script, so
// messages are queued before the loop first fetches. The window records what reaches it, and the
// tests compare those records with the code that ProgramEntry returns. The tests share one process
// and its event queue, so the fixture empties the queue before each framework test.
void UseDummyVideo() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

// The sizes are client sizes: the centring test expects 240 by 48 back from a created window in
// spite of the caption.
WindowCreateParams Params(int32_t width = 240, int32_t height = 48) {
  WindowCreateParams p;
  p.classStyle = kCsOwnDc;
  p.style = kWsCaption | kWsSysMenu;
  p.className = "test";
  p.title = "framework test";
  p.width = width;
  p.height = height;
  return p;
}

// Drops whatever earlier tests left queued.
void DrainQueue() {
  NativeEvent event;
  while (PollNativeEvent(event)) {
  }
}

class CountingWindow : public Window {
 public:
  bool refuseCreate = false;
  int creates = 0, destroys = 0, paints = 0;
  std::vector<uint32_t> timers;
  std::vector<int32_t> keys;
  // Kill timer 5 after its third tick and end at the first tick of 6.
  bool timerScript = false;

  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == kWmTimer) {
      timers.push_back(static_cast<uint32_t>(wParam));
      // The current tick is already in the list, so the count reaches 3 during the third tick
      // itself.
      if (timerScript && wParam == 5 && std::count(timers.begin(), timers.end(), 5u) == 3) {
        KillTimer(5);
        // 150 ms is more than seven periods of the 20 ms timer, so a tick of 5 that outlived
        // KillTimer would be recorded before the 6.
        SetTimer(6, 150);
      } else if (timerScript && wParam == 6) {
        PostQuitMessage(42);
      }
      return 0;
    }
    if (message == kWmKeyDown) {
      keys.push_back(static_cast<int32_t>(wParam));
      return 0;
    }
    return Window::HandleMessage(message, wParam, lParam);
  }
  bool OnCreate() override {
    ++creates;
    EXPECT_EQ(StoredMessage(), kWmCreate);
    // False makes Create fail, and the refusal test expects no OnDestroy after it.
    return !refuseCreate;
  }
  void OnDestroy() override {
    ++destroys;
    // The base call posts the quit that ends the loop in the close test.
    Window::OnDestroy();
  }
  void OnPaint() override { ++paints; }
};

class TestApp : public Application {
 public:
  CountingWindow window;
  bool initResult = true;
  bool exited = false;
  int idles = 0;
  // Idle increments before it compares, so -1 matches no count and idling posts no quit.
  int quitAfterIdles = -1;
  // A plain function pointer, so a script cannot capture and reaches the test's state through its
  // argument.
  void (*script)(TestApp&) = nullptr;

  bool Init() override {
    if (!initResult) return false;
    if (!window.Create(Params())) return false;
    SetMainWindow(&window);
    // Runs once the window exists and is the main one, but still before the loop.
    if (script) script(*this);
    return true;
  }
  void Exit() override { exited = true; }
  void Idle() override {
    ++idles;
    if (idles == quitAfterIdles) PostQuitMessage(9);
  }
};

class Framework : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the variable when its video starts, so it must be set before the queue is polled
    // or a window is made.
    UseDummyVideo();
    DrainQueue();
  }
};

TEST_F(Framework, NoApplicationIsMinusOne) {
  char name[] = "test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ProgramEntry(1, argv), -1);
}

TEST_F(Framework, InitFalseSkipsTheLoopAndExit) {
  TestApp app;
  app.initResult = false;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ProgramEntry(1, argv), -1);
  EXPECT_FALSE(app.exited);
  EXPECT_EQ(app.idles, 0);
}

struct QuitCase {
  const char* name;
  void (*script)(TestApp&);
  int paints;  // the loop's first paint plus those queued before the quit
};

class QuitOrder : public Framework, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitOrder, QuitEndsTheLoopWhenFetchedAndExitStillRuns) {
  TestApp app;
  app.script = GetParam().script;
  char name[] = "test";
  char arg1[] = "a";
  char arg2[] = "b c";
  char* argv[] = {name, arg1, arg2, nullptr};
  // The arguments after the program name are joined with single spaces: "a" and "b c" become "a b
  // c", and the boundary between them is lost.
  EXPECT_EQ(ProgramEntry(3, argv), 7);
  EXPECT_STREQ(app.CommandLine(), "a b c");
  EXPECT_TRUE(app.exited);
  EXPECT_EQ(app.window.paints, GetParam().paints);
  EXPECT_EQ(app.idles, 0) << "the queue was never empty before the quit";
}

INSTANTIATE_TEST_SUITE_P(
    Loop, QuitOrder,
    ::testing::Values(QuitCase{"PaintBeforeQuit",
                               [](TestApp& a) {
                                 a.window.Invalidate();
                                 a.window.Invalidate();  // one paint however often asked
                                 PostQuitMessage(7);
                               },
                               2},
                      QuitCase{"PaintAfterQuit",
                               [](TestApp& a) {
                                 PostQuitMessage(7);
                                 // This paint is queued behind the quit, so the loop ends before
                                 // reaching it and the count stays at 1.
                                 a.window.Invalidate();
                               },
                               1}),
    [](const ::testing::TestParamInfo<QuitCase>& p) { return std::string(p.param.name); });

TEST_F(Framework, IdleRunsEachTimeTheQueueIsEmpty) {
  TestApp app;
  app.quitAfterIdles = 3;
  // The loop is run directly, without Init, so there is no window and the queue starts empty. The
  // third Idle posts the quit, which is fetched before a fourth.
  EXPECT_EQ(app.RunMessageLoop(), 9);
  EXPECT_EQ(app.idles, 3);
}

TEST_F(Framework, RefusedCreateLeavesNoWindow) {
  CountingWindow window;
  window.refuseCreate = true;
  EXPECT_FALSE(window.Create(Params()));
  EXPECT_FALSE(window.IsCreated());
  EXPECT_EQ(window.creates, 1);
  EXPECT_EQ(window.destroys, 0);
}

TEST_F(Framework, CloseDestroysAndTheDefaultDestroyQuitsWithZero) {
  TestApp app;
  // The window is destroyed while Init is still running. Init returns true all the same, so the
  // loop starts, fetches the quit and returns 0.
  app.script = [](TestApp& a) { a.window.Dispatch(kWmClose, 0, 0); };
  char name[] = "test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ProgramEntry(1, argv), 0);
  EXPECT_EQ(app.window.destroys, 1);
  EXPECT_FALSE(app.window.IsCreated());
  EXPECT_TRUE(app.exited);
}

TEST_F(Framework, TimerTicksUntilKilledAndNeverAfter) {
  TestApp app;
  app.window.timerScript = true;
  // SetTimer returns the timer's id on success, and 0 when there is no window.
  app.script = [](TestApp& a) { EXPECT_EQ(a.window.SetTimer(5, 20), 5u); };
  char name[] = "test";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ProgramEntry(1, argv), 42);
  EXPECT_EQ(app.window.timers, (std::vector<uint32_t>{5, 5, 5, 6}));
}

TEST_F(Framework, TimerNeedsAWindow) {
  CountingWindow window;
  EXPECT_EQ(window.SetTimer(1, 10), 0u);
}

TEST_F(Framework, ClientAreaIsCentredInTheWorkArea) {
  WorkArea area;
  ASSERT_TRUE(DesktopWorkArea(area));
  int32_t x = -1, y = -1, width = 240, height = 48;
  ASSERT_TRUE(CenterWindowRect(kWsCaption, 0, x, y, width, height));
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 48);
  // With a work area from 0 to 1024, x is (1024 - 240) / 2 = 392. Adding the left edge keeps the
  // result right where the area does not start at 0.
  EXPECT_EQ(x, area.left + (area.right - 240 - area.left) / 2);
  EXPECT_EQ(y, area.top + (area.bottom - 48 - area.top) / 2);

  CountingWindow window;
  ASSERT_TRUE(window.Create(Params()));
  int32_t w = 0, h = 0;
  window.Handle()->ClientSize(w, h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 48);
}

TEST_F(Framework, DefaultSizeIsTheSystemsWhateverPlaceAtOrigin) {
  for (bool origin : {false, true}) {
    CountingWindow window;
    // Just the width asks for the default, yet the height of 48 must be replaced as well.
    WindowCreateParams p = Params(kCwUseDefault, 48);
    p.placeAtOrigin = origin;
    ASSERT_TRUE(window.Create(p));
    int32_t w = 0, h = 0;
    window.Handle()->ClientSize(w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_NE(h, 48) << "both sizes come from the system";
  }
}

// The low word of wParam holds the activation state and the high word is non-zero when the window
// is minimized.
struct ActivateCase {
  uintptr_t wParam;
  bool active;
  bool minimizedInactive;
};

TEST(WindowActivate, TracksActiveAndMinimizedWhileInactive) {
  const std::vector<ActivateCase> cases = {
      {kWaActive, true, false},
      {2, true, false},                       // click-activate
      {kWaInactive, false, false},
      {(uintptr_t{1} << 16) | kWaInactive, false, true},
      {(uintptr_t{1} << 16) | kWaActive, true, false},  // minimized but active
  };
  // One window takes all the cases in turn, so each must overwrite the state before it: the last
  // has to clear the minimized state set by the fourth. OnActivate is called directly, with no
  // native window.
  CountingWindow window;
  for (const ActivateCase& c : cases) {
    EXPECT_EQ(window.OnActivate(c.wParam, 0), c.minimizedInactive) << c.wParam;
    EXPECT_EQ(window.IsActive(), c.active) << c.wParam;
    EXPECT_EQ(window.IsMinimizedInactive(), c.minimizedInactive) << c.wParam;
  }
}

}  // namespace
}  // namespace qumbra
