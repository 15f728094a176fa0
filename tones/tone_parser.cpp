// The walk over a tone file's tokens that fills a ToneBank: ToneBank::Load
// and LoadText.
#include <optional>
#include <string_view>

#include "tones/file_image.h"
#include "tones/keyword.h"
#include "tones/token_cursor.h"
#include "tones/token_reader.h"
#include "tones/tone_bank.h"
#include "tones/tone_convert.h"
#include "tones/tone_params.h"

namespace qumbra {

namespace {

constexpr double kVersion = 0.7;
constexpr int32_t kToneNumbers = 256;  // lookups use the low 8 bits
constexpr int32_t kMapBytes = 128;     // program and bank select bytes: 0..127

// One routine per state of the walk. Each block routine takes statements up
// to its closing brace and returns false at the first token it cannot accept.
class ToneFileParser {
 public:
  ToneFileParser(TokenReader& tokens, ToneBank& bank) : cursor_(tokens), bank_(bank) {}

  bool Parse(int32_t& errorLine) {
    const bool ok = Start() && Top();
    errorLine = ok ? 0 : failLine_.value_or(cursor_.LastLine());
    return ok;
  }

 private:
  // The magic word, then the version as a Real (an Integer never matches).
  bool Start() {
    const TokenView* magic = cursor_.Take();
    if (!magic || magic->kind != TokenKind::Word || !SameKeyword(magic->word, "qumbratone")) return false;
    const TokenView* version = cursor_.Take();
    return version && version->kind == TokenKind::Real && version->real == kVersion;
  }

  // Items until the tokens run out, which is the only way to succeed.
  bool Top() {
    for (;;) {
      const TokenView* item = cursor_.Take();
      if (!item) return true;
      if (item->kind != TokenKind::Word) return false;
      const std::string_view word = item->word;
      bool ok = false;
      if (SameKeyword(word, "tone")) {
        ok = ToneItem();
      } else if (SameKeyword(word, "drumset")) {
        ok = DrumSetItem();
      } else if (SameKeyword(word, "tonemap")) {
        ok = ToneMapItem();
      }
      if (!ok) return false;
    }
  }

  bool ToneItem() {
    int32_t number = 0;
    if (!ReadIndex(kToneNumbers, number)) return false;
    FmTone& tone = *bank_.DefineTone(number);
    return OpenBrace() && Block([&](std::string_view w) { return ToneStatement(tone, w); });
  }

  bool ToneMapItem() { return OpenBrace() && Block([&](std::string_view w) { return MapStatement(w); }); }

  bool DrumSetItem() {
    int32_t number = 0;
    if (!ReadIndex(kDrumSets, number)) return false;
    DrumSet& set = *bank_.DefineDrumSet(static_cast<uint8_t>(number));
    return OpenBrace() && Block([&](std::string_view w) { return DrumStatement(set, w); });
  }

  bool ToneStatement(FmTone& tone, std::string_view word) {
    int32_t v = 0;
    double x = 0.0;
    int32_t k = 0;
    if (SameKeyword(word, "con")) return ReadIntInParens(cursor_, v) && CarrierMask(v, tone.con);
    if (SameKeyword(word, "on")) return ReadIntInParens(cursor_, v) && OperatorCount(v, tone.on);
    if (SameKeyword(word, "lpf")) return ReadNumberInParens(cursor_, x) && OutputSmoothing(x, tone.lpf);
    if (SameKeyword(word, "perc")) {
      if (!ReadIntInParens(cursor_, v)) return false;
      tone.perc = PercussiveFlag(v);
      return true;
    }
    if (SameKeyword(word, "sn")) {
      // Only once per tone, and the sections copy the operators as they are now.
      if (!ReadIntInParens(cursor_, v) || v < 0 || v > kMaxSections || tone.sn > 0) return false;
      tone.CreateSections(static_cast<uint8_t>(v));
      return true;
    }
    if (SameKeyword(word, "op")) {
      if (!ReadIndex(kMaxOperators, k) || !OpenBrace()) return false;
      ToneOperator& op = tone.op[k];
      return Block([&](std::string_view w) { return OperatorStatement(op, w); });
    }
    if (SameKeyword(word, "lfo")) {
      return OpenBrace() && Block([&](std::string_view w) { return LfoStatement(tone.lfo, w); });
    }
    if (SameKeyword(word, "sec")) {
      if (!ReadIndex(tone.sn, k) || !OpenBrace()) return false;
      ToneSection& section = tone.sections[k];
      return Block([&](std::string_view w) { return SectionStatement(section, w); });
    }
    return false;
  }

  bool OperatorStatement(ToneOperator& op, std::string_view word) {
    if (SameKeyword(word, "con")) {
      int32_t v = 0;
      return ReadIntInParens(cursor_, v) && ModulatorMask(v, op.con);
    }
    return ParamStatement(op, word);
  }

  // The 19 converted parameters and their aliases, of an operator or of an
  // operator within a section.
  bool ParamStatement(OperatorParams& params, std::string_view word) {
    const OperatorParamInfo* param = FindOperatorParam(word);
    double x = 0.0;
    if (!param || !ReadNumberInParens(cursor_, x)) return false;
    params.*param->field = param->convert(x);
    return true;
  }

