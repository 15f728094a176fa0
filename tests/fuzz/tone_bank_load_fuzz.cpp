// Loads arbitrary bytes as a tone file, then walks everything the engine
// would read from the bank, checking what every loaded bank guarantees.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_check.h"
#include "tones/fm_tone.h"
#include "tones/tokenizer.h"
#include "tones/tone_bank.h"

using qumbra::fuzz::Check;

namespace {

void CheckLevelsOrdered(const qumbra::OperatorParams& p) {
  Check(p.il <= p.al && p.al <= p.tl);
  Check(p.il <= p.rl && p.rl <= p.sl && p.sl <= p.dl && p.dl <= p.tl);
}

void CheckTone(const qumbra::FmTone& tone) {
  Check(tone.con <= 63 && tone.on <= qumbra::kMaxOperators && tone.sn <= qumbra::kMaxSections);
  Check(tone.lpf >= 0.0 && tone.lpf <= 16.0);
  Check((tone.sn == 0) == (tone.sections == nullptr));
  for (const qumbra::ToneOperator& op : tone.op) {
    Check(op.con <= 63);
    CheckLevelsOrdered(op);
  }
  for (int s = 0; s < tone.sn; ++s) {
    for (const qumbra::SectionOperator& op : tone.sections[s].op) CheckLevelsOrdered(op.value);
  }
  // Every key a note can have, drum-note keys above 127 included.
  qumbra::OperatorParams params[qumbra::kMaxOperators];
  for (int key = 0; key < 256; ++key) tone.ParamsForKey(static_cast<uint8_t>(key), params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qumbra::ToneBank bank;
  const bool loaded = bank.LoadText(data, size);
  Check(bank.ErrorLine() >= 0);
  Check(!loaded || bank.ErrorLine() == 0);

  for (int32_t number = 0; number < 256; ++number) {
    const qumbra::FmTone* tone = bank.FindTone(number);
    if (!tone) continue;
    Check(tone->number == number);
    CheckTone(*tone);
  }
  for (int program = 0; program < 256; ++program) {
    const auto p = static_cast<uint8_t>(program);
    bank.ToneForProgram(p, 0, 0);
    bank.ToneForProgram(p, 1, 0);
    bank.ToneForProgram(p, 0, 1);
    if (const qumbra::DrumSet* set = bank.DrumSetForProgram(p)) {
      for (const qumbra::DrumNote& note : set->note) {
        if (!note.tn) continue;
        qumbra::OperatorParams params[qumbra::kMaxOperators];
        note.tn->ParamsForKey(note.sc, params);
      }
    }
  }

  // The configuration rule reads the same bytes differently.
  const qumbra::TokenizeResult config = qumbra::TokenizeText(data, size, qumbra::ConfigWordRule);
  Check(config.ok ? config.errorLine == 0 : config.tokens.empty());
  return 0;
}
