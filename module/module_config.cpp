#include "module/module_config.h"

#include <cstdio>
#include <strings.h>

#include "tones/token_cursor.h"
#include "tones/tokenizer.h"

namespace qumbra {

namespace {

enum class Key { None, MidiIn, ToneFile, BufLen, Voice, LvShift };

Key KeyOf(const Token& token) {
  if (token.kind != TokenKind::Word) return Key::None;
  const char* w = token.word.c_str();
  if (strcasecmp(w, "MidiIn") == 0) return Key::MidiIn;
  if (strcasecmp(w, "ToneFile") == 0) return Key::ToneFile;
  if (strcasecmp(w, "BufLen") == 0) return Key::BufLen;
  if (strcasecmp(w, "Voice") == 0) return Key::Voice;
  if (strcasecmp(w, "LvShift") == 0) return Key::LvShift;
  return Key::None;
}

// Clamps value into [low, high] with the given floor test; true when it moved.
bool Clamp(int32_t& value, int32_t low, int32_t high) {
  int32_t before = value;
  if (value < low) value = low;
  if (value > high) value = high;
  return value != before;
}

}  // namespace

void ModuleConfig::ReadConfig(const char* fileName) {
  *this = ModuleConfig{};
  TokenizeResult file = Tokenize(fileName, ConfigWordRule);
  if (!file.ok) return;

  TokenCursor cursor(file.tokens);
  bool clean = true;
  while (!cursor.AtEnd()) {
    const Token* token = cursor.Take();
    Key key = KeyOf(*token);
    if (key == Key::None) continue;  // anything else is skipped on its own
    if (!cursor.TakeKind(TokenKind::OpenParen)) {
      clean = false;
      break;
    }
    const Token* value = cursor.Take();
    if (value == nullptr || (key == Key::ToneFile && value->kind != TokenKind::Word)) {
      clean = false;
      break;
    }
    if (!cursor.TakeKind(TokenKind::CloseParen)) {
      clean = false;
      break;
    }
    switch (key) {
      case Key::MidiIn:
        midiIn = value->IntValue();
        break;
      case Key::ToneFile:
        toneFile = value->word;
        break;
      case Key::BufLen:
        bufferMs = value->IntValue();
        break;
      case Key::Voice:
        voices = value->IntValue();
        break;
      case Key::LvShift:
        levelShift = value->IntValue();
        break;
      case Key::None:
        break;
    }
  }

  bool clamped = false;
  if (midiIn <= 0) {
    midiIn = 1;
    clamped = true;
  }
  clamped |= Clamp(bufferMs, 50, 4000);
  clamped |= Clamp(voices, 1, 128);
  clamped |= Clamp(levelShift, 1, 16);
  writeDefault = !(clean && !clamped);
}

void ModuleConfig::WriteDefaultConfig(const char* fileName) const {
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return;
  std::fputs(kDefaultModuleConfig, file);
  std::fclose(file);
}

}  // namespace qumbra
