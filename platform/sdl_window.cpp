/*
 * Puts SDL windows, events and timers behind plain structs and window ids. Each entry that may
 * come first starts video on demand, which also registers three private event types for timers,
 * paints and quits. Those requests travel through SDL's own queue and come out of PollNativeEvent,
 * where Translate turns them into framework events and drops the stale ones. The timer tables and
 * the set of pending paints are shared by the free functions and the window destructor without a
 * lock, so they belong to the main thread. Drawing and pointer lookup share one placement
 * calculation, which keeps clicks and pixels aligned.
 */
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/quiet_stderr.h"

namespace qumbra {

namespace {

// Filled once by EnsureVideo. ready turns true last, so a start that failed halfway is tried again
// by the next call.
struct EventTypes {
  bool ready = false;
  Uint32 timer = 0;
  Uint32 paint = 0;
  Uint32 quit = 0;
};

EventTypes& Types() {
  static EventTypes types;
  return types;
}

// Video and events stay up for the rest of the process once a window or
// the queue is first used; SDL's own exit handling closes them.
bool EnsureVideo() {
  EventTypes& types = Types();
  if (types.ready) return true;
  QuietStderr quiet;  // a missing display is reported by the caller
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return false;
  // SDL hands out consecutive numbers and returns the first: if that is 0x8000, timer, paint and
  // quit become 0x8000, 0x8001 and 0x8002.
  Uint32 first = SDL_RegisterEvents(3);
  if (first == static_cast<Uint32>(-1)) return false;
  types.timer = first;
  types.paint = first + 1;
  types.quit = first + 2;
  types.ready = true;
  return true;
}

// Ordered by window first, then timer, so the timers of one window lie next to each other in the
// map; KillNativeTimers relies on that.
struct TimerKey {
  uint32_t window;
  uint32_t timer;
  auto operator<=>(const TimerKey&) const = default;
};

// sdl is what SDL needs to stop the timer; serial is what its events carry.
struct TimerEntry {
  SDL_TimerID sdl = 0;
  uint32_t serial = 0;
};

// Main thread only: the timer thread never looks at it, it only posts the
// serial its timer was made with.
struct TimerTable {
  // The two maps mirror each other: byKey finds a timer to replace or kill, bySerial finds the
  // owner of a fired event. Entries must be added and removed in pairs.
  std::map<TimerKey, TimerEntry> byKey;
  std::map<uint32_t, TimerKey> bySerial;
  uint32_t nextSerial = 1;
};

// Never destroyed: windows of static objects still go through them at exit.
TimerTable& Timers() {
  static auto* table = new TimerTable();
  return *table;
}

// Windows whose Paint event is still in the queue. Like the timer table it is never destroyed,
// since window destructors may use it at exit.
std::set<uint32_t>& PendingPaints() {
  static auto* pending = new std::set<uint32_t>();
  return *pending;
}

// Runs on SDL's timer thread. param is the serial itself packed into a pointer, never an address
// to follow. Returning interval keeps the timer going at the same period; returning 0 would end
// it.
Uint32 OnTimer(Uint32 interval, void* param) {
  SDL_Event event{};
  event.type = Types().timer;
  event.user.code = static_cast<Sint32>(reinterpret_cast<uintptr_t>(param));
  SDL_PushEvent(&event);
  return interval;
}

// Invalidates the iterator. bySerial goes first because the serial is read from the entry that the
// last line erases. Once the serial is gone, events already queued find no owner.
void RemoveTimer(std::map<TimerKey, TimerEntry>::iterator it) {
  SDL_RemoveTimer(it->second.sdl);
  Timers().bySerial.erase(it->second.serial);
  Timers().byKey.erase(it);
}

// Letters give their capital whatever the shift state, so SDLK_c becomes 'A' + 2 = 67, and F5
// becomes 112 + 4 = 116. Both Enter keys give one code. Zero means the key has no code here, and
// Translate then drops the event.
int32_t VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kVkReturn;
    case SDLK_ESCAPE:
      return kVkEscape;
    case SDLK_SPACE:
      return kVkSpace;
    case SDLK_LEFT:
      return kVkLeft;
    case SDLK_UP:
      return kVkUp;
    case SDLK_RIGHT:
      return kVkRight;
    case SDLK_DOWN:
      return kVkDown;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    default:
      return 0;
  }
}

