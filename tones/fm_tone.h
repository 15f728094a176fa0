// One FM patch in engine units: six operators with envelopes, an LFO, a carrier
// mask, output smoothing and optional key sections interpolated by key.
#pragma once

#include <cstdint>
#include <memory>

namespace qumbra {

inline constexpr int kMaxOperators = 6;
inline constexpr int kMaxSections = 6;

// The 19 per-key operator values, in the order the tone file lists them.
struct OperatorParams {
  int32_t mul;  // frequency multiple, 2^20 = 1.0
  int32_t det;  // detune, 2^30 = one semitone
  int32_t ph;   // start phase, 2^32 = one cycle (low 32 bits)
  int32_t ml;   // modulation depth, 2^24 = 1.0
  int32_t vs;   // output gain above unity, 2^24 = 1.0
  int32_t ht;   // hold time, samples
  int32_t at1;  // envelope rates: level units per sample, 2^30 = full level
  int32_t at2;
  int32_t dt1;
  int32_t dt2;
  int32_t st;
  int32_t rt1;
  int32_t rt2;
  int32_t il;  // envelope levels, 2^30 = 1.0
  int32_t al;
  int32_t tl;
  int32_t dl;
  int32_t sl;
  int32_t rl;

  // Raises the levels to il, then orders them il <= al <= tl and
  // il <= rl <= sl <= dl <= tl.
  void ClampLevels();
};

// Calls f(a.x, b.x) for each of the 19 values x, in file order.
template <class A, class B, class F>
void ForEachParam(A& a, B& b, F f) {
  f(a.mul, b.mul); f(a.det, b.det); f(a.ph, b.ph); f(a.ml, b.ml); f(a.vs, b.vs);
  f(a.ht, b.ht); f(a.at1, b.at1); f(a.at2, b.at2); f(a.dt1, b.dt1); f(a.dt2, b.dt2);
  f(a.st, b.st); f(a.rt1, b.rt1); f(a.rt2, b.rt2); f(a.il, b.il); f(a.al, b.al);
  f(a.tl, b.tl); f(a.dl, b.dl); f(a.sl, b.sl); f(a.rl, b.rl);
}

struct ToneOperator : OperatorParams {
  uint8_t con;  // modulator mask: bit j = operator j modulates this one

  void ResetToDefaults();
};

struct ToneLfo {
  int32_t dly;   // delay before the depth rises, samples
  int32_t fade;  // depth rise per sample, 2^24 = full depth
  int32_t spd;   // phase step per sample, 2^32 = one cycle
  int32_t dpt;   // depth ceiling, 2^30 = 1.0
  int32_t amd;   // amplitude-modulation depth, 2^30 = 1.0
  int32_t pmd;   // pitch-modulation depth, 2^30 = 1.0

  void ResetToDefaults();
};

// Values of one operator in one key section, and their change per key toward
// the next section.
struct SectionOperator {
  OperatorParams value;
  OperatorParams slope;  // value units per key (truncated division)
};

struct ToneSection {
  uint8_t sc = 0;  // the section's key; 0 until the file sets it
  SectionOperator op[kMaxOperators] = {};
};

class FmTone {
 public:
  int32_t number = 0;  // tone number from the file; lookups use its low 8 bits
  ToneLfo lfo{};
  uint8_t con = 1;     // carrier mask: bit i = operator i is heard
  uint8_t on = 1;      // operators 0 .. on-1 run
  double lpf = 16.0;   // output smoothing, 16 = none, 0 = silent
  uint8_t perc = 0;    // 1: a note-off does not release the envelopes
  ToneOperator op[kMaxOperators]{};
  uint8_t sn = 0;      // number of key sections
  std::unique_ptr<ToneSection[]> sections;

  FmTone() { ResetToDefaults(); }

  void ResetToDefaults();
  // Creates sn sections, each a copy of the operators as they stand now.
  void CreateSections(uint8_t count);
  // Clamps the levels of every operator and section and computes the slopes.
  void Finish();
  // The values a note at this key uses, for all six operators.
  void ParamsForKey(uint8_t key, OperatorParams out[kMaxOperators]) const;
};

}  // namespace qumbra
