/*
 * Collects window messages into flags and a file name that stay put until the frame reads them.
 * Each latch is only ever set here, so a press and a release that arrive between two frames are
 * both still visible; ClearLatches is what rearms them. Dropped files and handed-over command
 * lines both go through TakeFileName into the one buffer, so a later name replaces an earlier one.
 */
#include "player_app/player_window.h"

#include <cstring>

#include "platform/sdl_window.h"

namespace qumbra {

PlayerWindow::PlayerWindow() = default;

intptr_t PlayerWindow::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kWmActivate:
      OnActivate(wParam, lParam);
      return 0;
    case kWmCopyData: {
      const auto* copy = reinterpret_cast<const CopyData*>(lParam);
      if (copy != nullptr) TakeFileName(static_cast<const char*>(copy->data), copy->size);
      fileArrived_ = true;
      return 0;
    }
    case kWmMouseMove:
      // The low word is x and the next word y: 0x00140064 passes 100 and 20.
      OnMouseMove(wParam, lParam & 0xFFFF, (lParam >> 16) & 0xFFFF);
      return 0;
    // The system keeps sending the pointer to the window while a button is
    // held (SDL's automatic capture), which is what capturing it asks.
    case kWmLButtonDblClk:
      // This message stands in for the second press, so it must set leftDown_ as well, or controls
      // that look only for presses would miss it.
      leftDoubleClick_ = true;
      leftDown_ = true;
      return 0;
    case kWmLButtonDown:
      leftDown_ = true;
      return 0;
    case kWmLButtonUp:
      leftUp_ = true;
      return 0;
    case kWmRButtonDown:
      rightDown_ = true;
      return 0;
    case kWmRButtonUp:
      rightUp_ = true;
      return 0;
    case kWmDropFiles:
      OnDropFiles(reinterpret_cast<const char*>(lParam));
      return 0;
    default:
      return Window::HandleMessage(message, wParam, lParam);  // create, destroy, paint and the rest
  }
}

void PlayerWindow::OnDropFiles(const char* firstFile) {
  if (Handle() != nullptr) Handle()->Raise();
  // The size counts the terminator, as a hand-over's does: "a.mid" gives 6.
  TakeFileName(firstFile, firstFile != nullptr ? std::strlen(firstFile) + 1 : 0);
  fileArrived_ = true;
}

void PlayerWindow::ClearLatches() {
  rightUp_ = rightDown_ = leftUp_ = leftDown_ = leftDoubleClick_ = fileArrived_ = false;
}

PointerLatches PlayerWindow::MouseLatches() const {
  return PointerLatches{.leftDown = leftDown_,
                        .leftUp = leftUp_,
                        .rightDown = rightDown_,
                        .rightUp = rightUp_,
                        .doubleClick = leftDoubleClick_};
}

void PlayerWindow::TakeFileName(const char* text, size_t size) {
  // n stops at 255 at most, which leaves the last byte for the terminator; null or empty text
  // leaves an empty name.
  size_t n = 0;
  if (text != nullptr)
    while (n < size && n < kFileNameBytes - 1 && text[n] != '\0') ++n;
  if (n > 0) std::memcpy(fileName_, text, n);
  fileName_[n] = '\0';
}

}  // namespace qumbra
