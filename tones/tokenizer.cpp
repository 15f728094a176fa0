/*
 * Collects what a TokenReader hands out into a list of tokens; given a file name, it loads the
 * whole file into memory first and then does the same.
 */
#include "tones/tokenizer.h"

#include "tones/file_image.h"

namespace qumbra {

namespace {

TokenizeResult Fail(int32_t line) {
  TokenizeResult result;
  result.errorLine = line;
  return result;
}

}  // namespace

TokenizeResult TokenizeText(const uint8_t* data, size_t size, const WordRule& rule) {
  TokenReader reader(data, size, rule);
  TokenizeResult result;
  while (const TokenView* t = reader.Take()) {
    Token& token = result.tokens.emplace_back();
    token.kind = t->kind;
    token.line = t->line;
    token.word = t->word;
    token.integer = t->integer;
    token.real = t->real;
  }
  // Asked only once Take has given none. Fail starts a fresh result, so the tokens gathered before
  // the failure are dropped.
  if (reader.Failed()) return Fail(reader.ErrorLine());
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
