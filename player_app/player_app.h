// The player program: start-up in a fixed order, each failure with its own
// message, then one frame per empty message queue (pace, pointer, keys,
// screens, frame rate, pointer picture, frame timer, present), and the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/frame_timer.h"
#include "audio/timer_resolution.h"
#include "gfx/dib_surface16.h"
#include "gfx/font_set.h"
#include "gfx/panel_drawer.h"
#include "gfx/surface16.h"
#include "player_app/display.h"
#include "player_app/full_screen_switch.h"
#include "player_app/player_window.h"
#include "player_app/pointer.h"
#include "player_app/remote_server.h"
#include "player_app/settings_actions.h"
#include "platform/ttf_text_painter.h"
#include "screens/instrument_names.h"
#include "screens/screen_set.h"
#include "shell/application.h"

namespace qumbra {

struct PlayerOptions {
  std::string song;   // absolute; empty: start without a song
  int32_t scale = 0;  // window scale 1-4; 0: the largest that fits the desktop
};

class PlayerApp final : public Application {
 public:
  explicit PlayerApp(PlayerOptions options);
  ~PlayerApp();

  // False ends the program with -1: after the failing step's message box,
  // or silently when another player took the song.
  bool Init() override;
  void Exit() override;
  // One frame.
  void Idle() override;

  PlayerWindow& PlayerMainWindow() { return window_; }
  ScreenSet& Screens() { return screens_; }
  const DibSurface16& Frame() const { return frame_; }
  const Display& Screen() const { return display_; }
  const FrameTimer& Timer() const { return frameTimer_; }

 private:
  bool Fail(const char* message);
  void DrawFrameRate();

  PlayerOptions options_;
  TimerResolution timerResolution_;
  PlayerWindow window_;
  Display display_;
  RemoteServer remote_;
  DibSurface16 frame_;
  Surface16 sheet_;
  PanelDrawer panels_;
  FrameTimer frameTimer_;
  TtfTextPainter text_;
  FontSet fonts_;
  Pointer pointer_;
  FullScreenSwitch fullScreenSwitch_;
  InstrumentNames names_;
  ScreenSet screens_;
  SettingsActions settingsActions_{frameTimer_, pointer_, screens_};
  bool clockStarted_ = false;
};

}  // namespace qumbra
