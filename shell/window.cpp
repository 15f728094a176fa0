/*
 * Ties window objects to native windows through one registry keyed by native id, which lets FromId
 * turn an id back into its object. Create enters the object before it sends kWmCreate, and Destroy
 * takes it out after kWmDestroy, so both handlers run with a live native window. Messages sent
 * from here go through Dispatch, which stores them for DefaultHandling and then calls the virtual
 * HandleMessage. The registry has no lock, so its users must share one thread.
 */
#include "shell/window.h"

#include <map>
#include <vector>

#include "platform/sdl_window.h"

namespace qumbra {

namespace {

// Never destroyed: window objects that are static globals leave it at exit.
std::map<uint32_t, Window*>& Registry() {
  static auto* windows = new std::map<uint32_t, Window*>();
  return *windows;
}

}  // namespace

bool CenterWindowRect(uint32_t, uint32_t, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  WorkArea area;
  if (!DesktopWorkArea(area)) return false;
  // A work area from 100 to 1920 and a width of 640 give x = 100 + (1920 - 640 - 100) / 2 = 690.
  x = area.left + (area.right - width - area.left) / 2;
  y = area.top + (area.bottom - height - area.top) / 2;
  return true;
}

void PostQuitMessage(int32_t code) { PostNativeQuit(code); }

Window::Window() = default;

Window::~Window() {
  // Removes the entry so FromId cannot return a dead object; no kWmDestroy is sent here. After
  // Destroy there is no native window and nothing left to erase.
  if (native_) Registry().erase(nativeId_);
}

intptr_t Window::HandleMessage(uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case kWmCreate:
      return OnCreate() ? 0 : -1;
    case kWmDestroy:
      OnDestroy();
      return 0;
    case kWmPaint:
      OnPaint();
      return 0;
    default:
      return DefaultHandling();
  }
}

void Window::OnDestroy() { PostQuitMessage(0); }

bool Window::OnActivate(uintptr_t wParam, intptr_t) {
  // wParam 0x00010000 has low 0 and high 1: inactive and minimized, so true. 0x00010001 is active,
  // so false.
  const uint32_t low = static_cast<uint32_t>(wParam & 0xFFFF);
  const uint32_t high = static_cast<uint32_t>((wParam >> 16) & 0xFFFF);
  active_ = low != 0;
  minimizedInactive_ = high != 0 && low == 0;
  return minimizedInactive_;
}

intptr_t Window::DefaultHandling() {
  // Tests the stored message, so a nested Dispatch made earlier in the same handler changes what
  // is seen here.
  if (message_ == kWmClose) Destroy();
  return 0;
}

intptr_t Window::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  message_ = message;
  wParam_ = wParam;
  lParam_ = lParam;
  return HandleMessage(message, wParam, lParam);
}

bool Window::Create(const WindowCreateParams& params) {
  if (native_) return false;
  int32_t x = 0, y = 0, width = params.width, height = params.height;
  // One default dimension is enough to leave size and position to the system; placeAtOrigin then
  // has no effect.
  bool systemPlaced = width == kCwUseDefault || height == kCwUseDefault;
  if (systemPlaced) {
    width = height = 0;  // all four are the system's
  } else {
    if (!CenterWindowRect(params.style, params.exStyle, x, y, width, height)) x = y = 0;
    if (params.placeAtOrigin) x = y = 0;
  }
  NativeWindow* native = NativeWindow::Create(params.title, x, y, width, height, systemPlaced);
  if (native == nullptr) return false;
  native_.reset(native);
  nativeId_ = native->Id();
  Registry()[nativeId_] = this;
  if (Dispatch(kWmCreate, 0, 0) == -1) {
    // Refused: the window goes without a WM_DESTROY, as the system does it.
    Registry().erase(nativeId_);
    native_.reset();
    return false;
  }
  return true;
}

void Window::Destroy() {
  if (!native_ || destroying_) return;
  // Stops a Destroy called from within OnDestroy from sending kWmDestroy again.
  destroying_ = true;
  Dispatch(kWmDestroy, 0, 0);
  Registry().erase(nativeId_);
  native_.reset();
  destroying_ = false;
}

void Window::Show() {
  if (native_) native_->Show();
}

void Window::Invalidate() {
  if (native_) InvalidateNativeWindow(nativeId_);
}

uint32_t Window::SetTimer(uint32_t timerId, uint32_t periodMs) {
  if (!native_ || timerId == 0) return 0;
  return SetNativeTimer(nativeId_, timerId, periodMs) ? timerId : 0;
}

void Window::KillTimer(uint32_t timerId) {
  if (native_) KillNativeTimer(nativeId_, timerId);
}

bool Window::PresentPixels(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes) {
  return native_ && native_->Present(pixels, width, height, pitchBytes);
}

Window* Window::FromId(uint32_t nativeId) {
  auto it = Registry().find(nativeId);
  return it != Registry().end() ? it->second : nullptr;
}

void Window::CloseAll() {
  // Ids are copied first because a close can erase registry entries and break the iteration. Each
  // is looked up again, since closing one window may have removed another.
  std::vector<uint32_t> ids;
  for (const auto& [id, window] : Registry()) ids.push_back(id);
  for (uint32_t id : ids)
    if (Window* window = FromId(id)) window->Dispatch(kWmClose, 0, 0);
}

}  // namespace qumbra
