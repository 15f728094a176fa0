/*
 * Picks an integer window scale, applies it to the native window and passes finished frames on.
 * Create has to succeed first: it stores the window that SetMode and Present work on, and both
 * return false without one.
 */
#include "player_app/display.h"

#include <algorithm>

#include "gfx/dib_surface16.h"
#include "platform/sdl_window.h"
#include "shell/window.h"

namespace qumbra {

namespace {

constexpr int32_t kWindowFrameAllowance = 48;  // pixels: a title bar and borders

}  // namespace

int32_t ChooseWindowScale(const WorkArea& area) {
  const int32_t width = area.right - area.left;
  const int32_t height = area.bottom - area.top - kWindowFrameAllowance;
  // A work area of 1920 x 1040 gives min(1920 / 640, 992 / 480) = 2. One too small for a single
  // frame gives 0, which the clamp raises to 1.
  const int32_t fit = std::min(width / kFrameWidth, height / kFrameHeight);
  return std::clamp(fit, 1, kMaxWindowScale);
}

bool Display::Create(Window& window, int32_t scale) {
  NativeWindow* native = window.Handle();
  if (native == nullptr) return false;
  if (scale <= 0) {
    WorkArea area;
    scale = DesktopWorkArea(area) ? ChooseWindowScale(area) : 1;
  }
  // Nothing is stored before the handle check, so a failed Create leaves the display as it was.
  window_ = &window;
  scale_ = std::clamp(scale, 1, kMaxWindowScale);
  fullScreen_ = false;
  native->SetFrameScale(kFrameWidth, kFrameHeight, scale_);
  native->CenterFramed();
  return true;
}

bool Display::SetMode(bool fullScreen) {
  NativeWindow* native = window_ != nullptr ? window_->Handle() : nullptr;
  if (native == nullptr) return false;
  if (!native->SetFullScreen(fullScreen)) return false;
  fullScreen_ = fullScreen;
  if (!fullScreen) native->CenterFramed();
  return true;
}

bool Display::Present(const DibSurface16& frame) {
  if (window_ == nullptr) return false;
  return window_->PresentPixels(frame.Pixels(), frame.Width(), frame.Height(), frame.PitchBytes());
}

}  // namespace qumbra
