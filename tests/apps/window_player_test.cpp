// The windowed qumplay as a user meets it: its window on an X server of the
// test's own with a window manager, clicked and keyed through the X server
// (xdotool), looked at in screenshots of the whole screen, and driven from
// other processes: a second start, --remote and clients that misbehave on
// its socket.
#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/bitmap_file.h"
#include "run_command.h"
#include "support/jack_server.h"
#include "support/raw_socket_client.h"
#include "support/temp_file.h"
#include "x_session.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr const char* kTitle = "qumbra 0.70 \\[qumplay ver.\\]";  // a regular expression for xdotool

// Ink of the fonts, as the player recolours them.
constexpr uint16_t kInkNormal = 0x739C;  // txnm
constexpr uint16_t kInkDark = 0x5294;    // txnmdk: a muted channel's label
constexpr uint16_t kInkMenu = 0x0422;    // txnmbl: the menu texts

// A rectangle of the 640 x 480 frame, right and bottom exclusive.
struct Area {
  int left, top, right, bottom;
};
constexpr Area kClockNow = {3, 392, 3 + 8 * 6, 400};          // current time, 8 cells of 6 pixels
constexpr Area kSongTotals[] = {{3 + 11 * 6, 392, 3 + 19 * 6, 400},  // the song's length
                                {3 + 5 * 6, 408, 3 + 9 * 6, 416}};   // its last bar
constexpr Area kViewArea = {212, 64, 632, 384};
constexpr Area kFpsText = {576, 4, 576 + 10 * 6, 12};
constexpr Area kTitleImage = {0, 44, 212, 64};

// A screenshot seen as the frame: frame pixel (x, y) is the top-left screen
// pixel of its scale x scale block at the frame's origin on the screen.
struct Frame {
  const ScreenShot& shot;
  int left, top, scale;
  uint16_t At(int x, int y) const {
    return shot.At555(static_cast<uint32_t>(left + x * scale), static_cast<uint32_t>(top + y * scale));
  }
  std::vector<uint16_t> Pixels(const Area& a) const {
    std::vector<uint16_t> pixels;
    for (int y = a.top; y < a.bottom; ++y)
      for (int x = a.left; x < a.right; ++x) pixels.push_back(At(x, y));
    return pixels;
  }
  int Count(const Area& a, uint16_t colour) const {
    int n = 0;
    for (uint16_t p : Pixels(a)) n += p == colour;
    return n;
  }
};

