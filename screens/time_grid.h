// The beat and bar lines falling with the notes of the flow and drum flow
// views, following the time signatures still to come.
#pragma once

#include <cstdint>

#include "gfx/rgb555.h"

namespace qumbra {

struct ScreenContext;
struct PositionSnapshot;

// One-pixel lines across x0 ... x1 - 1 at every beat and bar within the
// look-ahead, bar lines over beat lines. Nothing while the sequencer is not
// playing. A beat or bar shorter than a tick (a damaged time signature)
// ends that kind of line where it begins.
void DrawTimeGrid(const ScreenContext& context, const PositionSnapshot& position, int32_t x0, int32_t x1,
                  Pixel16 beatColour, Pixel16 barColour);

}  // namespace qumbra
