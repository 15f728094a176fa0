// Native windows and their events on SDL's dummy video driver: the keys a
// window receives, paint coalescing, presentation of an RGB555 frame and the
// system's quit request.
#include "platform/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace qumbra {
namespace {

class NativeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before the window is created, because SDL picks its video driver when video is
    // initialised.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    window_.reset(NativeWindow::Create("native test", 10, 20, 240, 48, false));
    ASSERT_NE(window_, nullptr);
    NativeEvent event;
    // Discards whatever creating the window queued, since the tests below compare exact event
    // lists and counts.
    while (PollNativeEvent(event)) {
    }
  }

  // Queues a key press as SDL would report it, addressed to this window by its id; SDL_PushEvent
  // returns 1 only when the event was really queued.
  void PushKey(SDL_Keycode key, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_->Id();
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::vector<NativeEvent> Drain() {
    std::vector<NativeEvent> events;
    NativeEvent event;
    while (PollNativeEvent(event)) events.push_back(event);
    return events;
  }

  std::unique_ptr<NativeWindow> window_;
};

TEST_F(NativeWindowTest, KeysArriveAsVirtualKeyCodesRepeatsIncluded) {
  struct KeyCase {
    SDL_Keycode sdl;
    int32_t vk;
  };
  // Both Enter keys share code 13, and letters are expected as capitals: SDLK_a is 97, but the
  // code wanted is 'A', 65.
  const std::vector<KeyCase> cases = {{SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_LEFT, 37},
                                      {SDLK_UP, 38},     {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},   {SDLK_SPACE, 32},
                                      {SDLK_a, 'A'},     {SDLK_z, 'Z'},       {SDLK_7, '7'},     {SDLK_F1, 112}};
  for (const KeyCase& c : cases) PushKey(c.sdl, false);
  PushKey(SDLK_RIGHT, true);
  PushKey(SDLK_RIGHT, true);
  PushKey(SDLK_CAPSLOCK, false);  // no code a window of ours reads: dropped
  std::vector<int32_t> got;
  for (const NativeEvent& e : Drain()) {
    ASSERT_EQ(e.kind, NativeEventKind::KeyDown);
    EXPECT_EQ(e.windowId, window_->Id());
    got.push_back(e.key);
  }
  // Twelve cases and the two repeats make 14 codes in the order pushed; a Caps Lock that got
  // through would show up as a fifteenth.
  std::vector<int32_t> want;
  for (const KeyCase& c : cases) want.push_back(c.vk);
  want.push_back(39);
  want.push_back(39);
  EXPECT_EQ(got, want);
}

TEST_F(NativeWindowTest, PaintRequestsCoalesceUntilFetched) {
  InvalidateNativeWindow(window_->Id());
  InvalidateNativeWindow(window_->Id());
  std::vector<NativeEvent> events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, NativeEventKind::Paint);
  EXPECT_EQ(events[0].windowId, window_->Id());
  InvalidateNativeWindow(window_->Id());  // fetched: a new request counts again
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(NativeWindowTest, KilledTimerEventsAlreadyQueuedAreDropped) {
  ASSERT_TRUE(SetNativeTimer(window_->Id(), 3, 5));
  // Nothing polls during the delay, so ticks of the 5 ms timer pile up and the kill has to deal
  // with those as well as stop new ones.
  SDL_Delay(60);  // several ticks wait in the queue
  KillNativeTimer(window_->Id(), 3);
  for (const NativeEvent& e : Drain()) EXPECT_NE(e.kind, NativeEventKind::Timer);
}

TEST_F(NativeWindowTest, PresentCopiesAnRgb555Frame) {
  // 0x7FFF sets all three five-bit channels, which is white. A pixel takes two bytes, so a row of
  // 240 is 480 bytes, the last argument of Present.
  std::vector<uint16_t> frame(240 * 48, 0x7FFF);
  EXPECT_TRUE(window_->Present(frame.data(), 240, 48, 240 * 2));
  EXPECT_TRUE(window_->Present(frame.data(), 240, 48, 240 * 2));  // texture kept
  EXPECT_FALSE(window_->Present(nullptr, 240, 48, 480));
}

TEST_F(NativeWindowTest, SystemQuitAndPostedQuitAreTold) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  // Posted after the SDL event and expected after it: the two kinds of quit stay distinct and in
  // order, and the 5 comes back as the event's code.
  PostNativeQuit(5);
  std::vector<NativeEvent> events = Drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, NativeEventKind::SystemQuit);
  EXPECT_EQ(events[1].kind, NativeEventKind::Quit);
  EXPECT_EQ(events[1].code, 5);
}

}  // namespace
}  // namespace qumbra
