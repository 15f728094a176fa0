// The window framework both programs are built on: window objects bound to
// native top-level windows, receiving their messages through virtual
// operations, and the styles and message numbers they are created and
// dispatched with.
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

class NativeWindow;

// Message numbers as the desktop system numbers them.
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmCopyData = 0x004A;
inline constexpr uint32_t kWmMouseMove = 0x0200;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmRButtonUp = 0x0205;
// lParam: the dropped file's path, a NUL-terminated text valid during the call.
inline constexpr uint32_t kWmDropFiles = 0x0233;

// What WM_COPYDATA's lParam points at.
struct CopyData {
  uintptr_t identifier = 0;
  uint32_t size = 0;  // bytes at data
  const void* data = nullptr;
};

// WM_ACTIVATE's low word.
inline constexpr uint32_t kWaInactive = 0;
inline constexpr uint32_t kWaActive = 1;

// Styles: kept for the record of how each window is made; the window
// manager decides the frame.
inline constexpr uint32_t kCsDblClks = 0x0008;
inline constexpr uint32_t kCsOwnDc = 0x0020;
inline constexpr uint32_t kWsCaption = 0x00C00000;
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsExAcceptFiles = 0x00000010;
inline constexpr int32_t kCwUseDefault = static_cast<int32_t>(0x80000000);

struct WindowCreateParams {
  uint32_t classStyle = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  const char* className = "";
  const char* title = "";
  int32_t width = kCwUseDefault;  // client size, or kCwUseDefault
  int32_t height = kCwUseDefault;
  bool placeAtOrigin = false;  // outer top-left at (0, 0) instead of centred
  const void* icon = nullptr;    // none: the system's application icon
  const void* cursor = nullptr;  // none: the arrow
};

// Turns a client size into the outer size for the styles and gives the
// position that centres that rectangle in the desktop work area
// (x = left + (right - width - left) / 2, likewise y). The frame a window
// manager adds is not known before the window exists, so the outer size is
// the client size. False, with nothing changed, when there is no desktop.
bool CenterWindowRect(uint32_t style, uint32_t exStyle, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Default dispatch: WM_CREATE -> OnCreate (0, or -1 to refuse),
  // WM_DESTROY -> OnDestroy, WM_PAINT -> OnPaint, anything else ->
  // DefaultHandling of the stored message.
  virtual intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  virtual void OnMouseMove(uintptr_t /*keyState*/, intptr_t /*x*/, intptr_t /*y*/) {}
  virtual bool OnCreate() { return true; }
  virtual void OnIdle() {}
  // Default: PostQuitMessage(0).
  virtual void OnDestroy();
  // Default: nothing to draw.
  virtual void OnPaint() {}
  // active := low word != 0; minimized-while-inactive := high word != 0 and
  // low word == 0; returns the latter.
  virtual bool OnActivate(uintptr_t wParam, intptr_t lParam);

  // Creates the native window for this object, then WM_CREATE reaches it
  // before this returns. False when the window cannot be made or OnCreate
  // refused it.
  bool Create(const WindowCreateParams& params);
  // The system's close: WM_DESTROY, then the native window goes.
  void Destroy();

  bool IsCreated() const { return native_ != nullptr; }
  NativeWindow* Handle() const { return native_.get(); }
  // Shows the window (the message loop does this for the main window).
  void Show();
  // Repaint: one WM_PAINT soon, however often this is asked.
  void Invalidate();
  // Every periodMs a WM_TIMER with wParam = timerId; none arrives after
  // KillTimer. Gives timerId, or 0 when no timer could be set.
  uint32_t SetTimer(uint32_t timerId, uint32_t periodMs);
  void KillTimer(uint32_t timerId);
  // width x height RGB555 pixels, rows pitchBytes apart, copied to (0, 0)
  // of the client area. False without a window or a renderer.
  bool PresentPixels(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes);

  bool IsActive() const { return active_; }
  bool IsMinimizedInactive() const { return minimizedInactive_; }

  // Stores the message, then HandleMessage; what the message loop does for
  // every message of this window.
  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);

  // The window object of a native window, or none.
  static Window* FromId(uint32_t nativeId);
  // Every window that exists, for the system's end-of-session request.
  static void CloseAll();

 protected:
  // What the system does with a message nobody handled: WM_CLOSE destroys
  // the window; everything else is dropped with 0.
  intptr_t DefaultHandling();

  uint32_t StoredMessage() const { return message_; }
  uintptr_t StoredWParam() const { return wParam_; }
  intptr_t StoredLParam() const { return lParam_; }

 private:
  std::unique_ptr<NativeWindow> native_;
  uint32_t nativeId_ = 0;
  uint32_t message_ = 0;
  uintptr_t wParam_ = 0;
  intptr_t lParam_ = 0;
  bool active_ = false;
  bool minimizedInactive_ = false;
  bool destroying_ = false;
};

// Ends the message loop with code once the messages before it are handled.
void PostQuitMessage(int32_t code);

}  // namespace qumbra