// Whether the peer has closed the connection (after any answer it sent).
bool ClosedByPeer(const Fd& client) {
  char bytes[256];
  for (;;) {
    const ssize_t n = ::recv(client.fd, bytes, sizeof bytes, 0);
    if (n > 0) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// A copy of qumplay in a folder of its own with its data files, a
// setting.dat of the test's, songs, a private runtime folder for its socket
// and an X server with a window manager.
class WindowPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    fs::copy_file(QUMPLAY_PATH, Program());
    fs::copy_file(QUMPLAY_DESKTOP_PATH, Folder() / "qumplay-desktop");  // the modes qumplay hands over
    for (const char* data : {"bmp.dat", "fnm.dat", "fsm.dat", "inst.dat", "fmstone.dat"})
      fs::copy_file(fs::path(QUMBRA_BIN_DIR) / data, Folder() / data);
    // The defaults, with no output: nothing here listens to the sound.
    std::ofstream(Folder() / "setting.dat", std::ios::binary) << std::string("\x03\x01\x00\x02\x02\x02\x03\x00\x01\x02\x00", 11);
    fs::create_directory(Songs());
    fs::copy_file(fs::path(SHARED_MIDI_DIR) / "freedoom-d_e1m1.mid", Songs() / "first.mid");
    fs::copy_file(fs::path(SHARED_MIDI_DIR) / "freedoom-d_e4m4.mid", Songs() / "other.mid");
    for (const fs::path& run : {Runtime(), Folder() / "nobody"}) {
      fs::create_directory(run);
      fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    }
    ASSERT_TRUE(LoadBitmapFile((Folder() / "bmp.dat").c_str(), sheet_));
    std::string why;
    ASSERT_TRUE(x_.Start(kScreenWidth, kScreenHeight, true, why)) << why;
    env_ = "DISPLAY=" + x_.Display() + " XDG_RUNTIME_DIR=" + Quote(Runtime().string()) + " SDL_AUDIODRIVER=dummy";
#ifdef QUMBRA_SANITIZED_BUILD
    // The session bus library that SDL's X11 video opens keeps a buffer to
    // the end of the process; not ours to free.
    std::ofstream(Folder() / "lsan.supp") << "leak:libdbus-1.so\n";
    env_ += " LSAN_OPTIONS=suppressions=" + Quote((Folder() / "lsan.supp").string()) + ":print_suppressions=0";
#endif
  }

  void TearDown() override {
    for (const auto& entry : players_) {
      const pid_t pid = entry.first;
      if (Exited(pid)) continue;
      kill(pid, SIGKILL);
      WaitForExit(pid);
    }
    x_.Stop();
  }

  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  fs::path Songs() const { return Folder() / "songs"; }
  fs::path Runtime() const { return Folder() / "run"; }
  std::string Program() const { return (Folder() / "qumplay").string(); }
  std::string Log() const { return (Folder() / "player.log").string(); }

  // Starts the player with these arguments (already quoted for the shell)
  // from the songs folder; its standard output and error go to Log().
  pid_t Start(const std::string& args) {
    const pid_t pid =
        StartCommand("env -C " + Quote(Songs().string()) + " " + env_ + " " + Quote(Program()) + " " + args, Log(), Log());
    players_[pid] = std::nullopt;
    return pid;
  }
  // A started player's exit status once it has ended; nothing while it runs.
  std::optional<int> Exited(pid_t pid) {
    std::optional<int>& known = players_[pid];
    int status = 0;
    if (!known && waitpid(pid, &status, WNOHANG) == pid) known = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return known;
  }
  void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    const int status = WaitForExit(pid);
    players_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs qumplay to its end from the songs folder.
  CommandResult Run(const std::string& args, const std::string& env = "") {
    return RunCommand("cd " + Quote(Songs().string()) + " && " + env_ + " " + env + " timeout 60 " +
                      Quote(Program()) + " " + args);
  }

  // The player's main window once it is shown, and where its client area
  // (the frame's top-left) lies on the screen.
  void FindWindow() {
    const CommandResult found = x_.X(std::string("xdotool search --sync --onlyvisible --name '^") + kTitle + "$'");
    ASSERT_EQ(found.status, 0) << "no window: " << ReadFile(Log());
    window_ = found.out.substr(0, found.out.find('\n'));
    FindOrigin();
    // The window manager gives a new window the focus; keys need it.
    ASSERT_EQ(x_.X("xdotool windowfocus --sync " + window_).status, 0);
  }
  void FindOrigin() {
    // xdotool's own window position counts the frame's offset twice under a
    // reparenting window manager; the pointer's does not.
    const CommandResult at = x_.X("xdotool mousemove --window " + window_ + " 0 0 getmouselocation");
    ASSERT_EQ(std::sscanf(at.out.c_str(), "x:%d y:%d", &left_, &top_), 2) << at.out;
    PointerAway();
  }
  std::pair<int, int> ClientSize() {
    const std::string geometry = x_.X("xdotool getwindowgeometry " + window_).out;
    int width = 0, height = 0;
    const size_t at = geometry.find("Geometry: ");
    if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
      return {0, 0};
    return {width, height};
  }

  // The player reads the pointer from the X server's input devices, which
  // a warp (xdotool mousemove) does not go through: a relative move (XTEST)
  // or a button tells it where the pointer went.
  void MoveTo(int x, int y) {
    x_.X("xdotool mousemove " + std::to_string(x - 1) + " " + std::to_string(y) + " mousemove_relative 1 0");
  }
  // Out of the frame, so that the player's own pointer hides nothing.
  void PointerAway() { MoveTo(4, 4); }
  // A press held long enough for the frames to see it go down and come up
  // in different frames, at frame pixel (x, y).
  void Click(int x, int y, int scale = 1) {
    MoveTo(left_ + x * scale, top_ + y * scale);
    x_.X("xdotool mousedown 1 sleep 0.3 mouseup 1");
    PointerAway();
  }

  ScreenShot Shot(const std::string& name = "shot") {
    const std::string xwd = (Folder() / (name + ".xwd")).string();
    ScreenShot shot = x_.Shot(xwd);
    const char* keep = std::getenv("QUMBRA_SHOT_DIR");
    if (keep != nullptr && name != "shot" && OnPath("ffmpeg")) {
      std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(test.begin(), test.end(), '/', '-');
      // Opaque: the dump's unused fourth byte would read as transparency.
      RunCommand("ffmpeg -loglevel error -y -i " + Quote(xwd) + " -pix_fmt rgb24 " +
                 Quote((fs::path(keep) / (test + "-" + name + ".png")).string()));
    }
    return shot;
  }
  Frame Framed(const ScreenShot& shot, int scale = 1) const { return Frame{shot, left_, top_, scale}; }

  // Waits until a screenshot of the frame shows what check wants; the last
  // shot for the messages.
  bool WaitForFrame(const std::function<bool(const Frame&)>& check, ScreenShot& last, int scale = 1) {
    return WaitFor(
        [&] {
          last = Shot();
          return last.valid && check(Framed(last, scale));
        },
        seconds(30));
  }
  // Two screenshots apart in time differ here: the player draws and plays.
  bool Changes(const Area& area) {
    ScreenShot first = Shot();
    const std::vector<uint16_t> before = Framed(first).Pixels(area);
    ScreenShot later;
    return WaitForFrame([&](const Frame& f) { return f.Pixels(area) != before; }, later);
  }
  // Stays the same over half a second of frames.
  bool Stands(const Area& area) {
    ScreenShot last;
    return WaitForFrame(
        [&](const Frame& f) {
          const std::vector<uint16_t> now = f.Pixels(area);
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          ScreenShot again = Shot();
          return Framed(again).Pixels(area) == now;
        },
        last);
  }
  std::vector<uint16_t> Totals(const Frame& f) const {
    std::vector<uint16_t> pixels;
    for (const Area& a : kSongTotals) {
      const std::vector<uint16_t> part = f.Pixels(a);
      pixels.insert(pixels.end(), part.begin(), part.end());
    }
    return pixels;
  }

  uint16_t Sheet(int x, int y) const { return sheet_.pixels[static_cast<size_t>(y * sheet_.width + x)]; }
  // The share of menu button k's pixels, its text left out, that show the
  // picture at sheet row sheetY: 128 normal, 160 the current screen's.
  double MenuPicture(const Frame& f, int k, int sheetY) const {
    int same = 0, total = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint16_t p = f.At(64 * k + x, y);
        if (p == kInkMenu) continue;
        ++total;
        same += p == Sheet(x, sheetY + y);
      }
    return total > 0 ? static_cast<double>(same) / total : 0.0;
  }
  bool ShowsScreen(const Frame& f, int screen) const { return MenuPicture(f, screen - 1, 160) > 0.95; }
  // Pixels of the full keyboard view unlike its keyboards at rest: sixteen
  // rows of ten octaves of the sheet's small keyboard (42 x 20 at (0, 8)).
  int KeysLit(const Frame& f) const {
    int lit = 0;
    for (int y = kViewArea.top; y < kViewArea.bottom; ++y)
      for (int x = kViewArea.left; x < kViewArea.right; ++x)
        lit += f.At(x, y) != Sheet((x - kViewArea.left) % 42, 8 + (y - kViewArea.top) % 20);
    return lit;
  }
  // Pixels of a panel, checked within the area check, unlike the panel
  // drawer's picture: sheet column 0 for the top 8 rows, then the body
  // colour (0, 7); bottom and right edges (1, 0), the left edge (0, 0) over all.
  int PanelWrong(const Frame& f, const Area& panel, const Area& check) const {
    int wrong = 0;
    for (int y = check.top; y < check.bottom; ++y)
      for (int x = check.left; x < check.right; ++x) {
        uint16_t want = y - panel.top < 8 ? Sheet(0, y - panel.top) : Sheet(0, 7);
        if (y == panel.bottom - 1 || x == panel.right - 1) want = Sheet(1, 0);
        if (x == panel.left) want = Sheet(0, 0);
        wrong += f.At(x, y) != want;
      }
    return wrong;
  }
  // The view header's scroll bar (212, 56, length 420) is drawn over the
  // header panel's body.
  bool ScrollBarShown(const Frame& f) const {
    return f.Count({213, 57, 631, 63}, Sheet(0, 7)) < 100;
  }

  TempFile anchor_{"", "anchor"};
  BitmapImage sheet_;
  XSession x_;
  std::string env_;
  std::map<pid_t, std::optional<int>> players_;  // started, with the exit status once reaped
  std::string window_;
  int left_ = 0, top_ = 0;
};

