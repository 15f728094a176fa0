// One of the five knobs of the knob strip: thirteen positions, turned by
// dragging (right or up raises it, 10 pixels a step), back to its default
// when the right button is released over it. Each knob applies its value to
// the monitor or the sequencer every frame.
#pragma once

#include <cstdint>

#include "gfx/rect.h"
#include "gfx/sprite_rect.h"
#include "screens/hook_list.h"

namespace qumbra {

struct ScreenContext;

// The thirteen knob pictures, plain and lit, shared by all knobs.
struct KnobPictures {
  static constexpr int kPositions = 13;
  void Init(const Surface16& sheet);
  SpriteRect normal[kPositions];
  SpriteRect lit[kPositions];
};

class Knob {
 public:
  static constexpr uint8_t kMaxPosition = 12;
  static constexpr int32_t kPixelsPerStep = 10;

  enum class Kind : uint8_t { kMuteLevel, kSpeed, kTranspose, kDisplayShift, kFlowSpeed };

  // Centre (x, y).
  void Init(const ScreenContext& context, const KnobPictures& pictures, Kind kind, int32_t x, int32_t y,
            uint8_t defaultPosition);
  // The knob's action for the current position, then the pointer.
  void Update();
  void Draw();

  uint8_t Position() const { return position_; }
  uint8_t DefaultPosition() const { return default_; }
  // Position and default both; clamped to 0-12.
  void SetValueAndDefault(uint8_t position);
  bool Dragging() const { return dragging_; }
  // x - 6 <= px < x + 6, the same for y.
  Rect HitBox() const { return Rect{x_ - 6, y_ - 6, x_ + 6, y_ + 6}; }
  // The text shown under the knob at a position.
  static const char* Text(Kind kind, uint8_t position);

  Hook updateHook{&CallMember<Knob, &Knob::Update>, this};
  Hook drawHook{&CallMember<Knob, &Knob::Draw>, this};

 private:
  void Act();
  void Poll();

  const ScreenContext* context_ = nullptr;
  const KnobPictures* pictures_ = nullptr;
  Kind kind_ = Kind::kSpeed;
  int32_t x_ = 0;
  int32_t y_ = 0;
  uint8_t position_ = 6;
  uint8_t default_ = 6;
  // The knobs that act on a change compare with this; the centre position
  // counts as applied at start.
  uint8_t applied_ = 6;
  bool dragging_ = false;
  int32_t dragX_ = 0;
  int32_t dragY_ = 0;
  uint8_t dragPosition_ = 0;
};

}  // namespace qumbra
