/*
 * Numbers bars across time-signature changes: linking gives each event its bar from the event
 * before it, and BarOfTick counts on from there. Events must be linked in tick order, since the
 * tick differences are unsigned.
 */
#include "player/time_signature_event.h"

#include "player/song.h"
#include "player/tick_math.h"

namespace qumbra {
namespace {

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

}  // namespace

TimeSignatureEvent::TimeSignatureEvent(uint32_t tick, uint8_t track, uint8_t numerator, uint8_t denominatorPower)
    : SongEvent(tick, EventKind::Meta), track_(track), numerator_(numerator), denominatorPower_(denominatorPower) {}

void TimeSignatureEvent::Link(Song& song) {
  const uint32_t division = song.Division();
  const auto& list = song.TimeSignatures();
  if (list.empty()) {
    // Rounding up makes a signature inside a bar open the next one: tick 2000 with division 480
    // gives 2000 / 1920, so bar 2.
    barIndex_ = CeilDiv(Tick(), uint64_t{4} * division);
  } else {
    const TimeSignatureEvent& previous = *list.back();
    const uint32_t barLength = BarLengthTicks(division, previous.numerator_, previous.denominatorPower_);
    barIndex_ = previous.barIndex_ + CeilDiv(Tick() - previous.Tick(), barLength);
  }
  song.AppendTimeSignature(this);
}

uint32_t BarOfTick(uint32_t tick, const TimeSignatureEvent* last, uint32_t division) {
  if (last == nullptr) return static_cast<uint32_t>(tick / (uint64_t{4} * division));
  // An earlier tick would wrap the subtraction below.
  if (tick < last->Tick()) return last->BarIndex();
  return (tick - last->Tick()) / BarLengthTicks(division, last->Numerator(), last->DenominatorPower()) +
         last->BarIndex();
}

}  // namespace qumbra
