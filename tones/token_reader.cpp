#include "tones/token_reader.h"

#include <algorithm>
#include <charconv>

#include "tones/text_lines.h"

namespace qumbra {

namespace {

constexpr size_t kMaxNumberLength = 9;  // bytes, sign and point included
// Line numbers are 32-bit; the unclosed-comment line is one past the last.
constexpr size_t kMostLines = INT32_MAX - 1;

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':'; }

bool ContinuesToneWord(unsigned char c) { return IsLetter(c) || IsDigit(c); }
bool ContinuesConfigWord(unsigned char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '+' || c == ',' || c == '-' || c == '.' || c == '/';
}

bool Punctuation(unsigned char c, TokenKind& kind) {
  switch (c) {
    case '(': kind = TokenKind::OpenParen; return true;
    case ')': kind = TokenKind::CloseParen; return true;
    case '{': kind = TokenKind::OpenBrace; return true;
    case '}': kind = TokenKind::CloseBrace; return true;
    case '[': kind = TokenKind::OpenBracket; return true;
    case ']': kind = TokenKind::CloseBracket; return true;
    default: return false;
  }
}

// A number: the first byte (digit, point or minus) and the digits and points
// after it. One point makes it a Real. Returns its length, 0 if unreadable:
// two points, too long, or no digit at all ("-", ".", "-.").
size_t ReadNumber(std::string_view rest, TokenView& token) {
  size_t length = 1;
  int points = rest[0] == '.' ? 1 : 0;
  while (length < rest.size() && (IsDigit(static_cast<unsigned char>(rest[length])) || rest[length] == '.')) {
    if (rest[length] == '.') ++points;
    if (points > 1 || ++length > kMaxNumberLength) return 0;
  }
  const char* first = rest.data();
  const char* last = first + length;
  // from_chars ignores the locale and, on these forms (no exponent, no '+'),
  // reads exactly what "%lf" and "%d" read.
  std::from_chars_result read;
  if (points == 1) {
    token.kind = TokenKind::Real;
    read = std::from_chars(first, last, token.real, std::chars_format::fixed);
  } else {
    token.kind = TokenKind::Integer;
    read = std::from_chars(first, last, token.integer);
  }
  return read.ec == std::errc{} && read.ptr == last ? length : 0;
}

size_t ReadWord(std::string_view rest, const WordRule& rule, TokenView& token) {
  size_t length = 1;
  while (length < rest.size() && rule.continues(static_cast<unsigned char>(rest[length]))) {
    if (++length > rule.maxLength) return 0;
  }
  if (length > rule.maxLength) return 0;
  token.kind = TokenKind::Word;
  token.word = rest.substr(0, length);
  return length;
}

// Reads one token at the start of rest; returns its length, 0 if none can
// be read there.
size_t ReadToken(std::string_view rest, const WordRule& rule, TokenView& token) {
  const unsigned char first = static_cast<unsigned char>(rest[0]);
  if (Punctuation(first, token.kind)) return 1;
  if (IsDigit(first) || first == '.' || first == '-') return ReadNumber(rest, token);
  if (IsLetter(first)) return ReadWord(rest, rule, token);
  return 0;
}

// More lines than kMostLines; only a text of more bytes can have them.
bool HasTooManyLines(std::string_view text) {
  if (text.size() <= kMostLines) return false;
  size_t lines = 0;
  for (size_t pos = FirstLineStart(text); pos < text.size(); pos = LineAt(text, pos).next) {
    if (++lines > kMostLines) return true;
  }
  return false;
}

}  // namespace

// The formats' longest words: 255 and 99 bytes (256 and 100 with a
// terminator).
const WordRule ToneWordRule{ContinuesToneWord, 255};
const WordRule ConfigWordRule{ContinuesConfigWord, 99};

TokenReader::TokenReader(const uint8_t* data, size_t size, const WordRule& rule)
    : text_(reinterpret_cast<const char*>(data), size), rule_(rule) {
  pos_ = lineEnd_ = nextLine_ = FirstLineStart(text_);
  if (HasTooManyLines(text_)) Fail(0);
}

bool TokenReader::Fail(int32_t line) {
  stopped_ = true;
  errorLine_ = line;
  return false;
}

// Moves to the start of the next line; false at the end of the text.
bool TokenReader::StartNextLine() {
  if (nextLine_ >= text_.size()) return false;
  pos_ = nextLine_;
  const LineExtent extent = LineAt(text_, pos_);
  // A zero byte ends the line for the scan.
  const size_t zero = text_.substr(pos_, extent.length).find('\0');
  lineEnd_ = pos_ + std::min(zero, extent.length);
  nextLine_ = extent.next;
  ++line_;
  return true;
}

bool TokenReader::ReadNext() {
  for (;;) {
    if (pos_ >= lineEnd_) {
      if (StartNextLine()) continue;
      stopped_ = true;
      return inComment_ ? Fail(line_ + 1) : false;
    }
    const char c = text_[pos_];
    const char next = pos_ + 1 < lineEnd_ ? text_[pos_ + 1] : '\0';
    if (inComment_) {
      if (c == '*' && next == '/') {
        inComment_ = false;
        pos_ += 2;
      } else {
        ++pos_;
      }
      continue;
    }
    if (c == '/' && next == '/') {
      pos_ = lineEnd_;
      continue;
    }
    if (c == '/' && next == '*') {
      inComment_ = true;
      pos_ += 2;
      continue;
    }
    if (IsSeparator(static_cast<unsigned char>(c))) {
      ++pos_;
      continue;
    }
    token_ = TokenView{};
    token_.line = line_;
    const size_t length = ReadToken(text_.substr(pos_, lineEnd_ - pos_), rule_, token_);
    if (length == 0) return Fail(line_);
    pos_ += length;
    return true;
  }
}

}  // namespace qumbra
