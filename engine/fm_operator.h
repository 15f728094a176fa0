// One sine oscillator of a voice with its envelope: hold, two attacks, two
// decays and a sustain segment, and a release that re-targets the chain.
#pragma once

#include <cstdint>

#include "tones/fm_tone.h"

namespace qumbra {

class FmVoice;
class FmChannel;

enum class EnvelopeState : uint8_t {
  Hold,
  Attack1,
  Attack2,
  Decay1,
  Decay2,
  Sustain,
  Done,
  ReleaseDecay1,
  ReleaseDecay2,
  Release1,
  Release2,
};

class FmOperator {
 public:
  void Init(uint8_t index, bool carrier, FmVoice* voice);
  // Operators named by mask (bit j = operator j) modulate this one; bits at or
  // above the voice's operator count are ignored.
  void BindModulators(uint8_t mask, const FmVoice* voice);
  void SetPitch(uint8_t pitchKey, int32_t mul, int32_t det);
  // Fills modulation depth, gain, phase, hold time, rates and levels.
  void SetParams(const OperatorParams& p);

  // One sample at the voice's pitch factor (1024 = unity).
  void Tick(int32_t pitchFactor);
  void KeyOff();

  // The envelope segment the state runs, for the lane renderer: its kind,
  // rate and target level (the same ones Tick steps with).
  enum SegmentKind : int32_t { kSteady = 0, kHolding = 1, kRising = 2, kFalling = 3 };
  struct Segment {
    int32_t kind;
    int32_t rate;
    int32_t target;
  };
  Segment CurrentSegment() const;
  // Moves to the state that follows the current one once its target (or the
  // hold time) is reached, as Tick does.
  void SegmentReached();

  FmVoice* voice = nullptr;
  const FmChannel* channel = nullptr;
  uint8_t index = 0;
  int32_t ht = 0;   // hold time, samples
  int32_t at1 = 0;  // rates: level units per sample, 2^30 = full level
  int32_t at2 = 0;
  int32_t dt1 = 0;
  int32_t dt2 = 0;
  int32_t st = 0;
  int32_t rt1 = 0;
  int32_t rt2 = 0;
  int32_t il = 0;  // floor level, 2^30 = full
  int32_t al = 0;  // target levels, 2^30 = full
  int32_t tl = 0;
  int32_t dl = 0;
  int32_t sl = 0;
  int32_t rl = 0;
  int32_t ml = 0;        // modulation depth, 2^24 = 1.0
  uint32_t gain = 1024;  // (vs >> 14) + 1024, 1024 = unity
  int32_t output = 0;    // this sample's output, full scale +-2^24
  uint32_t phase = 0;      // 2^32 = one cycle
  uint32_t increment = 0;  // phase step per sample at pitch factor 1024
  int32_t level = 0;       // running envelope level, 2^30 = full
  int32_t holdCounter = 0;  // samples spent in Hold
  EnvelopeState state = EnvelopeState::Hold;
  uint8_t modulatorCount = 0;
  uint8_t modulatorMask = 0;  // the bound modulators, bit j = operator j
  const int32_t* modulators[6] = {};  // output fields of the modulators
  bool carrier = false;

 private:
  void StepEnvelope();
  void Finished();
};

}  // namespace qumbra
