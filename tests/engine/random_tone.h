// Random tones for the equality tests: any routing and counts, feedback,
// key sections, LFO, perc, smoothing, and values from the edges of 32 bits.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "engine_test_support.h"

namespace qumbra::test {

// Values from the edges of 32 bits as often as from the ordinary range.
inline int32_t Extreme(std::mt19937& rng, int32_t ordinaryMax) {
  static constexpr int32_t kEdges[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max(), kFull, kFull - 1, kFull + 1};
  switch (rng() % 4) {
    case 0: return kEdges[rng() % std::size(kEdges)];
    case 1: return static_cast<int32_t>(rng());
    default: return static_cast<int32_t>(rng() % (static_cast<uint32_t>(ordinaryMax) + 1));
  }
}

inline void RandomParams(std::mt19937& rng, OperatorParams& p) {
  p.mul = Extreme(rng, 16 << 20);
  p.det = Extreme(rng, kFull);
  p.ph = static_cast<int32_t>(rng());
  p.ml = Extreme(rng, 1 << 26);
  p.vs = Extreme(rng, 1 << 25);
  p.ht = rng() % 3 == 0 ? Extreme(rng, 2000) : static_cast<int32_t>(rng() % 40);
  // Rates from one sample for the whole range to never.
  for (int32_t* rate : {&p.at1, &p.at2, &p.dt1, &p.dt2, &p.st, &p.rt1, &p.rt2})
    *rate = rng() % 3 == 0 ? Extreme(rng, kFull) : static_cast<int32_t>(rng() % (kFull / 500 + 1));
  for (int32_t* level : {&p.il, &p.al, &p.tl, &p.dl, &p.sl, &p.rl}) *level = Extreme(rng, kFull);
}

// Tones as the parser leaves them: any routing and counts, levels clamped
// and section slopes computed by Finish.
inline std::unique_ptr<FmTone> RandomTone(std::mt19937& rng) {
  auto tone = std::make_unique<FmTone>();
  tone->on = static_cast<uint8_t>(rng() % 8 == 0 ? rng() % 8 : 1 + rng() % 6);
  tone->con = static_cast<uint8_t>(rng() % 8 == 0 ? 0 : 1 + rng() % 63);
  tone->perc = static_cast<uint8_t>(rng() % 3 == 0);
  tone->lpf = static_cast<double>(rng() % 17);
  tone->lfo.dly = static_cast<int32_t>(rng() % 500);
  tone->lfo.fade = Extreme(rng, 1 << 16);
  tone->lfo.spd = Extreme(rng, 1 << 24);
  tone->lfo.dpt = Extreme(rng, kFull);
  tone->lfo.amd = Extreme(rng, kFull);
  tone->lfo.pmd = Extreme(rng, kFull);
  for (ToneOperator& op : tone->op) {
    RandomParams(rng, op);
    op.con = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 64);  // feedback and later operators too
  }
  if (rng() % 3 == 0) {
    tone->CreateSections(static_cast<uint8_t>(1 + rng() % kMaxSections));
    for (uint8_t s = 0; s < tone->sn; ++s) {
      tone->sections[s].sc = static_cast<uint8_t>(rng() % 128);
      for (SectionOperator& op : tone->sections[s].op) RandomParams(rng, op.value);
    }
  }
  tone->Finish();
  return tone;
}

}  // namespace qumbra::test