// Each menu button switches to its screen while a song plays; around every
// screen the frame stays the same.
TEST_F(WindowPlayer, ShowsEveryScreenOfTheMenuWhileASongPlays) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  ScreenShot shot;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 1) && KeysLit(f) > 0; }, shot))
      << "KB.FULL first, with keys of the playing song lit";
  EXPECT_TRUE(Changes(kClockNow)) << "the clock runs";

  std::map<int, std::vector<uint16_t>> views;
  for (int screen : {2, 3, 4, 5, 6, 1}) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    Click(64 * (screen - 1) + 32, 8);
    ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, screen); }, shot));
    shot = Shot("screen" + std::to_string(screen));
    const Frame f = Framed(shot);
    for (int k = 0; k < 6; ++k) {
      if (k == screen - 1) continue;
      EXPECT_GT(MenuPicture(f, k, 128), 0.95) << "menu button " << k + 1 << " at rest";
    }
    EXPECT_EQ(PanelWrong(f, {0, 464, 640, 480}, {0, 464, 640, 480}), 0) << "bottom panel";
    // The scroll bar's right end line lies on the right edge's column 632.
    EXPECT_EQ(PanelWrong(f, {632, 44, 640, 384}, {632, 64, 640, 384}), 0) << "right edge";
    EXPECT_EQ(PanelWrong(f, {384, 0, 640, 16}, {384, 0, 576, 16}), 0) << "top right, left of the frame rate";
    EXPECT_GT(f.Count(kFpsText, kInkNormal), 40) << "frame rate text";
    EXPECT_EQ(ScrollBarShown(f), screen >= 2 && screen <= 4);
    views[screen] = f.Pixels(kViewArea);
  }
  // The two keyboards and the drum flow each show a view of their own.
  EXPECT_NE(views[1], views[2]);
  EXPECT_NE(views[1], views[5]);
  EXPECT_NE(views[2], views[5]);
}

