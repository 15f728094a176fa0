/*
 * Produces one operator's samples: a sine whose phase is shifted by other operators' outputs and
 * whose loudness follows a segmented envelope. Init comes first, since SetPitch reads the channel
 * it stores and SetParams replaces the phase and level it clears. After that Tick steps the
 * envelope, advances the phase, reads the modulators and writes output, which other operators read
 * through pointers. The lane renderer uses CurrentSegment and SegmentReached instead, so these two
 * and StepEnvelope must describe the same state machine.
 */
#include "engine/fm_operator.h"

#include "engine/fixed_arith.h"
#include "engine/fm_channel.h"
#include "engine/fm_tables.h"
#include "engine/fm_voice.h"

namespace qumbra {

void FmOperator::Init(uint8_t operatorIndex, bool isCarrier, FmVoice* owner) {
  voice = owner;
  // The owner must already have its channel when this runs.
  channel = owner->channel;
  index = operatorIndex;
  carrier = isCarrier;
  phase = 0;
  level = 0;
  output = 0;
  holdCounter = 0;
  state = EnvelopeState::Hold;
}

void FmOperator::BindModulators(uint8_t mask, const FmVoice* owner) {
  modulatorCount = 0;
  modulatorMask = 0;
  for (uint32_t j = 0; j < owner->operatorCount; ++j) {
    if (mask & (1u << j)) {
      // The pointers lead into the voice's own operators, so the voice must stay at its address
      // while bound. Mask 5 binds operators 0 and 2; an operator's own bit gives feedback from its
      // previous sample.
      modulators[modulatorCount++] = &owner->op[j].output;
      modulatorMask = static_cast<uint8_t>(modulatorMask | (1u << j));
    }
  }
}

void FmOperator::SetPitch(uint8_t pitchKey, int32_t mul, int32_t det) {
  // A rhythm channel ignores the channel tuning.
  int32_t coarse = channel->rhythm ? 64 : channel->coarseTune;
  int32_t fine = channel->rhythm ? 64 : channel->fineTune;
  increment = NoteIncrement(NotePitchIndex(pitchKey, coarse, fine, det), mul);
}

void FmOperator::SetParams(const OperatorParams& p) {
  ml = p.ml;
  // A vs of 0 gives 1024, unity; 2^24 gives 2048, twice that.
  gain = (static_cast<uint32_t>(p.vs) >> 14) + 1024;  // 2^24 -> 2^10 units
  phase = static_cast<uint32_t>(p.ph);
  ht = p.ht;
  at1 = p.at1;
  at2 = p.at2;
  dt1 = p.dt1;
  dt2 = p.dt2;
  st = p.st;
  rt1 = p.rt1;
  rt2 = p.rt2;
  // The envelope starts at il, the floor that Sustain and Release2 fall back to.
  level = p.il;
  il = p.il;
  al = p.al;
  tl = p.tl;
  dl = p.dl;
  sl = p.sl;
  rl = p.rl;
}

void FmOperator::Finished() {
  state = EnvelopeState::Done;
  // Done has no way out, in StepEnvelope or in KeyOff, so a carrier is counted once; a second
  // count could end the voice early.
  if (carrier) ++voice->finishedCarriers;
}

namespace {

// One segment step toward a target, computed in 64 bits so that no rate can
// carry the level past its target by wrapping. True when the target is reached.
inline bool Rise(int32_t& level, int32_t rate, int32_t target) {
  // A level of 2^30 plus a rate of 2^31 - 1 is 3221225471, beyond 32 signed bits. A level already
  // above the target snaps down to it.
  int64_t next = int64_t{level} + rate;
  if (next >= target) {
    level = target;
    return true;
  }
  level = static_cast<int32_t>(next);
  return false;
}

inline bool Fall(int32_t& level, int32_t rate, int32_t target) {
  // The mirror case: a level already below the target jumps up to it, which KeyOff has to keep in
  // mind.
  int64_t next = int64_t{level} - rate;
  if (next <= target) {
    level = target;
    return true;
  }
  level = static_cast<int32_t>(next);
  return false;
}

}  // namespace

void FmOperator::StepEnvelope() {
  switch (state) {
    case EnvelopeState::Hold:
      holdCounter = WrapAdd(holdCounter, 1);
      // The hold lasts ht + 1 samples: with ht = 2 the counter reaches 3 on the third, and the
      // attack starts on the next.
      if (holdCounter > ht) state = EnvelopeState::Attack1;
      break;
    case EnvelopeState::Attack1:
      if (Rise(level, at1, al)) state = EnvelopeState::Attack2;
      break;
    case EnvelopeState::Attack2:
      if (Rise(level, at2, tl)) state = EnvelopeState::Decay1;
      break;
    case EnvelopeState::Decay1:
      if (Fall(level, dt1, dl)) state = EnvelopeState::Decay2;
      break;
    case EnvelopeState::Decay2:
      if (Fall(level, dt2, sl)) state = EnvelopeState::Sustain;
      break;
    case EnvelopeState::Sustain:
      // With st = 0 and sl above il the level stays put until KeyOff.
      if (Fall(level, st, il)) Finished();
      break;
    case EnvelopeState::ReleaseDecay1:
      // The second decay is followed on release just when it is steeper than rt1.
      if (Fall(level, dt1, dl)) state = dt2 > rt1 ? EnvelopeState::ReleaseDecay2 : EnvelopeState::Release1;
      break;
    case EnvelopeState::ReleaseDecay2:
      if (Fall(level, dt2, sl)) state = EnvelopeState::Release1;
      break;
    case EnvelopeState::Release1:
      if (Fall(level, rt1, rl)) state = EnvelopeState::Release2;
      break;
    case EnvelopeState::Release2:
      if (Fall(level, rt2, il)) Finished();
      break;
    case EnvelopeState::Done:
      break;
  }
}

// Rates are given as stored; kind tells whether to add or subtract them. Done yields kSteady,
// which has nothing to reach.
FmOperator::Segment FmOperator::CurrentSegment() const {
  switch (state) {
    case EnvelopeState::Hold: return {kHolding, 0, 0};
    case EnvelopeState::Attack1: return {kRising, at1, al};
    case EnvelopeState::Attack2: return {kRising, at2, tl};
    case EnvelopeState::Decay1: return {kFalling, dt1, dl};
    case EnvelopeState::Decay2: return {kFalling, dt2, sl};
    case EnvelopeState::Sustain: return {kFalling, st, il};
    case EnvelopeState::ReleaseDecay1: return {kFalling, dt1, dl};
    case EnvelopeState::ReleaseDecay2: return {kFalling, dt2, sl};
    case EnvelopeState::Release1: return {kFalling, rt1, rl};
    case EnvelopeState::Release2: return {kFalling, rt2, il};
    case EnvelopeState::Done: break;
  }
  return {kSteady, 0, 0};
}

// Changes the state alone: unlike Rise and Fall it does not put the level on the target.
void FmOperator::SegmentReached() {
  switch (state) {
    case EnvelopeState::Hold: state = EnvelopeState::Attack1; break;
    case EnvelopeState::Attack1: state = EnvelopeState::Attack2; break;
    case EnvelopeState::Attack2: state = EnvelopeState::Decay1; break;
    case EnvelopeState::Decay1: state = EnvelopeState::Decay2; break;
    case EnvelopeState::Decay2: state = EnvelopeState::Sustain; break;
    case EnvelopeState::Sustain: Finished(); break;
    case EnvelopeState::ReleaseDecay1:
      state = dt2 > rt1 ? EnvelopeState::ReleaseDecay2 : EnvelopeState::Release1;
      break;
    case EnvelopeState::ReleaseDecay2: state = EnvelopeState::Release1; break;
    case EnvelopeState::Release1: state = EnvelopeState::Release2; break;
    case EnvelopeState::Release2: Finished(); break;
    case EnvelopeState::Done: break;
  }
}

void FmOperator::Tick(int32_t pitchFactor) {
  StepEnvelope();

  // Shifting first keeps the product within 32 bits near unity, at the price of the low 10 bits:
  // 1000000 at factor 1024 steps by 976 * 1024 = 999424. Overflow of phase is just the next cycle.
  phase += (increment >> 10) * static_cast<uint32_t>(pitchFactor);

  // Lower-index modulators have run this sample; this operator and higher
  // ones still hold the previous sample's output.
  int32_t m = 0;
  for (uint32_t k = 0; k < modulatorCount; ++k) m = WrapAdd(m, *modulators[k]);

  // ml 2^24 and an output of 2^24 shift the phase by 2^16 * 2^16 = one cycle.
  uint32_t index12 = (phase + static_cast<uint32_t>(WrapMul(ml >> 8, m >> 8))) >> 20;

  // The level is squared: level >> 20 is at most 1024 at full level, so x is
  // 1024 at unity gain and the amplitude 1024^2 >> 12 = 256.
  uint32_t x = static_cast<uint32_t>(level >> 20) * gain;
  // At unity gain half level gives x = 512 and amplitude 64, a quarter of full; x below 64 gives
  // 0, so levels under a sixteenth are silent.
  x >>= 10;
  uint32_t amplitude = (x * x) >> 12;

  // The unsigned product wraps modulo 2^32, so a negative sine value comes out right when cast
  // back.
  output = static_cast<int32_t>(static_cast<uint32_t>(SineTable[index12] >> 14) * amplitude);
}

void FmOperator::KeyOff() {
  if (state == EnvelopeState::Done) return;
  // The choice rests on the current level, not the state, so a key released during hold or attack
  // is handled as well. With dt1 = 500, rt1 = 200 and dt2 = 100, a level above dl falls at 500 to
  // dl, then at 200.
  if (level > sl && dt1 > rt1) {
    // The decay falls faster than the first release: keep following it.
    if (level > dl)
      state = EnvelopeState::ReleaseDecay1;
    else if (dt2 > rt1)
      state = EnvelopeState::ReleaseDecay2;
    else
      state = EnvelopeState::Release1;
  } else if (level > rl) {
    state = EnvelopeState::Release1;
  } else {
    // At or below rl, Release1 would make Fall lift the level up to rl, so it is skipped.
    state = EnvelopeState::Release2;
  }
}

}  // namespace qumbra
