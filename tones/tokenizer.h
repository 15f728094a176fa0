// Cuts a text file into lines (CR LF, LF or CR ended, a leading UTF-8
// byte-order mark skipped: TextLines) and the lines into tokens, dropping
// comments (// to the end of the line, /* ... */ across lines) and the
// separators space, tab, comma, semicolon and colon. The two text files of
// the system differ only in which bytes may continue a word: the word rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tones/token.h"

namespace qumbra {

struct WordRule {
  bool (*continues)(unsigned char byte);  // may this byte follow a word's first letter
  size_t maxLength;                       // longest word, bytes
};

// Letters and digits; at most 255 bytes.
extern const WordRule ToneWordRule;
// Letters, digits and _ + , - . /, so that a file name is one word; at most
// 99 bytes.
extern const WordRule ConfigWordRule;

struct TokenizeResult {
  bool ok = false;
  std::vector<Token> tokens;  // empty unless ok
  // 0 on success and when the file cannot be read; else the line holding the
  // unreadable byte, or the number of lines + 1 for an unclosed /* comment.
  int32_t errorLine = 0;
  // Why the file could not be read (empty when it was): FileImage's words.
  std::string openError;
};

// Reads the file whole first; a file larger than maxBytes is not read.
TokenizeResult Tokenize(const char* fileName, const WordRule& rule, uint64_t maxBytes = UINT32_MAX);
// The same for the bytes of a file already in memory.
TokenizeResult TokenizeText(const uint8_t* data, size_t size, const WordRule& rule);

}  // namespace qumbra
