// The program object: start-up, the message loop and the idle hook. One per
// process, registered while it exists.
#pragma once

#include <cstdint>
#include <string>

namespace qumbra {

class Window;

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up; false ends the program with -1 and Exit is not called.
  virtual bool Init() { return true; }
  // After the message loop.
  virtual void Exit() {}
  // Runs once each time the queue is empty. Default: the main window's OnIdle.
  virtual void Idle();

  Window* MainWindow() const { return mainWindow_; }
  void SetMainWindow(Window* window) { mainWindow_ = window; }
  int Argc() const { return argc_; }
  char** Argv() const { return argv_; }
  // The arguments after the program name joined by spaces; never null.
  const char* CommandLine() const;

  // Shows the main window, paints it once, then dispatches messages without
  // blocking and calls Idle whenever the queue is empty, until the quit
  // message: its code is the result.
  int RunMessageLoop();
  // One turn of that loop without the Idle: every waiting message; false,
  // with the code, once the quit message came.
  bool DispatchWaitingMessages(int32_t& quitCode);

  static Application* Current();

 private:
  Window* mainWindow_ = nullptr;
  int argc_ = 0;
  char** argv_ = nullptr;
  std::string commandLine_;
  friend int ProgramEntry(int argc, char** argv);
};

// No application registered: -1. Init false: -1. Otherwise the message
// loop's result after Exit.
int ProgramEntry(int argc, char** argv);

// Blocks until the next message arrives, leaving it queued: an Idle that
// has nothing to do between messages.
void WaitMessage();

}  // namespace qumbra