  bool LfoStatement(ToneLfo& lfo, std::string_view word) {
    const LfoParamInfo* param = FindLfoParam(word);
    double x = 0.0;
    if (!param || !ReadNumberInParens(cursor_, x)) return false;
    lfo.*param->field = param->convert(x);
    return true;
  }

  bool SectionStatement(ToneSection& section, std::string_view word) {
    if (SameKeyword(word, "sc")) {
      int32_t v = 0;
      if (!ReadIntInParens(cursor_, v)) return false;
      section.sc = LowByte(v);
      return true;
    }
    if (SameKeyword(word, "op")) {
      int32_t k = 0;
      if (!ReadIndex(kMaxOperators, k) || !OpenBrace()) return false;
      OperatorParams& values = section.op[k].value;
      return Block([&](std::string_view w) { return ParamStatement(values, w); });
    }
    return false;
  }

  // tone [program msb lsb] { entry statements }, the bank bytes optional.
  bool MapStatement(std::string_view word) {
    if (!SameKeyword(word, "tone") || !cursor_.TakeKind(TokenKind::OpenBracket)) return false;
    int32_t bytes[3] = {0, 0, 0};  // program, bank MSB, bank LSB
    int count = 0;
    for (;;) {
      const TokenView* t = cursor_.Take();
      if (!t) return false;
      if (t->kind == TokenKind::CloseBracket && count > 0) break;
      if (t->kind != TokenKind::Integer || count == 3) return false;
      if (t->integer < 0 || t->integer >= kMapBytes) return false;  // at this number
      bytes[count++] = t->integer;
    }
    ToneMapEntry& entry = *bank_.AddMapEntry(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                                             static_cast<uint8_t>(bytes[2]));
    return OpenBrace() && Block([&](std::string_view w) { return EntryStatement(entry, w); });
  }

  bool EntryStatement(ToneMapEntry& entry, std::string_view word) {
    int32_t v = 0;
    if (!SameKeyword(word, "tn") || !ReadIntInParens(cursor_, v)) return false;
    entry.tn = bank_.FindTone(v);
    return true;
  }

  bool DrumStatement(DrumSet& set, std::string_view word) {
    int32_t key = 0;
    if (!SameKeyword(word, "note") || !ReadIndex(kDrumKeys, key) || !OpenBrace()) return false;
    DrumNote& note = set.note[key];
    return Block([&](std::string_view w) { return NoteStatement(note, w); });
  }

  bool NoteStatement(DrumNote& note, std::string_view word) {
    int32_t v = 0;
    if (SameKeyword(word, "tn")) {
      if (!ReadIntInParens(cursor_, v)) return false;
      note.tn = bank_.FindTone(v);
      return true;
    }
    uint8_t* byte = SameKeyword(word, "sc")    ? &note.sc
                    : SameKeyword(word, "pan") ? &note.pan
                    : SameKeyword(word, "alt") ? &note.alt
                                               : nullptr;
    if (!byte || !ReadIntInParens(cursor_, v)) return false;
    *byte = LowByte(v);  // no range check: the engine reads any byte
    return true;
  }

  // Statements up to the closing brace; running out of tokens first fails.
  template <class Statement>
  bool Block(Statement statement) {
    for (;;) {
      const TokenView* t = cursor_.Take();
      if (!t) return false;
      if (t->kind == TokenKind::CloseBrace) return true;
      if (t->kind != TokenKind::Word || !statement(t->word)) return false;
    }
  }

  bool OpenBrace() { return cursor_.TakeKind(TokenKind::OpenBrace); }

  // [index] with 0 <= index < count. Out of range fails at the Integer's line
  // rather than at the closing bracket.
  bool ReadIndex(int32_t count, int32_t& index) {
    int32_t line = 0;
    if (!ReadIntInBrackets(cursor_, index, &line)) return false;
    if (index >= 0 && index < count) return true;
    failLine_ = line;
    return false;
  }

  TokenReader& cursor_;
  ToneBank& bank_;
  std::optional<int32_t> failLine_;  // set where the line to report is not the last token's
};

}  // namespace

// The tokens are read as the parser takes them, but an unreadable byte
// anywhere fails the whole text before anything is defined, as if it had
// been read whole first: what was read into an empty bank is discarded, and
// a bank that holds tones already has the text checked before the parse.
bool ToneBank::LoadText(const uint8_t* data, size_t size) {
  errorLine_ = 0;
  openError_.clear();
  if (!Empty()) {
    TokenReader check(data, size, ToneWordRule);
    check.SkipRest();
    if (check.Failed()) {
      errorLine_ = check.ErrorLine();
      return false;
    }
  }
  TokenReader tokens(data, size, ToneWordRule);
  int32_t parseErrorLine = 0;
  const bool parsed = ToneFileParser(tokens, *this).Parse(parseErrorLine);
  if (!parsed) tokens.SkipRest();
  if (tokens.Failed()) {
    Clear();
    errorLine_ = tokens.ErrorLine();
    return false;
  }
  FinishTones();
  errorLine_ = parseErrorLine;
  return parsed;
}

bool ToneBank::Load(const char* fileName) {
  FileImage image;
  if (!image.Open(fileName, kMaxFileBytes)) {
    errorLine_ = 0;
    openError_ = image.ErrorText();
    return false;
  }
  return LoadText(image.Data(), image.Size());
}

}  // namespace qumbra
