#include "platform/message_box.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace qumbra {

namespace {

enum class Mode : uint8_t { kBoxes, kStderr, kTerminal };

// Messages come from the main thread and the player's timer thread.
std::mutex g_mutex;
Mode g_mode = Mode::kBoxes;
std::string g_held;      // the repeated message of the terminal modes
uint64_t g_heldCount = 0;

bool HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

void PrintHeldLocked() {
  if (g_heldCount == 0) return;
  if (g_heldCount == 1)
    std::fprintf(stderr, "%s\n", g_held.c_str());
  else
    std::fprintf(stderr, "%s (%llu times)\n", g_held.c_str(), static_cast<unsigned long long>(g_heldCount));
  std::fflush(stderr);
  g_held.clear();
  g_heldCount = 0;
}

}  // namespace

void SetMessageBoxesToStderrOnly(bool stderrOnly) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
  g_mode = stderrOnly ? Mode::kStderr : Mode::kBoxes;
}

void SetMessageBoxesToTerminal() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mode = Mode::kTerminal;
}

void FlushMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
}

void PrintErrorLine(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PrintHeldLocked();
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  std::fflush(stderr);
}

void ShowMessageBox(const char* text) {
  if (text == nullptr) text = "";
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_mode == Mode::kTerminal) {
      if (g_heldCount > 0 && g_held == text) {
        ++g_heldCount;
      } else {
        PrintHeldLocked();
        g_held = text;
        g_heldCount = 1;
      }
      return;
    }
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (g_mode == Mode::kStderr) return;
  }
  if (!HasDisplay()) return;
  // The system's default caption is empty; SDL's X11 and Wayland boxes take
  // an empty title as it is. Without owner, modal until OK. A failure (no
  // reachable display) leaves the line on stderr as the only report.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text, nullptr);
}

}  // namespace qumbra
