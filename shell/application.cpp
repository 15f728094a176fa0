#include "shell/application.h"

#include "platform/sdl_window.h"
#include "shell/window.h"

namespace qumbra {

namespace {

Application* g_application = nullptr;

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
      window->Dispatch(kWmMouseMove, 0,
                       static_cast<intptr_t>((static_cast<uint32_t>(event.y & 0xFFFF) << 16) |
                                             static_cast<uint32_t>(event.x & 0xFFFF)));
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

int Application::RunMessageLoop() {
  if (mainWindow_ != nullptr && mainWindow_->IsCreated()) {
    mainWindow_->Show();
    mainWindow_->Dispatch(kWmPaint, 0, 0);  // UpdateWindow
  }
  for (;;) {
    NativeEvent event;
    while (PollNativeEvent(event)) {
      if (event.kind == NativeEventKind::Quit) return event.code;
      if (event.kind == NativeEventKind::SystemQuit) {
        // The session ends or a signal came: close every window as its
        // close button would; with none left the loop ends here.
        Window::CloseAll();
        if (mainWindow_ == nullptr || !mainWindow_->IsCreated()) PostQuitMessage(0);
        continue;
      }
      Deliver(event);
    }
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
