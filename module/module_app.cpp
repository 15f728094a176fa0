/*
 * Brings the module up in dependent steps and takes it down again; a fatal step shows its message
 * and makes Init return false.
 */
#include "module/module_app.h"

#include "module/module_config.h"
#include "platform/message_box.h"
#include "platform/program_directory.h"

namespace qumbra {

ModuleApp::ModuleApp() = default;

// The window goes before frame_ and font_, whose addresses SetScreen gave it.
ModuleApp::~ModuleApp() { window_.reset(); }

bool ModuleApp::Init() {
  SetDirectoryToProgram();
  window_ = std::make_unique<ModuleWindow>();
  SetMainWindow(window_.get());
  if (!window_->CreateNative()) {
    ShowMessageBox("window create error");
    return false;
  }
  if (!frame_.Create(kModuleScreenWidth, kModuleScreenHeight)) {
    ShowMessageBox("dib main create error");
    return false;
  }
  if (!font_.Load("fnm.dat", 6, 8)) {
    ShowMessageBox("dib font 6-8 create error");
    return false;
  }
  window_->SetScreen(&frame_, &font_);
  if (!window_->OpenSound()) {
    ShowMessageBox("dsound create error");
    return false;
  }
  if (!window_->CreateMidiList()) ShowMessageBox("midi in create error");
  ModuleConfig config;
  config.ReadConfig();
  // Configured before any rewrite, so this run uses the values read even when the file goes back
  // to defaults.
  window_->Configure(config);
  if (config.writeDefault) config.WriteDefaultConfig();
  window_->RecordToneFileTime();
  return true;
}

void ModuleApp::Exit() {
  // Makes a second Exit, or one before Init, do nothing.
  if (!window_) return;
  window_->Stop();
  window_->ReleaseMidiList();
  window_->CloseSound();
  SetMainWindow(nullptr);
  window_.reset();
}

void ModuleApp::Idle() { WaitMessage(); }

}  // namespace qumbra