// Alt+Enter covers the screen with the frame at the largest scale that fits
// (2 on 1280 x 1024, 32 rows of border above and below), and back.
TEST_F(WindowPlayer, AltEnterSwitchesToFullScreenAndBackOncePerPress) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  ScreenShot windowed;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 1); }, windowed));
  const std::vector<uint16_t> title = Framed(windowed).Pixels(kTitleImage);

  // Held down: one switch however many frames see the keys.
  ASSERT_EQ(x_.X("xdotool keydown alt+Return").status, 0);
  const bool covered = WaitFor([&] { return ClientSize() == std::pair{kScreenWidth, kScreenHeight}; }, seconds(30));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // many frames with the keys down
  const auto held = ClientSize();
  ScreenShot full = Shot("fullscreen");
  x_.X("xdotool keyup alt+Return");
  ASSERT_TRUE(covered) << "no full screen";
  EXPECT_EQ(held, (std::pair{kScreenWidth, kScreenHeight})) << "switched back while held";
  const Frame big{full, 0, (kScreenHeight - 2 * 480) / 2, 2};
  EXPECT_EQ(big.Pixels(kTitleImage), title);
  int notDoubled = 0;
  for (int y = kTitleImage.top; y < kTitleImage.bottom; ++y)
    for (int x = kTitleImage.left; x < kTitleImage.right; ++x)
      notDoubled += full.At555(2 * x + 1, 2 * y + 33) != big.At(x, y);
  EXPECT_EQ(notDoubled, 0);
  EXPECT_EQ(full.At(kScreenWidth / 2, 10), 0u) << "black above the frame";

  ASSERT_EQ(x_.X("xdotool key alt+Return").status, 0);
  ASSERT_TRUE(WaitFor([&] { return ClientSize() == std::pair{640, 480}; }, seconds(30))) << "not back";
  ScreenShot back;
  ASSERT_TRUE(WaitFor(
      [&] {
        FindOrigin();
        back = Shot("windowed-again");
        return Framed(back).Pixels(kTitleImage) == title;
      },
      seconds(30)))
      << "the frame is not shown 1:1 in the window again";
  // Centred; the window manager's title bar above the client moves the
  // client down by up to its height.
  EXPECT_NEAR(left_ + 320, kScreenWidth / 2, 4);
  EXPECT_NEAR(top_ + 240, kScreenHeight / 2, 24);
}