// Enter went down with Alt held since the last TakeAltEnterState.
bool g_altEnterPressed = false;
// Files of the drop under way so far: only the first is handed on.
int32_t g_dropFiles = 0;

bool IsEnter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

// One SDL event as a framework event; false for events no window wants.
bool Translate(const SDL_Event& e, NativeEvent& out) {
  const EventTypes& types = Types();
  out = NativeEvent{};
  if (e.type == types.timer) {
    auto it = Timers().bySerial.find(static_cast<uint32_t>(e.user.code));
    if (it == Timers().bySerial.end()) return false;  // killed or replaced since
    out.kind = NativeEventKind::Timer;
    out.windowId = it->second.window;
    out.timerId = it->second.timer;
    return true;
  }
  if (e.type == types.paint) {
    out.kind = NativeEventKind::Paint;
    out.windowId = static_cast<uint32_t>(e.user.code);
    // Erased when the event is fetched, before the window draws, so an invalidation made while
    // painting queues a new Paint instead of being swallowed.
    PendingPaints().erase(out.windowId);
    return true;
  }
  if (e.type == types.quit) {
    out.kind = NativeEventKind::Quit;
    out.code = e.user.code;
    return true;
  }
  switch (e.type) {
    case SDL_QUIT:
      out.kind = NativeEventKind::SystemQuit;
      return true;
    case SDL_KEYDOWN:
      // Auto-repeat is left out, so holding the keys sets the flag once per press. The event still
      // goes on as an ordinary KeyDown.
      if (IsEnter(e.key.keysym.sym) && (e.key.keysym.mod & KMOD_ALT) != 0 && e.key.repeat == 0)
        g_altEnterPressed = true;
      out.kind = NativeEventKind::KeyDown;
      out.windowId = e.key.windowID;
      out.key = VirtualKey(e.key.keysym.sym);
      return out.key != 0;
    case SDL_MOUSEMOTION:
      out.kind = NativeEventKind::MouseMove;
      out.windowId = e.motion.windowID;
      out.x = e.motion.x;
      out.y = e.motion.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) return false;
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? NativeEventKind::ButtonDown : NativeEventKind::ButtonUp;
      out.windowId = e.button.windowID;
      out.button = e.button.button == SDL_BUTTON_LEFT ? kButtonLeft : kButtonRight;
      out.clicks = e.button.clicks;
      out.x = e.button.x;
      out.y = e.button.y;
      return true;
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      // Reset at both ends of a drop, so each drop counts its files from zero.
      g_dropFiles = 0;
      return false;
    case SDL_DROPFILE:
      if (e.drop.file == nullptr) return false;
      out.kind = NativeEventKind::DropFile;
      out.windowId = e.drop.windowID;
      // SDL leaves the string to the receiver: it is copied, then freed. This happens before the
      // count is checked, so the files that are not handed on are freed as well.
      out.text = e.drop.file;
      SDL_free(e.drop.file);
      return g_dropFiles++ == 0;
    case SDL_WINDOWEVENT:
      out.windowId = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.kind = NativeEventKind::CloseRequest;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out.kind = NativeEventKind::Expose;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.kind = NativeEventKind::Activate;
          out.active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          out.kind = NativeEventKind::Minimize;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          out.kind = NativeEventKind::Restore;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

// renderer and texture stay null until Present needs them. The texture sizes describe the current
// texture and tell Present when it no longer fits.
struct NativeWindow::Parts {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  int32_t frameWidth = 0;  // 0: no frame scale, Present copies 1:1
  int32_t frameHeight = 0;
  int32_t scale = 1;
  bool fullScreen = false;
};

namespace {

// The integer scale and top-left at which a frame shows in a client area:
// the chosen scale in a window, the largest that fits in full screen.
struct Placement {
  int32_t scale = 1;
  int32_t left = 0;
  int32_t top = 0;
};

// The frame sizes must be at least 1, as SetFrameScale ensures. A 640 x 480 frame on a full screen
// of 1920 x 1080 fits 3 times across but 2 times down, so the scale is 2, left (1920 - 1280) / 2 =
// 320 and top (1080 - 960) / 2 = 60. A client smaller than the frame still gets scale 1.
Placement PlaceFrame(int32_t frameWidth, int32_t frameHeight, int32_t windowScale, bool fullScreen,
                     int32_t clientWidth, int32_t clientHeight) {
  Placement place;
  place.scale = fullScreen ? std::max(1, std::min(clientWidth / frameWidth, clientHeight / frameHeight)) : windowScale;
  place.left = (clientWidth - frameWidth * place.scale) / 2;
  place.top = (clientHeight - frameHeight * place.scale) / 2;
  return place;
}

// Rounds down where plain division rounds toward zero; b must be positive. With scale 2, one pixel
// left of the frame gives -1 / 2 = 0 in C++ and would count as inside, while this gives -((1 + 1)
// / 2) = -1.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool DesktopWorkArea(WorkArea& area) {
  if (!EnsureVideo()) return false;
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  // right and bottom lie one past the last pixel: y 30 with height 1050 gives bottom 1080.
  area = WorkArea{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// The caller owns the result and deletes it. The window stays hidden until Show.
NativeWindow* NativeWindow::Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                   bool systemPlaced) {
  if (!EnsureVideo()) return nullptr;
  int px = systemPlaced ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
  int py = systemPlaced ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
  if (systemPlaced || width <= 0 || height <= 0) {
    // SDL has no default size of its own.
    width = 640;
    height = 480;
  }
  SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", px, py, width, height, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return nullptr;
  auto* native = new NativeWindow();
  native->parts_ = new Parts();
  native->parts_->window = window;
  // SDL's own id, the same number its events carry, so window events and our posted ones name
  // windows alike.
  native->id_ = SDL_GetWindowID(window);
  return native;
}

// Timers and the pending paint go first, while the id still names this window. Then the texture
// goes before its renderer, because destroying a renderer frees its textures and a later
// SDL_DestroyTexture would touch freed memory.
NativeWindow::~NativeWindow() {
  KillNativeTimers(id_);
  PendingPaints().erase(id_);
  if (parts_->texture) SDL_DestroyTexture(parts_->texture);
  if (parts_->renderer) SDL_DestroyRenderer(parts_->renderer);
  SDL_DestroyWindow(parts_->window);
  delete parts_;
}

void NativeWindow::Show() { SDL_ShowWindow(parts_->window); }

void NativeWindow::ClientSize(int32_t& width, int32_t& height) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(parts_->window, &w, &h);
  width = w;
  height = h;
}

bool NativeWindow::Present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  Parts& p = *parts_;
  // A failure leaves the pointer null, so the next Present tries again.
  if (p.renderer == nullptr) {
    QuietStderr quiet;
    p.renderer = SDL_CreateRenderer(p.window, -1, 0);
    if (p.renderer == nullptr) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    if (p.renderer == nullptr) return false;
  }
  // The texture is kept from frame to frame and made anew only when the picture size changes.
  if (p.texture == nullptr || p.textureWidth != width || p.textureHeight != height) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB555, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (p.texture == nullptr) return false;
    SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeNearest);  // enlarged pixels stay sharp
    p.textureWidth = width;
    p.textureHeight = height;
  }
  if (SDL_UpdateTexture(p.texture, nullptr, pixels, pitchBytes) != 0) return false;
  SDL_Rect target{0, 0, width, height};  // 1:1 at the client's top-left, as a block copy
  if (p.frameWidth > 0) {
    int cw = 0, ch = 0;
    SDL_GetRendererOutputSize(p.renderer, &cw, &ch);
    const Placement place = PlaceFrame(p.frameWidth, p.frameHeight, p.scale, p.fullScreen, cw, ch);
    // The position comes from the frame set by SetFrameScale, the size from the picture passed in,
    // so a picture smaller than the frame starts at the frame's top-left corner.
    target = SDL_Rect{place.left, place.top, width * place.scale, height * place.scale};
  }
  // The clear paints the borders around the frame black; SDL does not promise that the last
  // picture survives a present.
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, &target);
  SDL_RenderPresent(p.renderer);
  return true;
}

