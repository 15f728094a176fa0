// The button at the left of each channel row. On the keyboard and option
// screens it mutes the channel; on the flow screens it picks the channels
// they show, and on the drum flow screen the channels that one shows.
#pragma once

#include <cstdint>

#include "gfx/rect.h"
#include "screens/hook_list.h"

namespace qumbra {

struct ScreenContext;

class ChannelButton {
 public:
  // Channel 0-15.
  void Init(const ScreenContext& context, uint8_t channel);
  // The screen 1-6 whose behaviour the button has.
  void SetScreen(uint8_t screen) { screen_ = screen; }
  void Poll();
  void Draw();

  Rect Bounds() const { return Rect{1, 65 + 20 * channel_, 22, 80 + 20 * channel_}; }

  Hook updateHook{&CallMember<ChannelButton, &ChannelButton::Poll>, this};
  Hook drawHook{&CallMember<ChannelButton, &ChannelButton::Draw>, this};

 private:
  enum class Flag { kMuted, kFlowShown, kDrumFlowShown };
  Flag FlagOfScreen() const;
  // Whether the channel is heard (mute) or shown (the flow flags).
  bool On(uint8_t channel) const;
  void Set(uint8_t channel, bool on);

  const ScreenContext* context_ = nullptr;
  uint8_t channel_ = 0;
  uint8_t screen_ = 1;
};

}  // namespace qumbra
