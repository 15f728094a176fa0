#include "tones/text_lines.h"

namespace qumbra {

TextLines::TextLines(const uint8_t* data, size_t size) {
  if (size == 0) return;
  bytes_.assign(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos < size) {
    const size_t cr = bytes_.find('\r', pos);
    const size_t end = cr == std::string::npos ? size : cr;
    lines_.push_back({pos, end - pos});
    if (cr == std::string::npos) break;
    bytes_[cr] = '\0';
    pos = cr + 2;  // the carriage return and the byte after it
  }
}

}  // namespace qumbra