void NativeWindow::SetFrameScale(int32_t frameWidth, int32_t frameHeight, int32_t scale) {
  Parts& p = *parts_;
  // The lower bound of 1 keeps the divisions in PlaceFrame defined, and a positive frameWidth is
  // also the mark that a frame scale is set.
  p.frameWidth = std::max(1, frameWidth);
  p.frameHeight = std::max(1, frameHeight);
  p.scale = std::max(1, scale);
  // In full screen the new size is only remembered; SetFullScreen(false) applies it.
  if (!p.fullScreen) SDL_SetWindowSize(p.window, p.frameWidth * p.scale, p.frameHeight * p.scale);
}

int32_t NativeWindow::FrameScale() const { return parts_->scale; }

bool NativeWindow::SetFullScreen(bool fullScreen) {
  Parts& p = *parts_;
  // The desktop kind of full screen keeps the display's mode. The flag below changes only after
  // SDL agreed, so placement never assumes a state the window did not reach.
  if (SDL_SetWindowFullscreen(p.window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  p.fullScreen = fullScreen;
  if (!fullScreen && p.frameWidth > 0) SDL_SetWindowSize(p.window, p.frameWidth * p.scale, p.frameHeight * p.scale);
  return true;
}

bool NativeWindow::IsFullScreen() const { return parts_->fullScreen; }

void NativeWindow::CenterFramed() {
  Parts& p = *parts_;
  if (p.fullScreen) return;
  int32_t width = 0, height = 0;
  ClientSize(width, height);
  SDL_Rect area{};
  int display = SDL_GetWindowDisplayIndex(p.window);
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0) return;
  // The area's own origin is added for displays that do not start at 0: an area at x 1920, 1920
  // wide, puts a client of 1280 at 1920 + 320 = 2240.
  SDL_SetWindowPosition(p.window, area.x + (area.w - width) / 2, area.y + (area.h - height) / 2);
}

void NativeWindow::Raise() { SDL_RaiseWindow(parts_->window); }

void NativeWindow::PointerInFrame(int32_t& x, int32_t& y, bool& inside) const {
  const Parts& p = *parts_;
  int32_t cx = 0, cy = 0;
  if (SDL_GetMouseFocus() == p.window) {
    // Over the window SDL follows every motion, warps included.
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    cx = mx;
    cy = my;
  } else {
    // Elsewhere the desktop position minus the window's origin gives client coordinates, negative
    // when the pointer is left of or above the window.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(p.window, &wx, &wy);
    cx = gx - wx;
    cy = gy - wy;
  }
  int32_t width = 0, height = 0;
  ClientSize(width, height);
  if (p.frameWidth > 0) {
    const Placement place = PlaceFrame(p.frameWidth, p.frameHeight, p.scale, p.fullScreen, width, height);
    // Undoes the placement: with left 320 and scale 2, client x 330 is frame x 5, and 319 is -1,
    // outside.
    x = FloorDiv(cx - place.left, place.scale);
    y = FloorDiv(cy - place.top, place.scale);
    inside = x >= 0 && y >= 0 && x < p.frameWidth && y < p.frameHeight;
  } else {
    x = cx;
    y = cy;
    inside = x >= 0 && y >= 0 && x < width && y < height;
  }
}

// Keys that stay held answer true on every call, so a caller that wants one action per press must
// compare with its last answer. The flag is cleared even when the keyboard state alone would do.
bool TakeAltEnterState() {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const bool down = keys != nullptr && (keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT]) &&
                    (keys[SDL_SCANCODE_RETURN] || keys[SDL_SCANCODE_KP_ENTER]);
  const bool pressed = g_altEnterPressed;
  g_altEnterPressed = false;
  return down || pressed;
}

