// Reads the tokens of a text file in memory one at a time, straight from its
// bytes: no copy of the text and no token list, so a parser that takes each
// token as it comes touches little more memory than the file itself. The
// rules are those of the tokenizer (tokenizer.h), which collects what this
// reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tones/token.h"

namespace qumbra {

struct WordRule {
  std::array<bool, 256> continues;  // by byte: may it follow a word's first letter
  size_t maxLength;                 // longest word, bytes
};

// Letters and digits; at most 255 bytes.
extern const WordRule ToneWordRule;
// Letters, digits and _ + , - . /, so that a file name is one word; at most
// 99 bytes.
extern const WordRule ConfigWordRule;

// The token a reader has just read. The word points into the text, which
// outlives the reader; the token itself holds until the next Take.
struct TokenView {
  TokenKind kind = TokenKind::Word;
  int32_t line = 0;       // 1-based
  std::string_view word;  // Word only
  int32_t integer = 0;    // Integer only
  double real = 0.0;      // Real only

  double NumberValue() const {
    return kind == TokenKind::Integer ? integer : kind == TokenKind::Real ? real : 0.0;
  }
  bool IsNumber() const { return kind == TokenKind::Integer || kind == TokenKind::Real; }
};

// A cursor over the tokens as they are read, with TokenCursor's Take,
// TakeKind and LastLine. It stops for good at the first byte it cannot read
// and at the end of a text that leaves a /* comment open: Take then gives
// none, as at the end, and Failed() tells the two apart.
class TokenReader {
 public:
  TokenReader(const uint8_t* data, size_t size, const WordRule& rule);
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // The next token, or none at the end or at a failure.
  const TokenView* Take() {
    const bool read = !stopped_ && ReadNext();
    lastLine_ = read ? token_.line : 0;
    return read ? &token_ : nullptr;
  }
  // Take(), and whether the token has this kind.
  bool TakeKind(TokenKind kind) {
    const TokenView* token = Take();
    return token && token->kind == kind;
  }
  // The line of the last token taken; 0 when that was past the end or
  // nothing was taken yet.
  int32_t LastLine() const { return lastLine_; }

  // Reads what is left, so that Failed() speaks for the whole text.
  void SkipRest() {
    while (Take()) {
    }
  }
  bool Failed() const { return errorLine_ >= 0; }
  // After a failure: the line holding the unreadable byte, the number of
  // lines + 1 for an unclosed /* comment, or 0 for a text of 2^31 - 1 lines
  // or more, whose line numbers would not fit.
  int32_t ErrorLine() const { return errorLine_ < 0 ? 0 : errorLine_; }

 private:
  bool ReadNext();
  void EndLine();
  void SkipToLineEnd();
  bool Fail(int32_t line);

  std::string_view text_;
  const WordRule& rule_;
  size_t pos_;        // next byte to look at
  int32_t line_ = 0;  // of the byte at pos_, 1-based; 0 for a text without lines
  bool inComment_ = false;
  bool stopped_ = false;
  int32_t errorLine_ = -1;  // -1: no failure
  int32_t lastLine_ = 0;
  TokenView token_;
};

}  // namespace qumbra
