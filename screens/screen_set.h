// The player's whole 640 x 480 composition: the screen menu, the knob strip,
// the channel buttons, the transport buttons and the current screen's view,
// polled and drawn once per frame through two hook lists, around the status
// panels and the channel strip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx/rect.h"
#include "screens/channel_button.h"
#include "screens/channel_strip.h"
#include "screens/drum_flow_view.h"
#include "screens/flow_view.h"
#include "screens/full_keyboard_view.h"
#include "screens/half_keyboard_view.h"
#include "screens/hook_list.h"
#include "screens/knob.h"
#include "screens/menu_button.h"
#include "screens/option_view.h"
#include "screens/screen_context.h"
#include "screens/scroll_bar.h"
#include "screens/scroll_bar_drawer.h"
#include "screens/status_panel.h"
#include "screens/transport_button.h"

namespace qumbra {

class View;
struct Settings;

// The sequencer's position as this frame's views see it, taken once per frame.
struct PositionSnapshot {
  uint32_t tick = 0;  // truncated; 0 when not playing
  uint32_t timeSignatureTick = 0;
  size_t timeSignatureCursor = 0;
  size_t eventCursor = 0;
  uint8_t numerator = 4;
  uint8_t denominatorPower = 2;
};

class ScreenSet {
 public:
  static constexpr uint8_t kScreens = 6;
  static constexpr Rect kViewRect{212, 64, 632, 384};
  static constexpr Rect kHeaderRect{212, 44, 632, 64};
  // The header's scroll bar: ten octaves of 84 pixels, five of them shown.
  static constexpr int32_t kScrollX = 212;
  static constexpr int32_t kScrollY = 56;
  static constexpr int32_t kScrollLength = 420;
  static constexpr int32_t kScrollTotal = 840;
  static constexpr int32_t kScrollVisible = 420;
  static constexpr int32_t kScrollDefault = 105;  // the middle: value 210

  // Knobs left to right.
  enum KnobIndex { kMuteLevelKnob, kSpeedKnob, kTransposeKnob, kDisplayShiftKnob, kFlowSpeedKnob, kKnobs };

  ScreenSet();
  ~ScreenSet();
  ScreenSet(const ScreenSet&) = delete;
  ScreenSet& operator=(const ScreenSet&) = delete;

  // Once, after the sheet, fonts, panels and sequencer exist: every view
  // and control, the mute-level knob at the settings' mute level, then
  // screen 1. False when the context lacks something. A scroll-bar drawer
  // that cannot be built leaves the scroll bar undrawn.
  bool Init(const ScreenContext& context, const Settings& settings);

  // Screens 1-6; another number selects no view. The current one: nothing.
  void SwitchTo(uint8_t screen);
  // Before the draw of every frame. handedFile: a file dropped on or handed
  // to the window since the last frame, or null; it is loaded and played.
  // frameFactor: the last frame's length in sixtieths of a second.
  void Update(const char* handedFile = nullptr, float frameFactor = 1.0f);
  // Into the frame surface.
  void Draw();

  // Value and default of the mute-level knob (0-12); applied in the next Update.
  void SetMuteLevelKnob(uint8_t value);

  // For the views.
  void SetViewHooks(HookFunction update, HookFunction draw, void* object);
  void AttachScrollBar();
  void DetachScrollBar();

  uint8_t CurrentScreen() const { return screen_; }
  View* CurrentView() const { return view_; }
  const PositionSnapshot& Position() const { return position_; }
  const ScrollBar& HeaderScrollBar() const { return scrollBar_; }
  bool ScrollBarDrawn() const { return scrollBarDrawer_.HasPixels(); }
  const Knob& KnobAt(int index) const { return knobs_[static_cast<size_t>(index)]; }
  const ScreenContext& Context() const { return context_; }

 private:
  void TakePosition();

  ScreenContext context_;
  uint8_t screen_ = 0;
  View* view_ = nullptr;
  Hook viewUpdate_;
  Hook viewDraw_;
  HookList updateList_;
  HookList drawList_;

  StatusPanel statusPanel_;
  ChannelStrip channelStrip_;
  ScrollBarDrawer scrollBarDrawer_;
  ScrollBar scrollBar_;
  KnobPictures knobPictures_;
  std::array<ChannelButton, 16> channelButtons_;
  std::array<MenuButton, kScreens> menuButtons_;
  std::array<Knob, kKnobs> knobs_;
  TransportButton playButton_;
  TransportButton stopButton_;
  FullKeyboardView fullKeyboard_;
  HalfKeyboardView halfKeyboard_;
  FlowView flow7_;
  FlowView flow12_;
  DrumFlowView drumFlow_;
  OptionView option_;
  std::array<View*, kScreens> views_{&fullKeyboard_, &halfKeyboard_, &flow7_, &flow12_, &drumFlow_, &option_};
  PositionSnapshot position_;
};

}  // namespace qumbra
