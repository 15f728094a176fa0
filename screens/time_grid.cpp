/*
 * Steps through the coming beats or bars in ticks ahead of the position, converts each distance to
 * a row above the now line and fills it. DrawTimeGrid makes one pass for beats and one for bars;
 * DrawLines starts from the snapshot's signature and switches to later ones as it reaches them.
 */
#include "screens/time_grid.h"

#include <cmath>
#include <vector>

#include "gfx/surface16.h"
#include "player/midi_monitor.h"
#include "player/sequencer.h"
#include "player/song.h"
#include "player/time_signature_event.h"
#include "screens/flow_scale.h"
#include "screens/screen_context.h"
#include "screens/screen_set.h"

namespace qumbra {

namespace {

// Ticks of one beat (bars: one bar) of a signature, as a real number.
double Period(uint32_t division, uint8_t numerator, uint8_t denominatorPower, bool bars) {
  // Division 480 in 6/8 gives 4 * 480 / 8 = 240 ticks a beat and 1440 a bar.
  return std::ldexp(4.0 * division * (bars ? numerator : 1u), -static_cast<int>(denominatorPower));
}

void DrawLines(Surface16& frame, const std::vector<TimeSignatureEvent*>& signatures, const PositionSnapshot& position,
               uint32_t division, const FlowScale& scale, int32_t x0, int32_t x1, Pixel16 colour, bool bars) {
  uint8_t numerator = position.numerator;
  uint8_t power = position.denominatorPower;
  double period = Period(division, numerator, power, bars);
  // Below one tick, whole would be 0 and the modulo would divide by zero.
  if (!(period >= 1.0)) return;
  const auto whole = static_cast<uint64_t>(period);
  const uint32_t sinceSignature = position.tick - position.timeSignatureTick;
  // Ticks to the next line: 1000 ticks into a signature with period 480 leaves 480 - 40 = 440.
  double t = period - static_cast<double>(sinceSignature % whole);
  size_t next = position.timeSignatureCursor;
  int64_t lastRow = -1;
  for (;;) {
    // Changes behind the position (a cursor a step old) wrap to far ahead
    // and wait for the next frame.
    while (next < signatures.size() && static_cast<double>(signatures[next]->Tick() - position.tick) < t) {
      const TimeSignatureEvent& change = *signatures[next];
      // A change restarts the count at its own tick. One lying exactly on t is taken a round
      // later, when t steps back to it and the repeated row is skipped.
      t = change.Tick() - position.tick;
      numerator = change.Numerator();
      power = change.DenominatorPower();
      period = Period(division, numerator, power, bars);
      ++next;
    }
    const auto d = static_cast<int64_t>(scale.Rows(t));
    if (d >= FlowScale::kLookAhead) return;
    // Ticks closer than a row land on the row already drawn.
    if (d != lastRow) {
      const auto y = static_cast<int32_t>(FlowScale::kNowY - 1 - d);
      frame.FillRect(Rect{x0, y, x1, y + 1}, colour);
      lastRow = d;
    }
    const double after = std::trunc(t + period);
    // A period under one tick cannot advance t after truncation; stopping here prevents an endless
    // loop.
    if (!(after > t)) return;
    t = after;
  }
}

}  // namespace

void DrawTimeGrid(const ScreenContext& context, const PositionSnapshot& position, int32_t x0, int32_t x1,
                  Pixel16 beatColour, Pixel16 barColour) {
  if (!context.sequencer->Playing()) return;
  const Song& song = *context.song;
  const FlowScale scale(context.monitor->flowSpeed, song.Division());
  if (!scale.Usable()) return;
  for (const bool bars : {false, true})
    DrawLines(*context.frame, song.TimeSignatures(), position, song.Division(), scale, x0, x1,
              bars ? barColour : beatColour, bars);
}

}  // namespace qumbra
