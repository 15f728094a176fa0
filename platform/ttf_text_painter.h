// The song texts and instrument names on the real player: a Japanese
// proportional Gothic found through fontconfig, drawn with SDL_ttf, 12
// pixels high, smoothed onto the RGB555 frame. Texts that are not valid
// UTF-8 are taken as CP932 (Shift-JIS), as older Japanese songs hold them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface16.h"
#include "screens/text_painter.h"

typedef struct _TTF_Font TTF_Font;

namespace qumbra {

class TtfTextPainter final : public TextPainter {
 public:
  static constexpr int32_t kHeight = 12;  // pixels, ascent + descent

  TtfTextPainter() = default;
  ~TtfTextPainter() override;
  TtfTextPainter(const TtfTextPainter&) = delete;
  TtfTextPainter& operator=(const TtfTextPainter&) = delete;

  // Finds the font and opens it; false (drawing nothing) when there is none.
  bool Open();
  // The font file Open found.
  const std::string& FontFile() const { return fontFile_; }

  void DrawText(Surface16& target, int32_t x, int32_t y, std::string_view text, uint32_t colour) override;

 private:
  // A text's coverage (0-255 per pixel), kept while it is drawn frame after
  // frame: the same few texts are on screen for a whole song.
  struct Rendered {
    std::string text;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width x height, rows top-down
    uint64_t lastUse = 0;
  };
  static constexpr size_t kCacheEntries = 64;  // the strip's 16 names and the 4 song texts, with room

  const Rendered* Render(std::string_view text);

  std::vector<Rendered> cache_;
  uint64_t useClock_ = 0;
  TTF_Font* font_ = nullptr;
  bool ttfStarted_ = false;
  std::string fontFile_;
};

}  // namespace qumbra
