#include "tones/token_reader.h"

#include "tones/text_lines.h"

namespace qumbra {

namespace {

constexpr size_t kMaxNumberLength = 9;  // bytes, sign and point included
// Line numbers are 32-bit; the unclosed-comment line is one past the last.
constexpr size_t kMostLines = INT32_MAX - 1;

constexpr bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// What a byte is to the scan. Inside a /* comment only line ends and zero
// bytes count.
enum class ByteClass : uint8_t {
  Unreadable,
  LineEnd,  // CR or LF
  Zero,     // ends the line for the scan: the rest of it is not read
  Separator,
  Slash,    // a comment, if a slash or a star follows
  Punctuation,
  NumberStart,  // digit, point or minus
  Letter,
};

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    ByteClass& k = classes[b];
    if (b == '\r' || b == '\n') k = ByteClass::LineEnd;
    else if (b == '\0') k = ByteClass::Zero;
    else if (b == ' ' || b == '\t' || b == ',' || b == ';' || b == ':') k = ByteClass::Separator;
    else if (b == '/') k = ByteClass::Slash;
    else if (b == '(' || b == ')' || b == '{' || b == '}' || b == '[' || b == ']') k = ByteClass::Punctuation;
    else if (IsDigit(b) || b == '.' || b == '-') k = ByteClass::NumberStart;
    else if (IsLetter(b)) k = ByteClass::Letter;
  }
  return classes;
}();

TokenKind PunctuationKind(char c) {
  switch (c) {
    case '(': return TokenKind::OpenParen;
    case ')': return TokenKind::CloseParen;
    case '{': return TokenKind::OpenBrace;
    case '}': return TokenKind::CloseBrace;
    case '[': return TokenKind::OpenBracket;
    default: return TokenKind::CloseBracket;
  }
}

// 10^k, exact in a double for every k a number of at most 9 bytes can have.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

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
  const bool negative = rest[0] == '-';
  uint32_t value = 0;  // at most 9 digits: below 2^30
  int digits = 0;
  int fractionDigits = 0;
  bool pastPoint = false;
  for (size_t i = negative ? 1 : 0; i < length; ++i) {
    if (rest[i] == '.') {
      pastPoint = true;
      continue;
    }
    value = value * 10 + static_cast<uint32_t>(rest[i] - '0');
    ++digits;
    if (pastPoint) ++fractionDigits;
  }
  if (digits == 0) return 0;
  if (points == 1) {
    // value and 10^k are exact doubles (at most 8 digits), so the one
    // correctly rounded division gives the double nearest to the decimal,
    // which is what "%lf" and std::from_chars read.
    const double x = static_cast<double>(value) / kPowersOfTen[fractionDigits];
    token.kind = TokenKind::Real;
    token.real = negative ? -x : x;
  } else {
    token.kind = TokenKind::Integer;
    token.integer = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
  }
  return length;
}

size_t ReadWord(std::string_view rest, const WordRule& rule, TokenView& token) {
  size_t length = 1;
  while (length < rest.size() && rule.continues[static_cast<unsigned char>(rest[length])]) {
    if (++length > rule.maxLength) return 0;
  }
  if (length > rule.maxLength) return 0;
  token.kind = TokenKind::Word;
  token.word = rest.substr(0, length);
  return length;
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

template <class Continues>
constexpr std::array<bool, 256> BytesThat(Continues continues) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = continues(static_cast<unsigned char>(c));
  return table;
}

}  // namespace

// The formats' longest words: 255 and 99 bytes (256 and 100 with a
// terminator).
const WordRule ToneWordRule{BytesThat([](unsigned char c) { return IsLetter(c) || IsDigit(c); }), 255};
const WordRule ConfigWordRule{BytesThat([](unsigned char c) {
                                return IsLetter(c) || IsDigit(c) || c == '_' || c == '+' || c == ',' || c == '-' ||
                                       c == '.' || c == '/';
                              }),
                              99};

TokenReader::TokenReader(const uint8_t* data, size_t size, const WordRule& rule)
    : text_(reinterpret_cast<const char*>(data), size), rule_(rule), pos_(FirstLineStart(text_)) {
  if (pos_ < text_.size()) line_ = 1;
  if (HasTooManyLines(text_)) Fail(0);
}

bool TokenReader::Fail(int32_t line) {
  stopped_ = true;
  errorLine_ = line;
  return false;
}

// From the line end at pos_ to the start of the next line, if there is one.
void TokenReader::EndLine() {
  pos_ = LineAt(text_, pos_).next;
  if (pos_ < text_.size()) ++line_;
}

void TokenReader::SkipToLineEnd() {
  while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
}

bool TokenReader::ReadNext() {
  const size_t size = text_.size();
  while (pos_ < size) {
    const char c = text_[pos_];
    const ByteClass type = kByteClasses[static_cast<unsigned char>(c)];
    if (type == ByteClass::LineEnd) {
      EndLine();
      continue;
    }
    if (type == ByteClass::Zero) {
      SkipToLineEnd();
      continue;
    }
    // A line end or a zero byte after c ends the line: no comment mark
    // spans it.
    const char next = pos_ + 1 < size ? text_[pos_ + 1] : '\0';
    if (inComment_) {
      if (c == '*' && next == '/') {
        inComment_ = false;
        pos_ += 2;
      } else {
        ++pos_;
      }
      continue;
    }
    if (type == ByteClass::Separator) {
      ++pos_;
      continue;
    }
    if (type == ByteClass::Slash && next == '/') {
      SkipToLineEnd();
      continue;
    }
    if (type == ByteClass::Slash && next == '*') {
      inComment_ = true;
      pos_ += 2;
      continue;
    }
    token_ = TokenView{};
    token_.line = line_;
    const std::string_view rest = text_.substr(pos_);
    size_t length = 0;  // none can be read here
    if (type == ByteClass::Punctuation) {
      token_.kind = PunctuationKind(c);
      length = 1;
    } else if (type == ByteClass::NumberStart) {
      length = ReadNumber(rest, token_);
    } else if (type == ByteClass::Letter) {
      length = ReadWord(rest, rule_, token_);
    }
    if (length == 0) return Fail(line_);
    pos_ += length;
    return true;
  }
  stopped_ = true;
  return inComment_ ? Fail(line_ + 1) : false;
}

}  // namespace qumbra
