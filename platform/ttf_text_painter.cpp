/*
 * Draws short texts onto a 15-bit surface with a font found through fontconfig, mixing the ink in
 * by each pixel's coverage. Until Open has succeeded, DrawText does nothing. DrawText gets a
 * text's coverage map from Render, which has SDL_ttf make it once and then keeps it in a bounded
 * cache, giving up the least recently used entry when full. Colour is applied only while drawing,
 * so one entry serves a text in different colours.
 */
#include "platform/ttf_text_painter.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "gfx/rgb555.h"
#include "platform/text_decode.h"

namespace qumbra {

namespace {

// The best proportional Gothic for Japanese that fontconfig knows; empty
// when it knows no font at all.
std::string FindJapaneseGothic() {
  // A configuration of its own, given back at once: the library's shared
  // one would live until the process ends.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  std::string file;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    FcConfigDestroy(config);
    return {};
  }
  // Earlier families are preferred, so the generic sans-serif is the last resort.
  for (const char* family : {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic", "sans-serif"})
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_SPACING, FC_PROPORTIONAL);
  // FcFontMatch expects a pattern that has been through both substitutions.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* path = nullptr;
    // The path belongs to the match, so it is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return file;
}

// Channel c (0-255) of colour into 5 bits.
int To5(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF) >> 3; }

}  // namespace

TtfTextPainter::~TtfTextPainter() {
  // The font has to be closed while SDL_ttf is still running.
  if (font_ != nullptr) TTF_CloseFont(font_);
  if (ttfStarted_) TTF_Quit();
}

bool TtfTextPainter::Open() {
  if (font_ != nullptr) return true;
  fontFile_ = FindJapaneseGothic();
  if (fontFile_.empty()) return false;
  // Remembered apart from the font, so that a retry after a failed Open does not start the library
  // twice against one TTF_Quit.
  if (!ttfStarted_) {
    if (TTF_Init() != 0) return false;
    ttfStarted_ = true;
  }
  // The largest size whose line fits 12 pixels.
  for (int size = kHeight; size > 6 && font_ == nullptr; --size) {
    font_ = TTF_OpenFont(fontFile_.c_str(), size);
    // Size 7 is the last one tried and is kept even when its line is too tall, rather than ending
    // without a font.
    if (font_ != nullptr && TTF_FontHeight(font_) > kHeight && size > 7) {
      TTF_CloseFont(font_);
      font_ = nullptr;
    }
  }
  return font_ != nullptr;
}

// The result holds only until the next call, which may grow the cache or overwrite an entry.
const TtfTextPainter::Rendered* TtfTextPainter::Render(std::string_view text) {
  ++useClock_;
  for (Rendered& r : cache_)
    if (r.text == text) {
      r.lastUse = useClock_;
      return &r;
    }
  // Drawn from the decoded text without its control characters: a carriage
  // return or a tab at the end of a song's text is no glyph.
  std::string utf8 = ToUtf8(text);
  std::erase_if(utf8, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  Rendered fresh;
  fresh.text = std::string(text);
  fresh.lastUse = useClock_;
  // Blank text, or a failing SDL call, leaves the coverage empty. The entry is cached all the
  // same, and DrawText skips it.
  if (utf8.find_first_not_of(' ') != std::string::npos) {
    if (SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, utf8.c_str(), SDL_Color{255, 255, 255, 255})) {
      if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0)) {
        fresh.width = argb->w;
        fresh.height = argb->h;
        fresh.coverage.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
        SDL_LockSurface(argb);
        for (int py = 0; py < argb->h; ++py) {
          // Rows lie pitch bytes apart, which can be more than width times four.
          const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + py * argb->pitch);
          for (int px = 0; px < argb->w; ++px)
            fresh.coverage[static_cast<size_t>(py) * static_cast<size_t>(argb->w) + static_cast<size_t>(px)] =
                static_cast<uint8_t>(src[px] >> 24);
        }
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
      }
      SDL_FreeSurface(rendered);
    }
  }
  if (cache_.size() < kCacheEntries) {
    cache_.push_back(std::move(fresh));
    return &cache_.back();
  }
  auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                 [](const Rendered& a, const Rendered& b) { return a.lastUse < b.lastUse; });
  *oldest = std::move(fresh);
  return &*oldest;
}

void TtfTextPainter::DrawText(Surface16& target, int32_t x, int32_t y, std::string_view text, uint32_t colour) {
  if (font_ == nullptr || text.empty() || !target.HasPixels()) return;
  const Rendered* r = Render(text);
  if (r == nullptr || r->coverage.empty()) return;

  const Rect clip = target.Clip();
  // In 64 bits, x plus the width cannot overflow for a text placed near the edge of the int32_t
  // range.
  const int64_t x0 = std::max<int64_t>(x, clip.left);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + r->width, clip.right);
  const int64_t y0 = std::max<int64_t>(y, clip.top);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + r->height, clip.bottom);
  // The colour is read as 0xRRGGBB: 0xFF8000 gives 31, 16 and 0.
  const int red = To5(colour, 16), green = To5(colour, 8), blue = To5(colour, 0);
  for (int64_t py = y0; py < y1; ++py) {
    const uint8_t* src = r->coverage.data() + (py - y) * r->width;
    Pixel16* dst = target.Pixels() + py * target.Pitch();
    for (int64_t px = x0; px < x1; ++px) {
      // Coverage 0-255 mixes the ink over what is there, channel by channel.
      const uint32_t a = src[px - x];
      if (a == 0) continue;
      const Pixel16 d = dst[px];
      // Full coverage gives the ink itself; ink 31 over 0 at coverage 128 gives 3968 / 255, cut to
      // 15.
      auto mix = [a](int ink5, int dst5) { return static_cast<int>((ink5 * a + dst5 * (255 - a)) / 255); };
      dst[px] = Rgb555(mix(red, Red555(d)), mix(green, Green555(d)), mix(blue, Blue555(d)));
    }
  }
}

}  // namespace qumbra
