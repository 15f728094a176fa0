// One token of a text file with the line it starts on.
#pragma once

#include <cstdint>
#include <string>

namespace qumbra {

enum class TokenKind : uint8_t {
  Word,
  Integer,
  Real,
  OpenParen,     // (
  CloseParen,    // )
  OpenBrace,     // {
  CloseBrace,    // }
  OpenBracket,   // [
  CloseBracket,  // ]
};

struct Token {
  TokenKind kind = TokenKind::Word;
  int32_t line = 0;  // 1-based
  std::string word;  // Word only
  int32_t integer = 0;  // Integer only
  double real = 0.0;    // Real only

  // The word's text; none for any other kind.
  const char* Text() const { return kind == TokenKind::Word ? word.c_str() : nullptr; }
  // The integer; 0 for any other kind.
  int32_t IntValue() const { return kind == TokenKind::Integer ? integer : 0; }
  // An Integer or a Real as a double; 0 for any other kind.
  double NumberValue() const {
    return kind == TokenKind::Integer ? integer : kind == TokenKind::Real ? real : 0.0;
  }
  bool IsNumber() const { return kind == TokenKind::Integer || kind == TokenKind::Real; }
};

}  // namespace qumbra