void ShowSystemPointer(bool shown) {
  if (EnsureVideo()) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool PollNativeEvent(NativeEvent& event) {
  if (!EnsureVideo()) return false;
  SDL_Event e;
  // Events that Translate refuses are skipped here, so false means the queue ran dry, and event
  // then holds nothing to use.
  while (SDL_PollEvent(&e)) {
    if (Translate(e, event)) return true;
  }
  return false;
}

void WaitNativeEvent() {
  if (!EnsureVideo()) return;
  SDL_WaitEvent(nullptr);
}

void PostNativeQuit(int32_t code) {
  if (!EnsureVideo()) return;
  SDL_Event event{};
  event.type = Types().quit;
  event.user.code = code;
  SDL_PushEvent(&event);
}

void InvalidateNativeWindow(uint32_t windowId) {
  if (!EnsureVideo()) return;
  // Repeated invalidations collapse into the one Paint already queued.
  if (!PendingPaints().insert(windowId).second) return;
  SDL_Event event{};
  event.type = Types().paint;
  event.user.code = static_cast<Sint32>(windowId);
  // The mark is taken back when the event did not get in; otherwise every later invalidation would
  // be taken for a duplicate and the window would get no more Paint events.
  if (SDL_PushEvent(&event) != 1) PendingPaints().erase(windowId);
}

bool SetNativeTimer(uint32_t windowId, uint32_t timerId, uint32_t periodMs) {
  if (!EnsureVideo() || periodMs == 0) return false;
  TimerTable& table = Timers();
  auto it = table.byKey.find(TimerKey{windowId, timerId});
  // The old timer goes before the new one is made, so if SDL then refuses, the id has no timer at
  // all.
  if (it != table.byKey.end()) RemoveTimer(it);
  // A fresh serial for each timer is what tells its events from those of the timer it replaces,
  // although both have the same key.
  uint32_t serial = table.nextSerial++;
  if (table.nextSerial == 0x80000000u) table.nextSerial = 1;  // user.code is signed
  SDL_TimerID sdl = SDL_AddTimer(periodMs, &OnTimer, reinterpret_cast<void*>(static_cast<uintptr_t>(serial)));
  if (sdl == 0) return false;
  // The timer may fire before these entries exist. That does no harm: its event waits in the queue
  // until this same thread translates it.
  table.byKey[TimerKey{windowId, timerId}] = TimerEntry{sdl, serial};
  table.bySerial[serial] = TimerKey{windowId, timerId};
  return true;
}

void KillNativeTimer(uint32_t windowId, uint32_t timerId) {
  auto it = Timers().byKey.find(TimerKey{windowId, timerId});
  if (it != Timers().byKey.end()) RemoveTimer(it);
}

void KillNativeTimers(uint32_t windowId) {
  auto& byKey = Timers().byKey;
  // Timer 0 is the lowest key a window can have, so the search lands on its first timer. it++
  // steps on before RemoveTimer erases the old element.
  for (auto it = byKey.lower_bound(TimerKey{windowId, 0}); it != byKey.end() && it->first.window == windowId;)
    RemoveTimer(it++);
}

}  // namespace qumbra
