/*
 * Each reader takes an opener, a value and a closer in turn from a TokenCursor and stops at the
 * first mismatch, leaving the output untouched but the cursor advanced, so a caller cannot retry
 * another form from the same place.
 */
#include "tones/token_cursor.h"

namespace qumbra {

namespace {

// open Integer close; the value is stored only when all three match.
bool ReadIntBetween(TokenCursor& cursor, TokenKind open, TokenKind close, int32_t& value, int32_t* valueLine) {
  if (!cursor.TakeKind(open)) return false;
  const Token* number = cursor.Take();
  if (!number || number->kind != TokenKind::Integer) return false;
  if (!cursor.TakeKind(close)) return false;
  // Still valid after the closer is taken: Take points into the token span, not into a reused
  // slot.
  value = number->integer;
  // LastLine() would give the closer's line by now.
  if (valueLine) *valueLine = number->line;
  return true;
}

}  // namespace

bool ReadIntInParens(TokenCursor& cursor, int32_t& value) {
  return ReadIntBetween(cursor, TokenKind::OpenParen, TokenKind::CloseParen, value, nullptr);
}

bool ReadNumberInParens(TokenCursor& cursor, double& value) {
  if (!cursor.TakeKind(TokenKind::OpenParen)) return false;
  const Token* number = cursor.Take();
  if (!number || !number->IsNumber()) return false;
  if (!cursor.TakeKind(TokenKind::CloseParen)) return false;
  // An Integer is widened, so (3) gives 3.0.
  value = number->NumberValue();
  return true;
}

bool ReadIntInBrackets(TokenCursor& cursor, int32_t& value, int32_t* valueLine) {
  return ReadIntBetween(cursor, TokenKind::OpenBracket, TokenKind::CloseBracket, value, valueLine);
}

}  // namespace qumbra
