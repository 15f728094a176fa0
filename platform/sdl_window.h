// Native windows, their events and window timers on SDL2's video subsystem.
// Everything here runs on the main thread, except that timers fire on SDL's
// timer thread and only post an event from there.
#pragma once

#include <cstdint>
#include <string>

namespace qumbra {

// Key codes as the framework's windows receive them (the desktop's
// virtual-key numbers, so that the keys read as documented).
inline constexpr int32_t kVkReturn = 13;
inline constexpr int32_t kVkEscape = 27;
inline constexpr int32_t kVkSpace = 32;
inline constexpr int32_t kVkLeft = 37;
inline constexpr int32_t kVkUp = 38;
inline constexpr int32_t kVkRight = 39;
inline constexpr int32_t kVkDown = 40;

enum class NativeEventKind : uint8_t {
  None,
  CloseRequest,  // the window's close button or the system's close command
  Expose,        // the window's contents must be drawn again
  KeyDown,       // key holds a virtual-key code; repeats arrive as the system repeats
  Timer,         // timerId of a window timer that is still set
  Activate,      // active: the window gained or lost the keyboard focus
  Minimize,
  Restore,
  MouseMove,     // x, y in client pixels
  ButtonDown,    // button 1 left, 3 right; clicks 2 for the second press of a double click
  ButtonUp,      // button as above
  DropFile,      // text holds the path; only the first file of each drop arrives
  Paint,         // posted by InvalidateNativeWindow
  Quit,          // posted by PostNativeQuit; code holds the exit code
  SystemQuit,    // the session or a signal (SIGINT, SIGTERM) asks the program to end
};

struct NativeEvent {
  NativeEventKind kind = NativeEventKind::None;
  uint32_t windowId = 0;  // 0 when the event belongs to no window
  int32_t key = 0;
  uint32_t timerId = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t code = 0;
  int32_t button = 0;
  int32_t clicks = 0;
  bool active = false;
  std::string text;
};

inline constexpr int32_t kButtonLeft = 1;
inline constexpr int32_t kButtonRight = 3;

struct WorkArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The usable desktop of the first display; false when there is no video.
bool DesktopWorkArea(WorkArea& area);

class NativeWindow {
 public:
  // A hidden window whose client area is width x height at x, y; placed by
  // the system, 640 x 480, when systemPlaced or a size is below 1. None
  // when video or the window fails.
  static NativeWindow* Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                              bool systemPlaced);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  uint32_t Id() const { return id_; }
  void Show();
  // Copies width x height RGB555 pixels (rows pitchBytes apart, top row
  // first) to the client area at (0, 0). The first call makes the renderer,
  // accelerated or in software, and the streaming texture.
  bool Present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes);
  // Client size as the system made it.
  void ClientSize(int32_t& width, int32_t& height) const;

  // A window that shows a frameWidth x frameHeight composition at an
  // integer scale: the client becomes scale times the frame, and Present
  // enlarges by nearest neighbour. Without it Present copies 1:1.
  void SetFrameScale(int32_t frameWidth, int32_t frameHeight, int32_t scale);
  int32_t FrameScale() const;
  // Full screen on the window's display, the frame shown at the largest
  // integer scale that fits, centred; false when the system refused.
  bool SetFullScreen(bool fullScreen);
  bool IsFullScreen() const;
  // Client size scale times the frame, centred in the work area.
  void CenterFramed();
  // Brings the window to the front and gives it the keyboard.
  void Raise();
  // Where the system pointer is, in frame pixels (the frame's scale and
  // position undone); inside: whether it lies over the frame.
  void PointerInFrame(int32_t& x, int32_t& y, bool& inside) const;

 private:
  NativeWindow() = default;
  struct Parts;
  Parts* parts_ = nullptr;
  uint32_t id_ = 0;
};

// Next event, without waiting; false when the queue is empty.
bool PollNativeEvent(NativeEvent& event);
// Blocks until an event is waiting and leaves it in the queue.
void WaitNativeEvent();
void PostNativeQuit(int32_t code);

// Alt+Enter as the player checks it once per frame: whether both keys are
// down now, or Enter went down with Alt held since the last call (a press
// shorter than a frame still counts once).
bool TakeAltEnterState();
// The system pointer over our windows: shown or hidden.
void ShowSystemPointer(bool shown);
// A Paint event for the window unless one is already waiting.
void InvalidateNativeWindow(uint32_t windowId);

// Every periodMs a Timer event with timerId for the window. Setting an id
// again replaces the timer. Events of a timer killed or replaced before
// they are fetched are dropped, so none arrives after KillNativeTimer.
bool SetNativeTimer(uint32_t windowId, uint32_t timerId, uint32_t periodMs);
void KillNativeTimer(uint32_t windowId, uint32_t timerId);
// Kills every timer of the window (the window is going).
void KillNativeTimers(uint32_t windowId);

}  // namespace qumbra