// --scale 2: a 1280 x 960 client with every frame pixel doubled, and the
// pointer read back at frame resolution.
TEST_F(WindowPlayer, ScaleTwoDoublesEveryPixelAndHitsAtHalfTheScreenPosition) {
  Start("--scale 2 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  EXPECT_EQ(ClientSize(), (std::pair{1280, 960}));
  ScreenShot shot;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 1); }, shot, 2));
  shot = Shot("scale2");
  const Frame f = Framed(shot, 2);
  int notDoubled = 0, titleWrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint16_t p = f.At(x, y);
      const uint32_t sx = static_cast<uint32_t>(left_ + 2 * x), sy = static_cast<uint32_t>(top_ + 2 * y);
      notDoubled += shot.At555(sx + 1, sy) != p || shot.At555(sx, sy + 1) != p || shot.At555(sx + 1, sy + 1) != p;
    }
  for (int y = kTitleImage.top; y < kTitleImage.bottom; ++y)
    for (int x = kTitleImage.left; x < kTitleImage.right; ++x) titleWrong += f.At(x, y) != Sheet(x, 68 + y - 44);
  EXPECT_EQ(notDoubled, 0);
  EXPECT_EQ(titleWrong, 0) << "the title image of the sheet at (0, 44)";

  Click(64 + 32, 8, 2);  // KB.HALF
  EXPECT_TRUE(WaitForFrame([&](const Frame& g) { return ShowsScreen(g, 2); }, shot, 2)) << "the click missed";
}

// A second start hands its song to the running player and exits at once.
TEST_F(WindowPlayer, ASecondStartHandsItsSongOverAndExits) {
  fs::copy_file(Songs() / "first.mid", Songs() / "my song.mid");
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  ASSERT_TRUE(Changes(kClockNow)) << "not playing";
  ScreenShot shot = Shot("first-song");
  const std::vector<uint16_t> firstTotals = Totals(Framed(shot));
  auto windows = [&] { return x_.X(std::string("xdotool search --name '^") + kTitle + "$'").out; };
  const std::string oneWindow = windows();

  const auto start = std::chrono::steady_clock::now();
  const CommandResult second = Run("other.mid");  // relative: the sender makes it absolute
  EXPECT_EQ(second.status, 255) << second.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(windows(), oneWindow) << "no second window";
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return Totals(f) != firstTotals; }, shot))
      << "the other song's length and bars are not shown";
  shot = Shot("other-song");
  const std::vector<uint16_t> otherTotals = Totals(Framed(shot));
  EXPECT_TRUE(Changes(kClockNow)) << "the other song plays";

  const CommandResult bare = Run("");
  EXPECT_EQ(bare.status, 255) << bare.err;
  EXPECT_TRUE(Changes(kClockNow)) << "plays on";
  EXPECT_EQ(Totals(Framed(shot = Shot())), otherTotals) << "a start without a song changes nothing";

  const CommandResult spaced = Run("'my song.mid'");
  EXPECT_EQ(spaced.status, 255) << spaced.err;
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return Totals(f) == firstTotals; }, shot))
      << "a path with a space, relative to the sender";

  // A launcher may pass the path in double quotes, which are no part of it.
  const CommandResult quoted = Run("'\"other.mid\"'");
  EXPECT_EQ(quoted.status, 255) << quoted.err;
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return Totals(f) == otherTotals; }, shot))
      << "a path in double quotes";
}

