// The lines of a text file. A line runs to the next line end or to the end
// of the file; CR LF, a lone LF and a lone CR each end one line, so files
// saved with any of the three conventions read alike and a CR LF file counts
// its lines as before. A UTF-8 byte-order mark at the very start is no part
// of the first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qumbra {

// Where the first line of the text starts: past a byte-order mark.
size_t FirstLineStart(std::string_view text);

struct LineExtent {
  size_t length;  // bytes, without the line end
  size_t next;    // where the line after it starts; the text's size when none does
};
// The line that starts at pos, pos < text.size().
LineExtent LineAt(std::string_view text, size_t pos);

// A copy of the text cut into its lines.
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
  std::string bytes_;  // a copy of the file with the first byte of each line end zeroed
  std::vector<Span> lines_;
};

}  // namespace qumbra
