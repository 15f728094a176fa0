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

// ( Integer )
bool ReadIntInParens(TokenCursor& cursor, int32_t& value);
// ( Integer or Real ), as a double.
bool ReadNumberInParens(TokenCursor& cursor, double& value);
// [ Integer ]. valueLine, when given, receives the Integer's line, at which
// the parser reports an index out of range.
bool ReadIntInBrackets(TokenCursor& cursor, int32_t& value, int32_t* valueLine = nullptr);

}  // namespace qumbra
