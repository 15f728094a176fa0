// Keywords of the tone file and of the configuration file match without
// regard to case (ASCII letters only; other bytes must be equal).
#pragma once

#include <cstdint>
#include <string_view>

namespace qumbra {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameKeyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// A word of at most four bytes as one number: its length and its bytes with
// the letters lower-cased, so that two such words are the same keyword
// exactly when their keys are equal. A longer word gives kLongKeyword, which
// no short word's key equals.
inline constexpr uint64_t kLongKeyword = UINT64_MAX;
constexpr uint64_t ShortKeywordKey(std::string_view word) {
  if (word.size() > 4) return kLongKeyword;
  uint64_t bytes = 0;
  for (char c : word) bytes = bytes << 8 | static_cast<unsigned char>(AsciiLower(c));
  return uint64_t{word.size()} << 32 | bytes;
}

}  // namespace qumbra
