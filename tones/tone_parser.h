// The walk over a tone file's tokens that fills a ToneBank.
#pragma once

#include <cstdint>
#include <span>

#include "tones/token.h"
#include "tones/tone_bank.h"

namespace qumbra {

// Adds what the tokens define to the bank. False at the first unacceptable
// token or when the tokens run out inside a block; errorLine is then the line
// of the last token looked at, or 0 when that was past the end. Does not
// finish the tones.
bool ParseToneTokens(std::span<const Token> tokens, ToneBank& bank, int32_t& errorLine);

}  // namespace qumbra
