// How the 640 x 480 frame reaches the screen: a window at an integer scale
// (nearest neighbour, so the pixels stay sharp), or full screen with the
// frame at the largest integer scale that fits. Every frame the same copy
// through the window's streaming texture, in both modes.
#pragma once

#include <cstdint>

namespace qumbra {

class DibSurface16;
class Window;
struct WorkArea;

inline constexpr int32_t kFrameWidth = 640;
inline constexpr int32_t kFrameHeight = 480;
inline constexpr int32_t kMaxWindowScale = 4;

// The largest scale of 1 to 4 whose window fits the work area, leaving
// room for the frame a window manager adds (48 pixels of height).
int32_t ChooseWindowScale(const WorkArea& area);

class Display {
 public:
  // Windowed at scale (0: chosen from the work area), centred. False
  // without a window.
  bool Create(Window& window, int32_t scale);
  // Full screen or back to the centred window; false when the system
  // refused, leaving the mode as it was.
  bool SetMode(bool fullScreen);
  bool IsFullScreen() const { return fullScreen_; }
  int32_t Scale() const { return scale_; }
  void Destroy() { window_ = nullptr; }

  // Copies the frame to the window; false without a window or renderer.
  bool Present(const DibSurface16& frame);

 private:
  Window* window_ = nullptr;
  int32_t scale_ = 1;
  bool fullScreen_ = false;
};

}  // namespace qumbra
