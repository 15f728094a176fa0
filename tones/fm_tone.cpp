#include "tones/fm_tone.h"

#include <algorithm>

#include "tones/tone_convert.h"
#include "tones/tone_params.h"

namespace qumbra {

namespace {

// Tone arithmetic is 32-bit and wraps, as the engine's does; unsigned
// arithmetic gives the wrap without undefined behaviour.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// (to - from) wrapped to 32 bits, then divided by keys with truncation toward
// zero. In 64 bits the one overflowing case, INT32_MIN / -1, wraps back to
// INT32_MIN instead of trapping.
int32_t Slope(int32_t from, int32_t to, int32_t keys) {
  const int64_t difference = static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
  if (difference == 0) return 0;  // most values stay from one section to the next: no division
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(difference / keys)));
}

}  // namespace

void OperatorParams::ClampLevels() {
  for (int32_t* level : {&al, &tl, &dl, &sl, &rl}) *level = std::max(*level, il);
  if (tl < al) al = tl;
  if (tl < dl) dl = tl;
  if (dl < sl) sl = dl;
  if (sl < rl) rl = sl;
}

void ToneOperator::ResetToDefaults() {
  for (const OperatorParamInfo& p : OperatorParamTable()) this->*p.field = p.convert(p.fileDefault);
  con = 0;  // unmodulated
}

void ToneLfo::ResetToDefaults() {
  for (const LfoParamInfo& p : LfoParamTable()) this->*p.field = p.convert(p.fileDefault);
}

void FmTone::ResetToDefaults() {
  lfo.ResetToDefaults();
  con = 1;  // operator 0 alone is heard
  on = 1;
  OutputSmoothing(1.0, lpf);  // no smoothing
  perc = 0;
  for (ToneOperator& o : op) o.ResetToDefaults();
  sn = 0;
  sections.reset();
}

void FmTone::CreateSections(uint8_t count) {
  sn = std::min<uint8_t>(count, kMaxSections);
  sections.reset();
  if (sn == 0) return;
  sections = std::make_unique<ToneSection[]>(sn);
  for (int s = 0; s < sn; ++s) {
    for (int k = 0; k < kMaxOperators; ++k) sections[s].op[k].value = op[k];
  }
}

void FmTone::Finish() {
  for (ToneOperator& o : op) o.ClampLevels();
  for (int s = 0; s < sn; ++s) {
    for (SectionOperator& o : sections[s].op) o.value.ClampLevels();
  }
  for (int j = 0; j + 1 < sn; ++j) {
    ToneSection& here = sections[j];
    const ToneSection& next = sections[j + 1];
    int32_t keys = int32_t{next.sc} - int32_t{here.sc};
    if (keys == 0) keys = 1;
    for (int k = 0; k < kMaxOperators; ++k) {
      for (const OperatorParamInfo& p : OperatorParamTable()) {
        here.op[k].slope.*p.field = Slope(here.op[k].value.*p.field, next.op[k].value.*p.field, keys);
      }
    }
  }
}

void FmTone::ParamsForKey(uint8_t key, OperatorParams out[kMaxOperators]) const {
  if (sn == 0) {
    for (int k = 0; k < kMaxOperators; ++k) out[k] = op[k];
    return;
  }
  const ToneSection& first = sections[0];
  const ToneSection& last = sections[sn - 1];
  const ToneSection* pick = key <= first.sc ? &first : key >= last.sc ? &last : nullptr;
  if (pick) {
    for (int k = 0; k < kMaxOperators; ++k) out[k] = pick->op[k].value;
    return;
  }
  // first.sc < key < last.sc, so the search stops at the last section at the
  // latest, and every section before the one found lies below the key.
  int i = 0;
  while (sections[i + 1].sc < key) ++i;
  const ToneSection& from = sections[i];
  const int32_t steps = int32_t{key} - int32_t{from.sc};
  for (int k = 0; k < kMaxOperators; ++k) {
    for (const OperatorParamInfo& p : OperatorParamTable()) {
      out[k].*p.field = WrapAdd(from.op[k].value.*p.field, WrapMul(from.op[k].slope.*p.field, steps));
    }
  }
}

}  // namespace qumbra
