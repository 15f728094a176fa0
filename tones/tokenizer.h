// Cuts a text file into lines (CR LF, LF or CR ended, a leading UTF-8
// byte-order mark skipped: text_lines.h) and the lines into tokens, dropping
// comments (// to the end of the line, /* ... */ across lines) and the
// separators space, tab, comma, semicolon and colon. The two text files of
// the system differ only in which bytes may continue a word: the word rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tones/token.h"
#include "tones/token_reader.h"

namespace qumbra {

struct TokenizeResult {
  bool ok = false;
  std::vector<Token> tokens;  // empty unless ok
  // 0 on success and when the file cannot be read; else the line holding the
  // unreadable byte, or the number of lines + 1 for an unclosed /* comment.
  int32_t errorLine = 0;
  // Why the file could not be read (empty when it was): FileImage's words.
  std::string openError;
};

// All the tokens, each with its own copy of its word: for the small files
// whose reader keeps tokens while it takes more (the tone file's parser
// reads as it goes: TokenReader). Reads the file whole first; a file larger
// than maxBytes is not read.
TokenizeResult Tokenize(const char* fileName, const WordRule& rule, uint64_t maxBytes = UINT32_MAX);
// The same for the bytes of a file already in memory.
TokenizeResult TokenizeText(const uint8_t* data, size_t size, const WordRule& rule);

}  // namespace qumbra
