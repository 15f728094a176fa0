/*
 * Runs a three-line screen with one MIDI input and one synthesizer: keys choose a device and start
 * or stop it, while arriving messages pass from the input's callbacks straight to the synthesizer.
 * HandleMessage sends keys to OnKey and timer ticks to CheckToneFile, and both act through Start
 * and Stop, which keep the timer, the input, the synthesizer and running_ in step. The device list
 * has to exist before Configure, which limits the selection to its count.
 */
#include "module/module_window.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "platform/sdl_window.h"

namespace qumbra {

void ModuleMidiIn::OnShortMessage(uint32_t packed, uint32_t) { synth_.SendShortMessage(TimeGetTime(), packed); }

void ModuleMidiIn::OnLongMessage(const uint8_t* bytes, uint32_t length, uint32_t) {
  SystemCommandBytes command = SystemCommandFromSysEx(bytes, length);
  // A first byte of 0 means the message has no engine command, so nothing is sent.
  if (command[0] != 0) synth_.SendSystemCommand(TimeGetTime(), command);
}

ModuleWindow::ModuleWindow() = default;

ModuleWindow::~ModuleWindow() {
  Stop();
  midiIn_.Release();
}

bool ModuleWindow::CreateNative() {
  WindowCreateParams params;
  params.classStyle = kCsOwnDc;
  params.style = kWsCaption | kWsSysMenu | kWsMinimizeBox;
  params.exStyle = 0;
  params.className = "qumbra";
  params.title = kModuleTitle;
  params.width = kModuleScreenWidth;
  params.height = kModuleScreenHeight;
  params.placeAtOrigin = false;
  return Create(params);
}

void ModuleWindow::SetScreen(DibSurface16* frame, const BitmapFont* font) {
  frame_ = frame;
  font_ = font;
}

bool ModuleWindow::OpenSound() { return sound_.Open(2, 44100, 16); }

void ModuleWindow::Configure(const ModuleConfig& config) {
  toneFile_ = config.toneFile;
  voices_ = config.voices;
  bufferMs_ = config.bufferMs;
  levelShift_ = config.levelShift;
  // The upper limit comes first: input 5 of 3 devices gives 4, then 2. With no devices it leaves
  // -1, which the last check lifts to 0.
  selected_ = config.midiIn - 1;
  if (selected_ > midiIn_.Count() - 1) selected_ = midiIn_.Count() - 1;
  if (selected_ < 0) selected_ = 0;  // no device at all: nothing to point at
}

void ModuleWindow::RecordToneFileTime() {
  std::error_code ec;
  auto time = std::filesystem::last_write_time(toneFile_, ec);
  // Without a recorded time, the first tick that can read the file counts as a change and
  // restarts.
  if (ec) return;
  toneTime_ = time;
  hasToneTime_ = true;
}

intptr_t ModuleWindow::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kWmKeyDown:
      OnKey(static_cast<int32_t>(wParam));
      return 0;
    case kWmTimer:
      CheckToneFile();
      return 0;
    default:
      return Window::HandleMessage(message, wParam, lParam);
  }
}

void ModuleWindow::OnPaint() {
  if (frame_ == nullptr || font_ == nullptr || !frame_->HasPixels()) return;
  DrawScreen(*frame_, *font_);
  PresentPixels(frame_->Pixels(), frame_->Width(), frame_->Height(), frame_->PitchBytes());
}

std::string ModuleWindow::ScreenLine(int line) const {
  const int count = midiIn_.Count();
  switch (line) {
    case 0: {
      char text[64];
      // Index 2 of 3 devices shows as (3/3); an empty list shows (0/0) although selected_ is 0.
      std::snprintf(text, sizeof text, "Midi In Device (%d/%d)", count == 0 ? 0 : selected_ + 1, count);
      return text;
    }
    case 1:
      return midiIn_.Name(selected_);
    case 2:
      return midiIn_.IsOpen() ? "Fms Module Working..." : "Select by LR-Key, and Push RET-Key";
    default:
      return "";
  }
}

void ModuleWindow::DrawScreen(Surface16& target, const BitmapFont& font) const {
  target.Clear(0x0000);
  font.DrawText(target, 8, 8, ScreenLine(0).c_str());
  font.DrawText(target, 8, 20, ScreenLine(1).c_str());
  font.DrawText(target, 8, 32, ScreenLine(2).c_str());
}

void ModuleWindow::OnKey(int32_t virtualKey) {
  // The selection is locked while the input is open, so a tone file reload reopens the same
  // device.
  if (midiIn_.IsOpen()) {
    if (virtualKey == kVkEscape) {
      Stop();
      Invalidate();
    }
    return;
  }
  switch (virtualKey) {
    case kVkLeft:
      if (selected_ > 0) --selected_;
      Invalidate();
      break;
    case kVkRight:
      if (selected_ < midiIn_.Count() - 1) ++selected_;
      Invalidate();
      break;
    case kVkReturn:
      if (midiIn_.Count() == 0) return;  // no device to open
      if (Start()) Invalidate();
      break;
    default:
      break;
  }
}

bool ModuleWindow::Start() {
  for (int attempt = 1;; ++attempt) {
    if (synth_.Create(static_cast<uint32_t>(bufferMs_), voices_, levelShift_, toneFile_.c_str())) break;
    // A nonzero line is an error in the file's text, which another attempt would only meet again.
    if (int32_t line = synth_.ToneErrorLine(); line != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "tone file error at line %d", line);
      ShowMessageBox(text);
      return false;
    }
    // Attempts 1 to 3 fall through to the sleep, so a lasting failure waits about 30 ms in all
    // before the box appears.
    if (attempt == 4) {
      // The box keeps its fixed text; the reason goes beside it.
      if (!synth_.ToneOpenError().empty())
        std::fprintf(stderr, "cannot open tone file %s: %s\n", toneFile_.c_str(), synth_.ToneOpenError().c_str());
      ShowMessageBox("fms sound module create error");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!midiIn_.Open(selected_)) {
    ShowMessageBox("midi in open error");
    synth_.Destroy();  // a later Start makes its own
    return false;
  }
  // The watch starts only once both devices are up; every failure above returns with running_
  // still false.
  timerId_ = SetTimer(kToneWatchTimer, kToneWatchMs);
  running_ = true;
  return true;
}

void ModuleWindow::Stop() {
  // Only the timer depends on running_; the two calls below are also made when nothing was
  // started, as from the destructor.
  if (running_) {
    KillTimer(timerId_);
    running_ = false;
  }
  midiIn_.Close();  // no callback reaches the device after this
  synth_.Destroy();
}

void ModuleWindow::CheckToneFile() {
  // A tick fetched just before Escape stopped the watch has nothing to watch.
  if (!running_) return;
  std::error_code ec;
  auto time = std::filesystem::last_write_time(toneFile_, ec);
  // A file that cannot be read at this moment, perhaps while being saved, leaves the sound running
  // until a later tick.
  if (ec) return;
  if (hasToneTime_ && time == toneTime_) return;
  Stop();
  if (Start()) {
    // This is the time read before the restart, so a file saved again during it still differs at
    // the next tick. After a failed restart the old time stays and the watch is off until Return
    // starts it again.
    toneTime_ = time;
    hasToneTime_ = true;
  } else {
    Invalidate();
  }
}

}  // namespace qumbra
