#include "engine/voice_lanes.h"

#include <algorithm>
#include <cstring>

#include "engine/fm_tables.h"
#include "engine/fm_voice.h"

namespace qumbra {

void VoiceLanes::Create(uint32_t capacity) {
  lanes = (capacity + kGroup - 1) / kGroup * kGroup;
  const size_t n = size_t{lanes} * kMaxOperators;
  for (std::vector<int32_t>* field : {&kind, &rate, &target, &level, &hold, &holdTime, &depth, &output})
    field->assign(n, 0);
  for (std::vector<uint32_t>* field : {&phase, &step, &gain, &mask}) field->assign(n, 0);
  pitch.assign(lanes, 1024);
  for (std::vector<int32_t>* field : {&tremolo, &velocity, &lowPass, &voiceOutput}) field->assign(lanes, 0);
  carriers.assign(lanes, 0);
  operators.assign(lanes, 0);
  voices.assign(lanes, nullptr);
}

void VoiceLanes::Clear() {
  for (uint32_t i = 0; i < lanes; ++i) Unload(i);
}

void VoiceLanes::Load(FmVoice* voice) {
  const uint32_t i = voice->lane;
  voices[i] = voice;
  operators[i] = voice->operatorCount;
  pitch[i] = voice->pitchFactor;
  tremolo[i] = voice->tremolo;
  velocity[i] = voice->velocityFactor;
  lowPass[i] = voice->lowPass;
  voiceOutput[i] = voice->output;
  carriers[i] = 0;
  for (uint32_t k = 0; k < voice->operatorCount; ++k)
    if (voice->op[k].carrier) carriers[i] |= 1u << k;
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    const size_t f = size_t{k} * lanes + i;
    if (k >= voice->operatorCount) {
      // Past the voice's operators: silent, steady, modulated by nothing.
      kind[f] = FmOperator::kSteady;
      level[f] = 0;
      gain[f] = 0;
      mask[f] = 0;
      output[f] = 0;
      continue;
    }
    const FmOperator& op = voice->op[k];
    const FmOperator::Segment segment = op.CurrentSegment();
    kind[f] = segment.kind;
    rate[f] = segment.rate;
    target[f] = segment.target;
    level[f] = op.level;
    hold[f] = op.holdCounter;
    holdTime[f] = op.ht;
    phase[f] = op.phase;
    step[f] = op.increment >> 10;
    depth[f] = op.ml >> 8;
    gain[f] = op.gain;
    output[f] = op.output;
    mask[f] = op.modulatorMask;
  }
}

void VoiceLanes::Unload(uint32_t i) {
  if (i >= lanes) return;
  voices[i] = nullptr;
  operators[i] = 0;
  carriers[i] = 0;
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    const size_t f = size_t{k} * lanes + i;
    kind[f] = FmOperator::kSteady;
    level[f] = 0;
    gain[f] = 0;
    mask[f] = 0;
    output[f] = 0;
  }
}

void VoiceLanes::WriteBack(uint32_t i) {
  FmVoice* voice = voices[i];
  for (uint32_t k = 0; k < operators[i]; ++k) {
    const size_t f = size_t{k} * lanes + i;
    FmOperator& op = voice->op[k];
    op.level = level[f];
    op.holdCounter = hold[f];
    op.phase = phase[f];
    op.output = output[f];
  }
}

void VoiceLanes::Advance(uint32_t i, uint32_t k) {
  const size_t f = size_t{k} * lanes + i;
  FmOperator& op = voices[i]->op[k];
  op.SegmentReached();
  const FmOperator::Segment segment = op.CurrentSegment();
  kind[f] = segment.kind;
  rate[f] = segment.rate;
  target[f] = segment.target;
}

#if defined(__x86_64__) || defined(__i386__)

// The lane vectors only cross inlined helpers, never a call boundary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template <int W>
struct LaneVectors {
  typedef int32_t I __attribute__((vector_size(4 * W)));
  typedef uint32_t U __attribute__((vector_size(4 * W)));
};

