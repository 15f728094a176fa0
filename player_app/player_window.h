// The player's one top-level window. It draws nothing itself: it turns the
// mouse, dropped files and handed-over command lines into latches that the
// next frame consumes, and the frame clears them all at its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/pointer_state.h"
#include "shell/window.h"

namespace qumbra {

class PlayerWindow final : public Window {
 public:
  static constexpr size_t kFileNameBytes = 256;  // 255 characters and the terminator
  static constexpr const char* kClassName = "qumplay";
  static constexpr const char* kTitle = "qumbra 0.70 [qumplay ver.]";

  PlayerWindow();

  // The mouse messages set latches, WM_COPYDATA and WM_DROPFILES the file
  // name; every handled message returns 0.
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // The first file of a drop: the window comes to the front and the name
  // arrives as a hand-over does.
  virtual void OnDropFiles(const char* firstFile);

  // All six latches off.
  void ClearLatches();

  // The mouse latches as the pointer reads them.
  PointerLatches MouseLatches() const;
  bool FileArrived() const { return fileArrived_; }
  const char* FileName() const { return fileName_; }

 private:
  // At most 255 characters of text, up to its terminator or size bytes.
  void TakeFileName(const char* text, size_t size);

  bool rightUp_ = false;
  bool rightDown_ = false;
  bool leftUp_ = false;
  bool leftDown_ = false;
  bool leftDoubleClick_ = false;
  bool fileArrived_ = false;
  char fileName_[kFileNameBytes] = {};
};

}  // namespace qumbra
