#include "platform/program_name.h"

#include <sys/prctl.h>

#include <cstdlib>

namespace qumbra {

void PresentAs(const char* name) {
  prctl(PR_SET_NAME, name, 0, 0, 0);  // 15 characters at most
  // SDL takes these from the environment (the window class on X11 and
  // Wayland has no other setting), by default the executable's file name.
  setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 0);
  setenv("SDL_APP_NAME", name, 0);
}

}  // namespace qumbra
