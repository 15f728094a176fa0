#include "screens/channel_button.h"

#include <cstdio>

#include "gfx/font_set.h"
#include "player/midi_monitor.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"

namespace qumbra {

void ChannelButton::Init(const ScreenContext& context, uint8_t channel) {
  context_ = &context;
  channel_ = channel;
}

ChannelButton::Flag ChannelButton::FlagOfScreen() const {
  if (screen_ == 3 || screen_ == 4) return Flag::kFlowShown;
  if (screen_ == 5) return Flag::kDrumFlowShown;
  return Flag::kMuted;
}

bool ChannelButton::On(uint8_t channel) const {
  const MonitorChannel& c = context_->monitor->channels[channel];
  switch (FlagOfScreen()) {
    case Flag::kFlowShown:
      return c.flowDisplay;
    case Flag::kDrumFlowShown:
      return c.drumFlowDisplay;
    case Flag::kMuted:
      break;
  }
  return !c.muted;
}

void ChannelButton::Set(uint8_t channel, bool on) {
  MidiMonitor& monitor = *context_->monitor;
  switch (FlagOfScreen()) {
    case Flag::kFlowShown:
      monitor.channels[channel].flowDisplay = on;
      return;
    case Flag::kDrumFlowShown:
      monitor.channels[channel].drumFlowDisplay = on;
      return;
    case Flag::kMuted:
      break;
  }
  monitor.SetMute(channel, !on);  // sends the channel's volume only when it changes
}

void ChannelButton::Poll() {
  const PointerState& pointer = *context_->pointer;
  if (!pointer.Inside(Bounds())) return;
  // A double click is also a press in the same frame: the toggle comes
  // first and the selection of this channel alone then overrides it.
  if (pointer.left == PointerState::kWentDown) Set(channel_, !On(channel_));
  if (pointer.doubleClick) {
    for (uint8_t c = 0; c < 16; ++c) Set(c, c == channel_);
  }
  if (pointer.right == PointerState::kWentDown) {
    const Flag flag = FlagOfScreen();
    for (uint8_t c = 0; c < 16; ++c) {
      // Everything heard again; the flows back to their start selections.
      const bool on = flag == Flag::kMuted ? true : flag == Flag::kFlowShown ? c < 4 : c == 9;
      Set(c, on);
    }
  }
}

void ChannelButton::Draw() {
  char label[8];
  std::snprintf(label, sizeof label, "A%02d", channel_ + 1);
  const FontSet& fonts = *context_->fonts;
  const BitmapFont& font = !On(channel_)                         ? fonts.txnmdk
                           : context_->pointer->Inside(Bounds()) ? fonts.txnmlt
                                                                 : fonts.txnm;
  font.DrawText(*context_->frame, 3, 69 + 20 * channel_, label);
}

}  // namespace qumbra
