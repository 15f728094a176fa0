#include "tones/text_lines.h"

namespace qumbra {

namespace {

// EF BB BF: what editors that save UTF-8 put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

size_t FirstLineStart(std::string_view text) { return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

LineExtent LineAt(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  if (end == text.size()) return {end - pos, end};
  size_t next = end + 1;
  if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;  // CR LF is one line end
  return {end - pos, next};
}

TextLines::TextLines(const uint8_t* data, size_t size) {
  if (size == 0) return;
  bytes_.assign(reinterpret_cast<const char*>(data), size);
  for (size_t pos = FirstLineStart(bytes_); pos < size;) {
    const LineExtent line = LineAt(bytes_, pos);
    lines_.push_back({pos, line.length});
    if (pos + line.length < size) bytes_[pos + line.length] = '\0';
    pos = line.next;
  }
}

}  // namespace qumbra
