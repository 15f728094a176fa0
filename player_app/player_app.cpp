/*
 * Starts the player, runs it frame by frame and shuts it down. Init builds the parts in the order
 * they need each other and gives up at the first one it cannot do without. Each call of Idle then
 * takes input, updates the screens, draws into the frame and presents it. The song, sequencer,
 * port and monitor come from accessor functions, while the screens receive pointers to what they
 * use in one context.
 */
#include "player_app/player_app.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/message_box.h"
#include "platform/ms_clock.h"
#include "platform/periodic_timer.h"
#include "platform/program_directory.h"
#include "player/player_objects.h"
#include "player/current_port.h"
#include "player/select_output.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "shell/remote_client.h"
#include "shell/settings.h"

namespace qumbra {

namespace {

constexpr int32_t kFpsX = 576;
constexpr int32_t kFpsY = 4;

}  // namespace

PlayerApp::PlayerApp(PlayerOptions options)
    : options_(std::move(options)), remote_(TheSong(), TheSequencer(), window_) {}

PlayerApp::~PlayerApp() = default;

// Returns false so that a step of Init can report and leave in one statement.
bool PlayerApp::Fail(const char* message) {
  ShowMessageBox(message);
  return false;
}

bool PlayerApp::Init() {
  // A running player takes the song (or, without one, there is nothing to do).
  if (HandOverToRunningPlayer(options_.song)) return false;
  SetDirectoryToProgram();
  Settings& settings = CurrentSettings();
  settings.Load();

  SetMainWindow(&window_);
  WindowCreateParams params;
  params.classStyle = kCsDblClks;
  params.style = kWsCaption | kWsSysMenu | kWsMinimizeBox;
  params.exStyle = kWsExAcceptFiles;
  params.className = PlayerWindow::kClassName;
  params.title = PlayerWindow::kTitle;
  params.width = kFrameWidth;
  params.height = kFrameHeight;
  if (!window_.Create(params)) return Fail("main window create error");
  // Needs the window created above: without a native handle Display::Create returns false.
  if (!display_.Create(window_, options_.scale)) return Fail("ddraw create error");
  std::string reason;
  if (!remote_.Listen(&reason)) {
    if (!reason.empty()) PrintErrorLine(("remote control: " + reason).c_str());
    return Fail("dde create error");
  }
  if (!frame_.Create(kFrameWidth, kFrameHeight)) return Fail("dibmain create error");
  if (!sheet_.Load("bmp.dat")) return Fail("dib0 create error");
  // The panels are built from the sheet and the frame, so both have to be ready by now.
  if (!panels_.Build(sheet_, frame_)) return Fail("tile drawer create error");
  frameTimer_.SetTargetRate(settings.FpsLimitValue());
  if (!frameTimer_.Init()) return Fail("fpstimer create error");
  if (!text_.Open()) return Fail("font create error");
  // Make returns null on success and otherwise the text to show.
  if (const char* failed = fonts_.Make("fnm.dat", "fsm.dat")) return Fail(failed);
  pointer_.Init(sheet_);
  pointer_.ShowSystem(settings.MouseCursorShown());
  if (!names_.Load("inst.dat")) return Fail("instrument create error");
  SelectOutput(settings);  // "midiport create error" and the null port on failure
  if (!TheSequencer().StartClock(CreateSystemTimer())) return Fail("midiplay create error");
  // Set only once the clock has started, so that Exit after an early failure does not shut down a
  // sequencer that never ran.
  clockStarted_ = true;

  ScreenContext context;
  context.frame = &frame_;
  context.sheet = &sheet_;
  context.panels = &panels_;
  context.fonts = &fonts_;
  context.pointer = &pointer_.State();
  context.song = &TheSong();
  context.sequencer = &TheSequencer();
  context.monitor = &TheMonitor();
  context.names = &names_;
  context.text = &text_;
  context.options = &settingsActions_;
  if (!screens_.Init(context, settings)) return Fail("screen create error");
  // The scroll bar works without its pictures; it is only not drawn.
  if (!screens_.ScrollBarDrawn()) ShowMessageBox("scrbardrawer create error");
  window_.ClearLatches();

  // Comes last because Play needs the output and the clock that were set up above.
  if (!options_.song.empty()) {
    TheSong().Load(options_.song.c_str());  // a song that cannot be loaded leaves none
    TheSequencer().Play();
  }
  return true;
}

void PlayerApp::Idle() {
  const Settings& settings = CurrentSettings();
  // The sleep depends on whether the window is active; a setting of 0 skips it altogether.
  const uint32_t sleepMs = window_.IsActive() ? settings.SleepActiveMs() : settings.SleepInactiveMs();
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

  remote_.Poll(SystemClock().Now());
  pointer_.Update(window_);
  fullScreenSwitch_.HandleKeys(display_);
  // The screens get a file name only in a frame where a file has arrived, and null otherwise.
  screens_.Update(window_.FileArrived() ? window_.FileName() : nullptr, frameTimer_.FrameFactorSingle());
  screens_.Draw();
  DrawFrameRate();
  // Drawn after the screens and the frame rate, so the pointer lies on top of both.
  pointer_.Draw(frame_);
  // The wait sits between drawing and presenting, so the time spent drawing does not shift the
  // moment the frame is shown.
  frameTimer_.Wait();
  display_.Present(frame_);
  // Cleared only after the pointer and the screens have read the window's input for this frame;
  // clearing earlier could lose it.
  window_.ClearLatches();
}

void PlayerApp::DrawFrameRate() {
  char text[32];
  // snprintf cuts the text to the buffer, so even an extremely large rate cannot overrun it.
  std::snprintf(text, sizeof text, "FPS:%6.2f", frameTimer_.MeasuredRate());
  fonts_.txnm.DrawText(frame_, kFpsX, kFpsY, text);
}

void PlayerApp::Exit() {
  // The sequencer sends to the port, so it is shut down before the port is released.
  if (clockStarted_) TheSequencer().Shutdown();
  ThePort().Release();
  remote_.Close();
  pointer_.RestoreSystem();
  display_.Destroy();
}

}  // namespace qumbra