// --remote: the player's answer is the exit status.
TEST_F(WindowPlayer, RemoteCommandsAreAnsweredAndCarriedOut) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  ScreenShot shot;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return KeysLit(f) > 0; }, shot)) << "not playing";
  const std::vector<uint16_t> firstTotals = Totals(Framed(shot));

  enum class Then { kStopped, kPlaysOther, kPlaysOn };
  struct Case {
    std::string args;
    int status;
    Then then;
  };
  const Case cases[] = {
      {"stop", 0, Then::kStopped},
      {"playfile " + Quote((Songs() / "other.mid").string()), 0, Then::kPlaysOther},
      {"playfile", 1, Then::kPlaysOn},
      {"rewind", 1, Then::kPlaysOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandResult r = Run("--remote " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.status == 0 ? "acknowledged\n" : "refused\n");
    switch (c.then) {
      case Then::kStopped:
        EXPECT_TRUE(Stands(kClockNow)) << "the clock still runs";
        EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return KeysLit(f) == 0; }, shot)) << "notes still sound";
        break;
      case Then::kPlaysOther:
        EXPECT_TRUE(Changes(kClockNow)) << "not playing";
        EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return Totals(f) != firstTotals; }, shot));
        break;
      case Then::kPlaysOn:
        EXPECT_TRUE(Changes(kClockNow)) << "stopped";
        break;
    }
  }
  shot = Shot("stopped");
  const CommandResult nobody = Run("--remote stop", "XDG_RUNTIME_DIR=" + Quote((Folder() / "nobody").string()));
  EXPECT_EQ(nobody.status, 2) << "no player in that runtime folder";
  EXPECT_NE(nobody.err, "");
}

// Clients that send too much, too little or nonsense, and many at once, are
// dropped; the player keeps drawing and still answers a proper client.
TEST_F(WindowPlayer, ShrugsOffHostileClientsOfItsSocket) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  ASSERT_TRUE(Changes(kClockNow)) << "not playing";
  const std::string socket = (Runtime() / "qumplay" / "socket").string();

  Fd oversized = ConnectTo(socket);
  ASSERT_GE(oversized.fd, 0);
  SendAll(oversized, std::string("\xFF\xFF", 2) + std::string(8190, 'x'));
  Fd slow = ConnectTo(socket);
  ASSERT_GE(slow.fd, 0);
  SendAll(slow, std::string("\x00\x20" "execute\0TMI", 13));  // and never the rest
  Fd garbage = ConnectTo(socket);
  ASSERT_GE(garbage.fd, 0);
  std::mt19937 random(7);
  std::string noise(512, '\0');
  for (char& b : noise) b = static_cast<char>(random());
  SendAll(garbage, noise);
  std::vector<Fd> crowd;
  for (int i = 0; i < 50; ++i) crowd.push_back(ConnectTo(socket));
  for (const Fd& c : crowd) ASSERT_GE(c.fd, 0);

  EXPECT_TRUE(Changes(kClockNow)) << "the window stopped drawing";
  EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(oversized); }, seconds(30))) << "oversized request kept";
  EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(garbage); }, seconds(30))) << "garbage kept";
  EXPECT_TRUE(WaitFor([&] { return ClosedByPeer(slow); }, seconds(30))) << "a partial request kept forever";
  const CommandResult stop = Run("--remote stop");
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_TRUE(Stands(kClockNow)) << "stop not carried out";
  ScreenShot shot = Shot("after-hostile-clients");
  EXPECT_GT(Framed(shot).Count(kFpsText, kInkNormal), 40);
}

