#include "platform/system_message_box.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace qumbra {

namespace {

bool HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

void ShowSystemMessageBox(const char* text) {
  if (!HasDisplay()) return;
  // The system's default caption is empty; SDL's X11 and Wayland boxes take
  // an empty title as it is. Without owner, modal until OK. A failure (no
  // reachable display) leaves the line on stderr as the only report.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", text, nullptr);
}

}  // namespace qumbra