template <class V, class T>
__attribute__((always_inline)) inline V LoadLanes(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
__attribute__((always_inline)) inline void StoreLanes(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

template <class V>
__attribute__((always_inline)) inline uint32_t LaneBits(V m) {
  uint32_t bits = 0;
  for (int i = 0; i < static_cast<int>(sizeof m / 4); ++i) bits |= (m[i] != 0 ? 1u : 0u) << i;
  return bits;
}

// One sample of every group of W lanes. Each step is FmOperator::Tick's, in
// the same 32-bit widths, shifts and wrap-arounds; unsigned lanes wrap as the
// engine's WrapAdd and WrapMul do.
template <int W>
__attribute__((always_inline)) inline void TickGroups(VoiceLanes& L) {
  using I = typename LaneVectors<W>::I;
  using U = typename LaneVectors<W>::U;
  const uint32_t lanes = L.lanes;
  for (uint32_t b = 0; b < lanes; b += W) {
    uint32_t ops = 0;
    for (int i = 0; i < W; ++i) ops = std::max(ops, L.operators[b + i]);
    if (ops == 0) continue;
    const U pitch = LoadLanes<U>(&L.pitch[b]);
    for (uint32_t k = 0; k < ops; ++k) {
      const size_t f = size_t{k} * lanes + b;
      const I kind = LoadLanes<I>(&L.kind[f]);
      const I rate = LoadLanes<I>(&L.rate[f]);
      const I target = LoadLanes<I>(&L.target[f]);
      const I level = LoadLanes<I>(&L.level[f]);
      const I hold = LoadLanes<I>(&L.hold[f]);

      // Hold counts samples until past the hold time.
      const I holding = kind == int32_t{FmOperator::kHolding};
      const I held = (I)((U)hold + 1u);
      const I holdDone = holding & (held > LoadLanes<I>(&L.holdTime[f]));
      StoreLanes(&L.hold[f], (held & holding) | (hold & ~holding));

      // A rise or fall reaches its target when the exact (64-bit) sum would;
      // a sum that leaves 32 bits is past any target in the rate's direction.
      const I up = (I)((U)level + (U)rate);
      const I upWrapped = ((level ^ up) & (rate ^ up)) < 0;
      const I upDone = (upWrapped & (rate > 0)) | (~upWrapped & (up >= target));
      const I down = (I)((U)level - (U)rate);
      const I downWrapped = ((level ^ rate) & (level ^ down)) < 0;
      const I downDone = (downWrapped & (rate > 0)) | (~downWrapped & (down <= target));
      const I rising = kind == int32_t{FmOperator::kRising};
      const I falling = kind == int32_t{FmOperator::kFalling};
      const I upLevel = (upDone & target) | (~upDone & up);
      const I downLevel = (downDone & target) | (~downDone & down);
      const I newLevel = (rising & upLevel) | (falling & downLevel) | (~(rising | falling) & level);
      StoreLanes(&L.level[f], newLevel);
      const uint32_t reached = LaneBits(holdDone | (rising & upDone) | (falling & downDone));
      if (reached) {
        for (int i = 0; i < W; ++i)
          if (reached & (1u << i)) L.Advance(b + static_cast<uint32_t>(i), k);
      }

      const U phase = LoadLanes<U>(&L.phase[f]) + LoadLanes<U>(&L.step[f]) * pitch;
      StoreLanes(&L.phase[f], phase);

      // The modulators' outputs: earlier slots already hold this sample's.
      const U mask = LoadLanes<U>(&L.mask[f]);
      U m = {};
      for (uint32_t j = 0; j < ops; ++j) {
        const U take = -((mask >> j) & 1u);
        m += LoadLanes<U>(&L.output[size_t{j} * lanes + b]) & take;
      }
      const U depth = LoadLanes<U>(&L.depth[f]);
      const U index = (phase + depth * (U)((I)m >> 8)) >> 20;

      U x = (U)(newLevel >> 20) * LoadLanes<U>(&L.gain[f]);
      x >>= 10;
      const U amplitude = (x * x) >> 12;

      I sine;
      for (int i = 0; i < W; ++i) sine[i] = SineTable[index[i]];
      StoreLanes(&L.output[f], (U)(sine >> 14) * amplitude);
    }

    // The voice: velocityFactor / 256 and the tremolo (32768 = unity) scale
    // the carriers' sum; a one-pole step smooths it.
    const U carriers = LoadLanes<U>(&L.carriers[b]);
    U c = {};
    for (uint32_t k = 0; k < ops; ++k) {
      const U take = -((carriers >> k) & 1u);
      c += LoadLanes<U>(&L.output[size_t{k} * lanes + b]) & take;
    }
    const U scaled = (U)((I)(LoadLanes<U>(&L.velocity[b]) * (U)((I)c >> 8)) >> 9);
    const I target = (I)(scaled * LoadLanes<U>(&L.tremolo[b])) >> 6;
    const I previous = LoadLanes<I>(&L.voiceOutput[b]);
    const I toward = (I)((U)(target - previous) * LoadLanes<U>(&L.lowPass[b])) >> 4;
    StoreLanes(&L.voiceOutput[b], (I)((U)previous + (U)toward));
    for (int i = 0; i < W; ++i)
      if (L.operators[b + i]) L.WriteBack(b + static_cast<uint32_t>(i));
  }
}

__attribute__((target("avx2"))) void TickAvx2(VoiceLanes& lanes) { TickGroups<8>(lanes); }
__attribute__((target("sse4.1"))) void TickSse41(VoiceLanes& lanes) { TickGroups<4>(lanes); }
void TickSse2(VoiceLanes& lanes) { TickGroups<4>(lanes); }

bool DetectSse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}
const bool kHasSse41 = DetectSse41();

}  // namespace

#pragma GCC diagnostic pop

void VoiceLanes::Tick(RenderPath path) {
  if (path == RenderPath::Avx2)
    TickAvx2(*this);
  else if (kHasSse41)
    TickSse41(*this);
  else
    TickSse2(*this);
}

#else

void VoiceLanes::Tick(RenderPath) {}

#endif

}  // namespace qumbra