// A player killed outright leaves its socket behind; the next one replaces
// it and is reachable.
TEST_F(WindowPlayer, ReplacesTheSocketOfAKilledPlayer) {
  const pid_t first = Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  const fs::path socket = Runtime() / "qumplay" / "socket";
  ASSERT_TRUE(fs::exists(socket));
  Kill(first);
  ASSERT_TRUE(fs::exists(socket)) << "nothing stale to replace";
  ASSERT_TRUE(WaitFor([&] { return x_.X(std::string("xdotool search --name '^") + kTitle + "$'").status != 0; },
                      seconds(30)));

  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  EXPECT_TRUE(Changes(kClockNow)) << "the new player does not play";
  const CommandResult stop = Run("--remote stop");
  EXPECT_EQ(stop.status, 0) << stop.err;
}

struct MissingFile {
  const char* name;
  const char* file;
  const char* message;
};

void PrintTo(const MissingFile& c, std::ostream* os) { *os << "without " << c.file; }

class WindowPlayerStartUp : public WindowPlayer, public ::testing::WithParamInterface<MissingFile> {};

// A data file that is missing stops the start with a message box after the
// main window exists; OK (Return) ends the program with 255.
TEST_P(WindowPlayerStartUp, ShowsItsMessageBoxAndExits) {
  const MissingFile& c = GetParam();
  fs::remove(Folder() / c.file);
  // The box has no name, nor does much else: it is the window shown by an
  // X client (X resource ids carry the client's number above bit 21) that
  // showed none before, neither the server (the root) nor the window
  // manager.
  auto shownIds = [&] {
    std::vector<unsigned long> ids;
    const std::string out = x_.X("xdotool search --onlyvisible --name '.*'").out;
    for (size_t at = 0; at < out.size();) {
      const size_t end = std::min(out.find('\n', at), out.size());
      if (end > at) ids.push_back(std::stoul(out.substr(at, end - at)));
      at = end + 1;
    }
    return ids;
  };
  std::set<unsigned long> clientsBefore = {0};
  for (unsigned long id : shownIds()) clientsBefore.insert(id >> 21);
  const pid_t player = Start("--scale 1 first.mid");
  std::string box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (unsigned long id : shownIds())
          if (!clientsBefore.count(id >> 21)) box = std::to_string(id);
        return !box.empty();
      },
      seconds(30)))
      << "no message box: " << ReadFile(Log());
  EXPECT_FALSE(Exited(player)) << "the box waits for OK";
  EXPECT_EQ(x_.X(std::string("xdotool search --name '^") + kTitle + "$'").status, 0) << "main window created first";
  EXPECT_EQ(ReadFile(Log()), std::string(c.message) + "\n");
  {
    // The box shows its text: the pixels of its client area are not all one colour.
    const CommandResult at = x_.X("xdotool mousemove --window " + box + " 0 0 getmouselocation");
    int bx = 0, by = 0;
    ASSERT_EQ(std::sscanf(at.out.c_str(), "x:%d y:%d", &bx, &by), 2) << at.out;
    PointerAway();
    ScreenShot shot;
    EXPECT_TRUE(WaitFor(
        [&] {
          shot = Shot(std::string("box-") + c.name);
          const uint32_t background = shot.At(static_cast<uint32_t>(bx + 2), static_cast<uint32_t>(by + 2));
          int ink = 0;
          for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
              ink += shot.At(static_cast<uint32_t>(bx + x), static_cast<uint32_t>(by + y)) != background;
          return ink > 50;
        },
        seconds(30)));
  }
  ASSERT_EQ(x_.X("xdotool windowfocus --sync " + box + " key Return").status, 0);
  std::optional<int> status;
  EXPECT_TRUE(WaitFor([&] { return (status = Exited(player)).has_value(); }, seconds(30))) << "OK did not end it";
  EXPECT_EQ(status, 255);
}

INSTANTIATE_TEST_SUITE_P(MissingData, WindowPlayerStartUp,
                         ::testing::Values(MissingFile{"SpriteSheet", "bmp.dat", "dib0 create error"},
                                           MissingFile{"Font", "fnm.dat", "txnm create error"}),
                         [](const ::testing::TestParamInfo<MissingFile>& p) { return std::string(p.param.name); });

