// The module program: start-up, an idle that sleeps until the next message,
// and the end.
#pragma once

#include <memory>

#include "gfx/bitmap_font.h"
#include "gfx/dib_surface16.h"
#include "module/module_window.h"
#include "shell/application.h"

namespace qumbra {

class ModuleApp final : public Application {
 public:
  ModuleApp();
  ~ModuleApp();

  // Program folder, window, frame surface, font, sound output, MIDI input
  // list ("midi in create error" is not fatal), "module.ini", the tone
  // file's time. The synthesizer waits for Return.
  bool Init() override;
  void Exit() override;
  void Idle() override;

  ModuleWindow* Window() const { return window_.get(); }

 private:
  DibSurface16 frame_;
  BitmapFont font_;
  std::unique_ptr<ModuleWindow> window_;
};

}  // namespace qumbra
