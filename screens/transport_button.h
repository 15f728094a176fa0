// The stop and play buttons under the clock. Play starts a stopped song,
// pauses a playing one and resumes a paused one.
#pragma once

#include <cstdint>

#include "gfx/rect.h"
#include "gfx/sprite_rect.h"
#include "screens/hook_list.h"

namespace qumbra {

struct ScreenContext;

class TransportButton {
 public:
  enum class Kind : uint8_t { kStop, kPlay };

  void Init(const ScreenContext& context, Kind kind);
  void Poll();
  void Draw();

  Rect Bounds() const { return kind_ == Kind::kStop ? Rect{224, 420, 240, 436} : Rect{240, 420, 264, 436}; }
  // From the press while the button stays down over it.
  bool Pressed() const { return pressed_; }

  Hook updateHook{&CallMember<TransportButton, &TransportButton::Poll>, this};
  Hook drawHook{&CallMember<TransportButton, &TransportButton::Draw>, this};

 private:
  void Act();

  const ScreenContext* context_ = nullptr;
  Kind kind_ = Kind::kStop;
  bool pressed_ = false;
  SpriteRect normal_;
  SpriteRect hover_;
  SpriteRect down_;
};

}  // namespace qumbra
