// Reads arbitrary bytes as the module's "module.ini", then checks what the
// module relies on: every value inside its range, the tone file name a
// configuration word, and the write flag set whenever the file was broken,
// unreadable or had a value clamped. A file that read cleanly gives, for
// each key, the last value written, or the default.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/module_config.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_file.h"
#include "tones/keyword.h"
#include "tones/tokenizer.h"

using qumbra::fuzz::Check;

namespace {

// What a reader of the token list alone expects: for each key, the last
// well-formed key(value) in the file, and whether the module must rewrite
// the file for what it holds: a last value out of its range, or a tone file
// name that is no word, which breaks the reading.
struct Expected {
  std::optional<int32_t> midiIn, voices, levelShift, bufferMs;
  std::optional<std::string> toneFile;
  bool mustRewrite = false;
};

Expected Scan(const std::vector<qumbra::Token>& tokens) {
  using qumbra::TokenKind;
  Expected e;
  for (size_t i = 0; i + 3 < tokens.size(); ++i) {
    const qumbra::Token& key = tokens[i];
    if (key.kind != TokenKind::Word || tokens[i + 1].kind != TokenKind::OpenParen ||
        tokens[i + 3].kind != TokenKind::CloseParen)
      continue;
    const qumbra::Token& value = tokens[i + 2];
    // A numeric value that is not an Integer counts as 0.
    const int32_t number = value.kind == TokenKind::Integer ? value.integer : 0;
    if (qumbra::SameKeyword(key.word, "MidiIn")) e.midiIn = number;
    if (qumbra::SameKeyword(key.word, "Voice")) e.voices = number;
    if (qumbra::SameKeyword(key.word, "LvShift")) e.levelShift = number;
    if (qumbra::SameKeyword(key.word, "BufLen")) e.bufferMs = number;
    if (qumbra::SameKeyword(key.word, "ToneFile")) {
      if (value.kind == TokenKind::Word)
        e.toneFile = value.word;
      else
        e.mustRewrite = true;
    }
  }
  auto outside = [](const std::optional<int32_t>& v, int32_t low, int32_t high) {
    return v && (*v < low || *v > high);
  };
  e.mustRewrite |= outside(e.midiIn, 1, INT32_MAX) || outside(e.voices, 1, 128) || outside(e.levelShift, 1, 16) ||
                   outside(e.bufferMs, 50, 4000);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = qumbra::fuzz::WriteInputFile(data, size, "module.ini");
  qumbra::ModuleConfig config;
  config.ReadConfig(path);

  Check(config.midiIn >= 1);
  Check(config.voices >= 1 && config.voices <= 128);
  Check(config.levelShift >= 1 && config.levelShift <= 16);
  Check(config.bufferMs >= 50 && config.bufferMs <= 4000);
  Check(!config.toneFile.empty() && config.toneFile.size() <= 99);

  const qumbra::ModuleConfig defaults;
  const qumbra::TokenizeResult file = qumbra::TokenizeText(data, size, qumbra::ConfigWordRule);
  if (!file.ok) {
    // Unreadable: the defaults, to be written back.
    Check(config.writeDefault && config.midiIn == defaults.midiIn && config.voices == defaults.voices &&
          config.levelShift == defaults.levelShift && config.bufferMs == defaults.bufferMs &&
          config.toneFile == defaults.toneFile);
    return 0;
  }
  const Expected expected = Scan(file.tokens);
  if (expected.mustRewrite) Check(config.writeDefault);
  if (!config.writeDefault) {
    Check(config.midiIn == expected.midiIn.value_or(defaults.midiIn));
    Check(config.voices == expected.voices.value_or(defaults.voices));
    Check(config.levelShift == expected.levelShift.value_or(defaults.levelShift));
    Check(config.bufferMs == expected.bufferMs.value_or(defaults.bufferMs));
    Check(config.toneFile == expected.toneFile.value_or(defaults.toneFile));
  }
  return 0;
}
