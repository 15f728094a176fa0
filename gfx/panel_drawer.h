// Draws the framed panels every view sits in: a title bar of eight rows
// taken from the sheet's first column, a body, a darker right and bottom
// edge and a left edge. The drawer is itself the 640 x 8 title-bar strip.
#pragma once

#include <cstdint>

#include "gfx/surface16.h"

namespace qumbra {

class PanelDrawer : public Surface16 {
 public:
  static constexpr int32_t kStripWidth = 640;
  static constexpr int32_t kStripHeight = 8;

  // Makes the strip (every pixel of row r is the sheet's pixel (0, r)) and
  // takes the colours: body (0, 7), edge (1, 0), left edge (0, 0). Panels go
  // to target. False when the strip cannot be made or the sheet is smaller
  // than 2 x 8.
  bool Build(const Surface16& sheet, Surface16& target);

  // One panel on the target, right and bottom exclusive. The title bar is
  // placed unclipped, the body and edges are filled within the target's
  // clip rectangle.
  void DrawPanel(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

  Pixel16 BodyColour() const { return body_; }
  Pixel16 EdgeColour() const { return edge_; }
  Pixel16 LeftEdgeColour() const { return leftEdge_; }

 private:
  Surface16* target_ = nullptr;
  Pixel16 body_ = 0;
  Pixel16 edge_ = 0;
  Pixel16 leftEdge_ = 0;
};

}  // namespace qumbra
