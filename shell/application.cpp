#include "shell/application.h"

#include "platform/sdl_window.h"
#include "shell/window.h"

namespace qumbra {

namespace {

Application* g_application = nullptr;

// x in the low word, y in the high word, as the mouse messages carry them.
intptr_t PackPoint(const NativeEvent& event) {
  return static_cast<intptr_t>((static_cast<uint32_t>(event.y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(event.x & 0xFFFF));
}

// One native event as the message of its window; false when no window of
// ours takes it.
bool Deliver(const NativeEvent& event) {
  Window* window = Window::FromId(event.windowId);
  if (window == nullptr) return false;
  switch (event.kind) {
    case NativeEventKind::CloseRequest:
      window->Dispatch(kWmClose, 0, 0);
      return true;
    case NativeEventKind::Expose:
    case NativeEventKind::Paint:
      window->Dispatch(kWmPaint, 0, 0);
      return true;
    case NativeEventKind::KeyDown:
      window->Dispatch(kWmKeyDown, static_cast<uintptr_t>(event.key), 0);
      return true;
    case NativeEventKind::Timer:
      window->Dispatch(kWmTimer, event.timerId, 0);
      return true;
    case NativeEventKind::Activate:
      window->Dispatch(kWmActivate, event.active ? kWaActive : kWaInactive, 0);
      return true;
    case NativeEventKind::Minimize:
      window->Dispatch(kWmActivate, (uintptr_t{1} << 16) | kWaInactive, 0);
      return true;
    case NativeEventKind::MouseMove:
      window->Dispatch(kWmMouseMove, 0, PackPoint(event));
      return true;
    case NativeEventKind::ButtonDown: {
      const bool left = event.button == kButtonLeft;
      // The second press of a double click (and every other press after it).
      const bool twice = left && event.clicks >= 2 && event.clicks % 2 == 0;
      window->Dispatch(twice ? kWmLButtonDblClk : left ? kWmLButtonDown : kWmRButtonDown, 0, PackPoint(event));
      return true;
    }
    case NativeEventKind::ButtonUp:
      window->Dispatch(event.button == kButtonLeft ? kWmLButtonUp : kWmRButtonUp, 0, PackPoint(event));
      return true;
    case NativeEventKind::DropFile:
      window->Dispatch(kWmDropFiles, 0, reinterpret_cast<intptr_t>(event.text.c_str()));
      return true;
    default:
      return false;
  }
}

}  // namespace

Application::Application() { g_application = this; }

Application::~Application() {
  if (g_application == this) g_application = nullptr;
}

Application* Application::Current() { return g_application; }

void Application::Idle() {
  if (mainWindow_ != nullptr) mainWindow_->OnIdle();
}

const char* Application::CommandLine() const { return commandLine_.c_str(); }

bool Application::DispatchWaitingMessages(int32_t& quitCode) {
  NativeEvent event;
  while (PollNativeEvent(event)) {
    if (event.kind == NativeEventKind::Quit) {
      quitCode = event.code;
      return false;
    }
    if (event.kind == NativeEventKind::SystemQuit) {
      // The session ends or a signal came: close every window as its
      // close button would; with none left the loop ends here.
      Window::CloseAll();
      if (mainWindow_ == nullptr || !mainWindow_->IsCreated()) PostQuitMessage(0);
      continue;
    }
    Deliver(event);
  }
  return true;
}

int Application::RunMessageLoop() {
  if (mainWindow_ != nullptr && mainWindow_->IsCreated()) {
    mainWindow_->Show();
    mainWindow_->Dispatch(kWmPaint, 0, 0);  // UpdateWindow
  }
  for (;;) {
    int32_t code = 0;
    if (!DispatchWaitingMessages(code)) return code;
    Idle();
  }
}

int ProgramEntry(int argc, char** argv) {
  Application* app = Application::Current();
  if (app == nullptr) return -1;
  app->argc_ = argc;
  app->argv_ = argv;
  app->commandLine_.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) app->commandLine_ += ' ';
    app->commandLine_ += argv[i];
  }
  if (!app->Init()) return -1;
  int result = app->RunMessageLoop();
  app->Exit();
  return result;
}

void WaitMessage() { WaitNativeEvent(); }

}  // namespace qumbra
