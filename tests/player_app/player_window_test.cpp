// The player's window on SDL's dummy video driver: real SDL events through
// the framework's message loop into the window's latches and file name.
#include "player_app/player_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl_window.h"
#include "shell/application.h"

namespace qumbra {
namespace {

// Tests push SDL events into the real queue with Button and Drop, then call Dispatch once, as a
// frame would, and read what the window has latched. Each test gets its own application and
// window.
class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowCreateParams params;
    params.className = PlayerWindow::kClassName;
    params.title = PlayerWindow::kTitle;
    params.width = 640;
    params.height = 480;
    ASSERT_TRUE(window_.Create(params));
    int32_t code = 0;
    // Creation can queue events of its own. They are drained and the latches cleared, so a test
    // sees only the events it pushed.
    app_.DispatchWaitingMessages(code);  // what the window's creation queued
    window_.ClearLatches();
  }

  uint32_t Id() const { return window_.Handle()->Id(); }

  void Button(Uint32 type, Uint8 button, Uint8 clicks = 1) {
    SDL_Event e{};
    // The event carries this window's id, as a real one would, to say which window it is meant
    // for.
    e.type = type;
    e.button.windowID = Id();
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means it was filtered out and a
    // negative value is an error.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Drop(Uint32 type, const char* file = nullptr) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = Id();
    // The copy is made with SDL's own allocator because SDL_DROPFILE hands over memory that is
    // released with SDL_free.
    e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;  // the queue's reader frees it
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Dispatch() {
    int32_t code = 0;
    ASSERT_TRUE(app_.DispatchWaitingMessages(code));
  }

  Application app_;
  PlayerWindow window_;
};

// Latches not named in want default to false, so each row also states which ones must stay unset.
struct ButtonCase {
  const char* name;
  std::vector<std::pair<Uint32, Uint8>> events;  // type, button
  Uint8 clicks;
  PointerLatches want;
};

TEST_F(PlayerWindowTest, MouseButtonsBetweenTwoFramesSetTheirLatches) {
  const ButtonCase cases[] = {
      {"left down", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}}, 1, {.leftDown = true}},
      {"left click", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT}}, 1,
       {.leftDown = true, .leftUp = true}},
      // The second press of a double click: the double click and a press.
      {"double click", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}}, 2, {.leftDown = true, .doubleClick = true}},
      {"third press", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}}, 3, {.leftDown = true}},
      {"right click", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT}}, 1,
       {.rightDown = true, .rightUp = true}},
      {"right up", {{SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT}}, 1, {.rightUp = true}},
      {"middle button", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE}}, 1, {}},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every event of a row carries the same click count. Only a count of exactly 2 sets
    // doubleClick; a third press is a plain press again.
    for (const auto& [type, button] : c.events) Button(type, button, c.clicks);
    // Press and release arrive in one dispatch, and both latches must be set afterwards: the
    // release does not cancel the press.
    Dispatch();
    const PointerLatches got = window_.MouseLatches();
    EXPECT_EQ(got.leftDown, c.want.leftDown);
    EXPECT_EQ(got.leftUp, c.want.leftUp);
    EXPECT_EQ(got.rightDown, c.want.rightDown);
    EXPECT_EQ(got.rightUp, c.want.rightUp);
    EXPECT_EQ(got.doubleClick, c.want.doubleClick);
    EXPECT_FALSE(window_.FileArrived());
    // Latches stay set until cleared, so without this one row would leak into the next.
    window_.ClearLatches();
    const PointerLatches cleared = window_.MouseLatches();
    EXPECT_FALSE(cleared.leftDown || cleared.leftUp || cleared.rightDown || cleared.rightUp || cleared.doubleClick);
  }
}

// One drop of several files is framed by the begin and complete events, and the first name wins.
// After the latch is cleared, a second drop replaces the old name.
TEST_F(PlayerWindowTest, DroppingThreeFilesKeepsTheFirstOnly) {
  Drop(SDL_DROPBEGIN);
  Drop(SDL_DROPFILE, "/music/first.mid");
  Drop(SDL_DROPFILE, "/music/second.mid");
  Drop(SDL_DROPFILE, "/music/third.mid");
  Drop(SDL_DROPCOMPLETE);
  Dispatch();
  EXPECT_TRUE(window_.FileArrived());
  EXPECT_STREQ(window_.FileName(), "/music/first.mid");
  window_.ClearLatches();
  EXPECT_FALSE(window_.FileArrived());
  EXPECT_STREQ(window_.FileName(), "/music/first.mid") << "the name stays; only the latch goes";

  Drop(SDL_DROPBEGIN);
  Drop(SDL_DROPFILE, "/music/next.mid");
  Drop(SDL_DROPCOMPLETE);
  Dispatch();
  EXPECT_TRUE(window_.FileArrived());
  EXPECT_STREQ(window_.FileName(), "/music/next.mid");
}

TEST_F(PlayerWindowTest, ADroppedNameLongerThan255CharactersIsCut) {
  // 1 + 400 + 4 = 405 characters, so the cut at 255 falls among the n's and the extension is lost.
  const std::string name = "/" + std::string(400, 'n') + ".mid";
  Drop(SDL_DROPBEGIN);
  Drop(SDL_DROPFILE, name.c_str());
  Drop(SDL_DROPCOMPLETE);
  Dispatch();
  EXPECT_EQ(std::string(window_.FileName()), name.substr(0, 255));
}

struct CopyCase {
  const char* name;
  // A std::string built with an explicit length can hold zero bytes inside, which a plain literal
  // would end at.
  std::string bytes;
  uint32_t size;
  std::string want;
};

TEST_F(PlayerWindowTest, AHandedOverTextEndsAtItsTerminatorItsSizeOr255Characters) {
  const std::string longText(300, 'x');
  // The text ends at whichever limit comes first. "abcdefgh" with size 5 gives "abcde" though no
  // terminator was reached, and the 300 character text passes size 301 to count its terminator but
  // is cut at 255.
  const CopyCase cases[] = {
      {"terminated", std::string("C:/song.mid\0", 12), 12, "C:/song.mid"},
      {"terminator inside", std::string("a.mid\0junk", 10), 10, "a.mid"},
      {"size before the terminator", "abcdefgh", 5, "abcde"},
      {"longer than 255", longText, 301, longText.substr(0, 255)},
      {"empty", std::string("\0", 1), 1, ""},
      {"no data", "", 0, ""},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CopyData copy;
    copy.size = c.size;
    // The row without bytes passes a null pointer with size 0; it must still set the latch and
    // leave the name empty.
    copy.data = c.bytes.empty() ? nullptr : c.bytes.data();
    // Sent straight to the window rather than through SDL's queue, so copy only has to live until
    // the call returns.
    EXPECT_EQ(window_.Dispatch(kWmCopyData, 0, reinterpret_cast<intptr_t>(&copy)), 0);
    EXPECT_TRUE(window_.FileArrived());
    EXPECT_EQ(std::string(window_.FileName()), c.want);
    window_.ClearLatches();
  }
}

}  // namespace
}  // namespace qumbra
