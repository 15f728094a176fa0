#include "tones/text_lines.h"

namespace qumbra {

namespace {

// EF BB BF: what editors that save UTF-8 put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TextLines::TextLines(const uint8_t* data, size_t size) {
  if (size == 0) return;
  bytes_.assign(reinterpret_cast<const char*>(data), size);
  size_t pos = bytes_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < size) {
    const size_t end = bytes_.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines_.push_back({pos, size - pos});
      break;
    }
    lines_.push_back({pos, end - pos});
    pos = end + 1;
    if (bytes_[end] == '\r' && pos < size && bytes_[pos] == '\n') ++pos;  // CR LF is one line end
    bytes_[end] = '\0';
  }
}

}  // namespace qumbra
