// A parser's position in a token list, and the readers of the three value
// forms: (int), (number) and [int]. Every token looked at moves the cursor on,
// including the one a reader fails at and positions past the end, so that
// the line of the last token looked at is always the line to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tones/token.h"

namespace qumbra {

class TokenCursor {
 public:
  explicit TokenCursor(std::span<const Token> tokens) : tokens_(tokens) {}

  // The token at the cursor, or none past the end; the cursor moves on either way.
  const Token* Take() {
    const Token* token = pos_ < tokens_.size() ? &tokens_[pos_] : nullptr;
    ++pos_;
    lastLine_ = token ? token->line : 0;
    return token;
  }
  // Take(), and whether the token has this kind.
  bool TakeKind(TokenKind kind) {
    const Token* token = Take();
    return token && token->kind == kind;
  }

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  size_t Position() const { return pos_; }
  // The line of the last token taken; 0 when that was past the end (the
  // tokens ran out) or nothing was taken yet.
  int32_t LastLine() const { return lastLine_; }

 private:
  std::span<const Token> tokens_;
  size_t pos_ = 0;
  int32_t lastLine_ = 0;
};

// The readers work on a TokenCursor and on a TokenReader alike: each takes
// its tokens in turn and keeps what it needs of one before it takes the next.

namespace token_cursor_detail {

// open Integer close; the value is stored only when all three match.
template <class Cursor>
bool ReadIntBetween(Cursor& cursor, TokenKind open, TokenKind close, int32_t& value, int32_t* valueLine) {
  if (!cursor.TakeKind(open)) return false;
  const auto* number = cursor.Take();
  if (!number || number->kind != TokenKind::Integer) return false;
  const int32_t read = number->integer;
  const int32_t line = number->line;
  if (!cursor.TakeKind(close)) return false;
  value = read;
  if (valueLine) *valueLine = line;
  return true;
}

}  // namespace token_cursor_detail

// ( Integer )
template <class Cursor>
bool ReadIntInParens(Cursor& cursor, int32_t& value) {
  return token_cursor_detail::ReadIntBetween(cursor, TokenKind::OpenParen, TokenKind::CloseParen, value, nullptr);
}

// ( Integer or Real ), as a double.
template <class Cursor>
bool ReadNumberInParens(Cursor& cursor, double& value) {
  if (!cursor.TakeKind(TokenKind::OpenParen)) return false;
  const auto* number = cursor.Take();
  if (!number || !number->IsNumber()) return false;
  const double read = number->NumberValue();
  if (!cursor.TakeKind(TokenKind::CloseParen)) return false;
  value = read;
  return true;
}

// [ Integer ]. valueLine, when given, receives the Integer's line, at which
// the parser reports an index out of range.
template <class Cursor>
bool ReadIntInBrackets(Cursor& cursor, int32_t& value, int32_t* valueLine = nullptr) {
  return token_cursor_detail::ReadIntBetween(cursor, TokenKind::OpenBracket, TokenKind::CloseBracket, value,
                                             valueLine);
}

}  // namespace qumbra
