/*
 * Turns a knob's position, 0 to 12, into a value for the monitor or the sequencer and moves it by
 * the pointer. Update acts on the position first and polls after, so a turn shows at the next Draw
 * but takes effect in the next Update. Poll writes the position; Act looks its value up in a table
 * or counts it from the centre.
 */
#include "screens/knob.h"

#include <algorithm>
#include <cstring>

#include "gfx/font_set.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "screens/pointer_state.h"
#include "screens/screen_context.h"

namespace qumbra {

namespace {

// A speed shares its index with its text in the table below, so the two change together; position
// 6 is 1.0.
constexpr float kSpeeds[13] = {0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.2f, 1.5f, 2.0f, 3.0f, 5.0f, 8.0f};
constexpr const char* kSpeedTexts[13] = {"0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0",
                                         "1.2", "1.5", "2.0", "3.0", "5.0", "8.0"};
constexpr float kFlowSpeeds[13] = {0.5f, 0.7f, 1.0f, 1.2f, 1.5f, 1.7f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};
constexpr const char* kFlowSpeedTexts[13] = {"0.5", "0.7", "1.0", "1.2", "1.5", "1.7", "2.0",
                                             "2.5", "3.0", "3.5", "4.0", "4.5", "5.0"};
constexpr const char* kLevelTexts[13] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
constexpr const char* kShiftTexts[13] = {"-6", "-5", "-4", "-3", "-2", "-1", "0", "+1", "+2", "+3", "+4", "+5", "+6"};
constexpr int32_t kCentre = 6;  // position of no transpose or shift

}  // namespace

void KnobPictures::Init(const Surface16& sheet) {
  for (int k = 0; k < kPositions; ++k) {
    normal[k] = SpriteRect::FromSheet(sheet, 40 + 12 * k, 104, 12, 12);
    lit[k] = SpriteRect::FromSheet(sheet, 40 + 12 * k, 116, 12, 12);
  }
}

void Knob::Init(const ScreenContext& context, const KnobPictures& pictures, Kind kind, int32_t x, int32_t y,
                uint8_t defaultPosition) {
  context_ = &context;
  pictures_ = &pictures;
  kind_ = kind;
  x_ = x;
  y_ = y;
  SetValueAndDefault(defaultPosition);
}

// Leaves applied_ alone, so that for the kinds that act on a change the next Act still hands a new
// position over.
void Knob::SetValueAndDefault(uint8_t position) { position_ = default_ = std::min(position, kMaxPosition); }

const char* Knob::Text(Kind kind, uint8_t position) {
  const uint8_t k = std::min(position, kMaxPosition);
  switch (kind) {
    case Kind::kMuteLevel:
      return kLevelTexts[k];
    case Kind::kSpeed:
      return kSpeedTexts[k];
    case Kind::kTranspose:
    case Kind::kDisplayShift:
      return kShiftTexts[k];
    case Kind::kFlowSpeed:
      break;
  }
  return kFlowSpeedTexts[k];
}

void Knob::Update() {
  Act();
  Poll();
}

void Knob::Act() {
  MidiMonitor& monitor = *context_->monitor;
  switch (kind_) {
    case Kind::kSpeed:
      monitor.speed = kSpeeds[position_];
      return;
    case Kind::kFlowSpeed:
      // Scaled anew in every Act, so a changed baseFlowSpeed is taken up without a turn of the
      // knob; the fraction is cut off.
      monitor.flowSpeedTarget =
          static_cast<int32_t>(kFlowSpeeds[position_] * static_cast<float>(monitor.baseFlowSpeed));
      return;
    default:
      break;
  }
  // Without a turn nothing is sent, so a mute level, transpose or shift set elsewhere stands until
  // the position changes.
  if (position_ == applied_) return;
  applied_ = position_;
  if (kind_ == Kind::kMuteLevel) {
    monitor.SetMuteLevel(position_);
  } else if (kind_ == Kind::kTranspose) {
    context_->sequencer->SetTranspose(static_cast<int8_t>(position_ - kCentre));
  } else {
    monitor.displayShift = static_cast<int8_t>(position_ - kCentre);
  }
}

void Knob::Poll() {
  const PointerState& pointer = *context_->pointer;
  // Ends the drag before the box test and wherever the pointer is, so a right release in the same
  // frame can already reset the position.
  if (pointer.left == PointerState::kCameUp) dragging_ = false;
  if (pointer.Inside(HitBox())) {
    if (!dragging_ && pointer.right == PointerState::kCameUp) position_ = default_;
    if (pointer.left == PointerState::kWentDown) {
      dragging_ = true;
      dragX_ = pointer.x;
      dragY_ = pointer.y;
      dragPosition_ = position_;
    }
  }
  if (pointer.left == PointerState::kHeld && dragging_) {
    // 64 bits: pointer positions are not bounded. Division truncates toward
    // zero, so a step takes 10 pixels either way.
    const int64_t moved = (int64_t{pointer.x} - dragX_) - (int64_t{pointer.y} - dragY_);
    // Counted from where the press began, not from the last frame, so slow movement adds up. From
    // position 6, 25 pixels right and 10 up give 35 / 10 = 3 steps and position 9.
    position_ = static_cast<uint8_t>(std::clamp<int64_t>(dragPosition_ + moved / kPixelsPerStep, 0, kMaxPosition));
  }
}

void Knob::Draw() {
  Surface16& frame = *context_->frame;
  const bool lit = dragging_ || context_->pointer->Inside(HitBox());
  (lit ? pictures_->lit : pictures_->normal)[position_].DrawKeyed(frame, x_ - 6, y_ - 6);
  // Right-aligned to end 6 pixels right of the centre, in 4-pixel cells.
  const char* text = Text(kind_, position_);
  const auto length = static_cast<int32_t>(std::strlen(text));
  context_->fonts->txsm.DrawText(frame, x_ + 6 - length * 4, y_ + 7, text);
}

}  // namespace qumbra
