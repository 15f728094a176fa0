/*
 * Turns text of uncertain encoding into UTF-8. ToUtf8 keeps what passes the strict check of
 * IsValidUtf8 and otherwise converts it with iconv as CP932; ToTerminalText builds on that and
 * blanks control characters.
 */
#include "platform/text_decode.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace qumbra {

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;  // truncated at the end
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t d = static_cast<uint8_t>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // The minimum is indexed by the count of extra bytes: C0 80 gives code 0, below 0x80, and is
    // refused.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string ToUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string ascii;
    // Without a converter, ASCII is all that can be kept.
    for (char c : text) ascii += static_cast<uint8_t>(c) < 0x80 ? c : '?';
    return ascii;
  }
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r == static_cast<size_t>(-1)) {
      // The output buffer was full; its bytes are already appended and the input pointer has moved
      // on, so the loop resumes there.
      if (errno == E2BIG) continue;
      // An invalid or truncated sequence: mark it and go on after one byte.
      out += '?';
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string ToTerminalText(std::string_view text) {
  std::string out = ToUtf8(text);
  for (char& c : out) {
    // Compared unsigned, since the bytes of multi-byte characters may be negative as char and
    // would be blanked too.
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace qumbra