// The mouse as the X server delivers it: a channel button mutes and a knob
// follows a drag both ways.
TEST_F(WindowPlayer, ChannelButtonsAndKnobsFollowTheMouse) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  constexpr Area kLabelA03 = {3, 69 + 2 * 20, 3 + 3 * 6, 69 + 2 * 20 + 8};
  constexpr Area kViewKnobText = {132, 37, 150, 43};  // right-aligned to x 150 below the knob at (144, 30)
  ScreenShot shot;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 1); }, shot));
  EXPECT_GT(Framed(shot).Count(kLabelA03, kInkNormal), 10);
  const std::vector<uint16_t> knobText = Framed(shot).Pixels(kViewKnobText);

  Click(11, 112);
  EXPECT_TRUE(WaitForFrame(
      [&](const Frame& f) { return f.Count(kLabelA03, kInkDark) > 10 && f.Count(kLabelA03, kInkNormal) == 0; }, shot))
      << "channel 3 not shown muted";
  Shot("muted-a03");
  Click(11, 112);
  EXPECT_TRUE(WaitForFrame(
      [&](const Frame& f) { return f.Count(kLabelA03, kInkNormal) > 10 && f.Count(kLabelA03, kInkDark) == 0; }, shot))
      << "channel 3 not heard again";

  auto drag = [&](int dx) {
    MoveTo(left_ + 144, top_ + 30);
    x_.X("xdotool mousedown 1 sleep 0.3 mousemove_relative -- " + std::to_string(dx) + " 0 sleep 0.3 mouseup 1");
    PointerAway();
  };
  drag(35);  // 3 steps of 10 pixels: "+3"
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return f.Pixels(kViewKnobText) != knobText; }, shot))
      << "the knob's value did not change";
  Shot("knob-dragged");
  drag(-35);
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return f.Pixels(kViewKnobText) == knobText; }, shot))
      << "dragged back, the knob does not show its first value";
  Shot("knob-restored");
}

// The option screen through the mouse: a choice clicked turns green, APPLY
// makes it the running setting (the mute-level knob takes the new default)
// and only SAVE writes setting.dat.
TEST_F(WindowPlayer, TheOptionScreenAppliesAndSavesAChoiceClickedWithTheMouse) {
  Start("--scale 1 first.mid");
  ASSERT_NO_FATAL_FAILURE(FindWindow());
  constexpr Area kMuteKnobText = {12, 37, 30, 43};  // right-aligned below the knob at (24, 30)
  constexpr Area kChoiceTen = {528, 224, 528 + 4 * 6, 232};  // DEF-MUTELV "[10]": row 8, choice 5 of 36 pixels
  constexpr uint16_t kInkChosen = 0x43F0;  // txnmbr
  auto savedMuteLevel = [&] {
    std::ifstream file(Folder() / "setting.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.size() == 11 ? static_cast<int>(bytes[6]) : -1;
  };
  ScreenShot shot;
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 1); }, shot));
  const std::vector<uint16_t> knobText = Framed(shot).Pixels(kMuteKnobText);

  Click(64 * 5 + 32, 8);
  ASSERT_TRUE(WaitForFrame([&](const Frame& f) { return ShowsScreen(f, 6); }, shot));
  EXPECT_EQ(Framed(shot).Count(kChoiceTen, kInkChosen), 0);
  Click(536, 228);
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return f.Count(kChoiceTen, kInkChosen) > 10; }, shot))
      << "[10] not chosen";
  Shot("option-chosen");
  EXPECT_EQ(Framed(shot).Pixels(kMuteKnobText), knobText) << "nothing applied yet";

  Click(358, 344);  // APPLY
  EXPECT_TRUE(WaitForFrame([&](const Frame& f) { return f.Pixels(kMuteKnobText) != knobText; }, shot))
      << "the mute-level knob did not take the applied level";
  EXPECT_EQ(savedMuteLevel(), 3) << "APPLY writes nothing";

  Click(486, 344);  // SAVE
  EXPECT_TRUE(WaitFor([&] { return savedMuteLevel() == 5; }, seconds(20))) << "SAVE did not write the choice";
  Shot("option-saved");
}

}  // namespace
}  // namespace qumbra::test
