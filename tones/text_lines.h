// The lines of a text file. A line runs to the next carriage return or to
// the end; the carriage return and the one byte after it (the line feed of a
// CR LF pair, whatever that byte is) are skipped. A lone line feed is an
// ordinary byte of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qumbra {

class TextLines {
 public:
  TextLines() = default;
  TextLines(const uint8_t* data, size_t size);

  size_t Count() const { return lines_.size(); }
  // The bytes of line i without its line end. data() is zero-terminated, so
  // a reader that stops at a zero byte sees the line end there.
  std::string_view Line(size_t i) const { return {bytes_.data() + lines_[i].start, lines_[i].length}; }

 private:
  struct Span {
    size_t start;
    size_t length;
  };
  std::string bytes_;  // a copy of the file with each line's carriage return zeroed
  std::vector<Span> lines_;
};

}  // namespace qumbra
