#include "module/module_config.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_replace.h"
#include "tones/file_image.h"
#include "tones/keyword.h"
#include "tones/token_cursor.h"
#include "tones/tokenizer.h"

namespace qumbra {

namespace {

enum class Key { None, MidiIn, ToneFile, BufLen, Voice, LvShift, Audio };

Key KeyOf(const Token& token) {
  if (token.kind != TokenKind::Word) return Key::None;
  const char* w = token.word.c_str();
  if (SameKeyword(w, "MidiIn")) return Key::MidiIn;
  if (SameKeyword(w, "ToneFile")) return Key::ToneFile;
  if (SameKeyword(w, "BufLen")) return Key::BufLen;
  if (SameKeyword(w, "Voice")) return Key::Voice;
  if (SameKeyword(w, "LvShift")) return Key::LvShift;
  if (SameKeyword(w, "Audio")) return Key::Audio;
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
  bool unknownAudio = false;
  while (!cursor.AtEnd()) {
    const Token* token = cursor.Take();
    Key key = KeyOf(*token);
    if (key == Key::None) continue;  // anything else is skipped on its own
    if (!cursor.TakeKind(TokenKind::OpenParen)) {
      clean = false;
      break;
    }
    const Token* value = cursor.Take();
    if (value == nullptr || ((key == Key::ToneFile || key == Key::Audio) && value->kind != TokenKind::Word)) {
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
      case Key::Audio:
        // An output the module does not know falls back to the default one.
        unknownAudio = false;  // a later key wins, a later good one too
        if (SameKeyword(value->word.c_str(), "jack"))
          audio = ModuleAudio::Jack;
        else if (SameKeyword(value->word.c_str(), "sdl"))
          audio = ModuleAudio::Sdl;
        else
          unknownAudio = true;
        break;
      case Key::None:
        break;
    }
  }

  bool clamped = unknownAudio;
  if (unknownAudio) audio = ModuleAudio::Sdl;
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
  const std::string_view defaults = kDefaultModuleConfig;
  // A backup of the default file would only push out the backup of the
  // user's own one.
  FileImage current;
  if (current.Open(fileName, defaults.size()) &&
      std::string_view(reinterpret_cast<const char*>(current.Data()), current.Size()) == defaults)
    return;
  current.Release();
  // The file the user wrote is kept beside the defaults that replace it, so
  // a single bad value does not cost the rest of it.
  std::string reason;
  if (!ReplaceFileContents(fileName, defaults.data(), defaults.size(), &reason, ".bak"))
    std::fprintf(stderr, "cannot rewrite %s: %s\n", fileName, reason.c_str());
}

}  // namespace qumbra
