// A virtual X display of one test's own: Xvfb on a display number it picks
// itself (so tests running side by side never meet), optionally a window
// manager on it, the X tools run against it, and screenshots of the whole
// screen read back pixel by pixel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_command.h"

extern char** environ;

namespace qumbra::test {

// Polls done every 20 ms until it holds or the limit passes.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An X window dump (xwd) of a 24-bit screen: the pixel at (x, y) as 0xRRGGBB.
struct ScreenShot {
  bool valid = false;
  std::string bytes;
  uint32_t width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0, offset = 0;

  static uint32_t Be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
  }
  explicit ScreenShot(std::string file = "") : bytes(std::move(file)) {
    if (bytes.size() < 100) return;
    const uint32_t headerSize = Be32(bytes, 0), byteOrder = Be32(bytes, 28), colours = Be32(bytes, 76);
    width = Be32(bytes, 16);
    height = Be32(bytes, 20);
    bytesPerPixel = Be32(bytes, 44) / 8;
    bytesPerLine = Be32(bytes, 48);
    offset = headerSize + colours * 12;
    valid = byteOrder == 0 && (bytesPerPixel == 3 || bytesPerPixel == 4) &&
            bytes.size() >= size_t{offset} + size_t{bytesPerLine} * height;
  }
  uint32_t At(uint32_t x, uint32_t y) const {
    if (!valid || x >= width || y >= height) return 0;
    size_t at = offset + size_t{y} * bytesPerLine + size_t{x} * bytesPerPixel;
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16;
  }
  // The pixel narrowed to RGB555: however the 5-bit channels were widened
  // to 8, their top 5 bits are the original.
  uint16_t At555(uint32_t x, uint32_t y) const {
    const uint32_t p = At(x, y);
    return static_cast<uint16_t>((p >> 19 & 0x1F) << 10 | (p >> 11 & 0x1F) << 5 | (p >> 3 & 0x1F));
  }
};

class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() { Stop(); }

  // Xvfb with one screen of width x height x 24 and, when asked, openbox
  // (full screen needs a window manager); false, saying why, when either
  // does not come up within a generous limit.
  bool Start(int width, int height, bool windowManager, std::string& why) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
      why = "no pipe";
      return false;
    }
    // Xvfb writes the number of the display it found free to fd 3 once it
    // takes clients.
    std::vector<std::string> args = {"Xvfb",   "-displayfd", "3",   "-screen", "0", std::to_string(width) + "x" +
                                                                                       std::to_string(height) + "x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    const int rc = posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (rc != 0) {
      close(ready[0]);
      xvfb_ = -1;
      why = "Xvfb did not start";
      return false;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
      why = "Xvfb did not say which display it took";
      return false;
    }
    display_ = ":" + number;
    if (!windowManager) return true;
    // The desktop number is the window manager's, there once it manages the
    // screen. On a loaded machine openbox now and then never gets there (seen
    // once in a full parallel test run): a second one is started.
    for (int attempt = 0; attempt < 2; ++attempt) {
      wm_ = StartCommand("env DISPLAY=" + display_ + " openbox");
      if (wm_ > 0 && WaitFor([&] { return X("xdotool get_desktop").status == 0; }, std::chrono::seconds(30)))
        return true;
      if (wm_ > 0) {
        kill(wm_, SIGTERM);
        WaitForExit(wm_);
      }
      wm_ = -1;
    }
    why = "openbox did not come up";
    return false;
  }

  void Stop() {
    for (pid_t* pid : {&wm_, &xvfb_}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      WaitForExit(*pid);
      *pid = -1;
    }
  }

  const std::string& Display() const { return display_; }

  // An X tool's command line, run against this display.
  CommandResult X(const std::string& command) const {
    return RunCommand("DISPLAY=" + display_ + " timeout 30 " + command);
  }

  // The whole screen, also kept in the file xwdPath.
  ScreenShot Shot(const std::string& xwdPath) const {
    X("xwd -root -silent -out " + Quote(xwdPath));
    return ScreenShot(ReadFile(xwdPath));
  }

 private:
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

}  // namespace qumbra::test
