#include "tones/tokenizer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "tones/file_image.h"
#include "tones/text_lines.h"

namespace qumbra {

namespace {

constexpr size_t kMaxNumberLength = 9;  // bytes, sign and point included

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
size_t ReadNumber(std::string_view rest, Token& token) {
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

size_t ReadWord(std::string_view rest, const WordRule& rule, Token& token) {
  size_t length = 1;
  while (length < rest.size() && rule.continues(static_cast<unsigned char>(rest[length]))) {
    if (++length > rule.maxLength) return 0;
  }
  if (length > rule.maxLength) return 0;
  token.kind = TokenKind::Word;
  token.word.assign(rest.data(), length);
  return length;
}

// Reads one token at the start of rest; returns its length, 0 if none can
// be read there.
size_t ReadToken(std::string_view rest, const WordRule& rule, Token& token) {
  const unsigned char first = static_cast<unsigned char>(rest[0]);
  if (Punctuation(first, token.kind)) return 1;
  if (IsDigit(first) || first == '.' || first == '-') return ReadNumber(rest, token);
  if (IsLetter(first)) return ReadWord(rest, rule, token);
  return 0;
}

TokenizeResult Fail(int32_t line) {
  TokenizeResult result;
  result.errorLine = line;
  return result;
}

}  // namespace

// The formats' longest words: 255 and 99 bytes (256 and 100 with a
// terminator).
const WordRule ToneWordRule{ContinuesToneWord, 255};
const WordRule ConfigWordRule{ContinuesConfigWord, 99};

TokenizeResult TokenizeText(const uint8_t* data, size_t size, const WordRule& rule) {
  const TextLines lines(data, size);
  // Line numbers are 32-bit; the unclosed-comment line is one past the last.
  if (lines.Count() >= static_cast<size_t>(INT32_MAX)) return Fail(0);

  TokenizeResult result;
  // Every token takes at least one byte and a separator, so this is room
  // enough for most files in one piece: growing by doubling would touch
  // twice the memory, which is much of a render's start-up. Capped so that
  // a huge file does not reserve at once what it may never need.
  constexpr size_t kMostReserved = size_t{1} << 18;  // tokens, 14 MB of address space
  result.tokens.reserve(std::min(size / 2 + 1, kMostReserved));
  bool inComment = false;
  for (size_t i = 0; i < lines.Count(); ++i) {
    const int32_t lineNumber = static_cast<int32_t>(i + 1);
    // A zero byte ends the line for the scan.
    const std::string_view line(lines.Line(i).data());
    size_t pos = 0;
    while (pos < line.size()) {
      const char c = line[pos];
      const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
      if (inComment) {
        if (c == '*' && next == '/') {
          inComment = false;
          pos += 2;
        } else {
          ++pos;
        }
        continue;
      }
      if (c == '/' && next == '/') break;
      if (c == '/' && next == '*') {
        inComment = true;
        pos += 2;
        continue;
      }
      if (IsSeparator(static_cast<unsigned char>(c))) {
        ++pos;
        continue;
      }
      Token token;
      token.line = lineNumber;
      const size_t length = ReadToken(line.substr(pos), rule, token);
      if (length == 0) return Fail(lineNumber);
      result.tokens.push_back(std::move(token));
      pos += length;
    }
  }
  if (inComment) return Fail(static_cast<int32_t>(lines.Count() + 1));
  result.ok = true;
  return result;
}

TokenizeResult Tokenize(const char* fileName, const WordRule& rule, uint64_t maxBytes) {
  FileImage image;
  if (!image.Open(fileName, maxBytes)) {
    TokenizeResult result = Fail(0);
    result.openError = image.ErrorText();
    return result;
  }
  return TokenizeText(image.Data(), image.Size(), rule);
}

}  // namespace qumbra
