/*
 * Keeps the running state of many voices in parallel arrays, one lane per voice, so that vector
 * kernels can step them side by side. Start copies a voice into a free lane, Tick runs a block
 * through the kernel for the chosen path, and SumChannels adds the block's output to the channel
 * sums. The envelope sequence stays with the voice's own operators, and Advance fetches the next
 * segment from there. Sync copies the running values back, which must happen before Stop if the
 * voice is to go on elsewhere.
 */
#include "engine/voice_lanes.h"

#include <cstring>

#include "engine/fixed_arith.h"
#include "engine/fm_tables.h"
#include "engine/fm_voice.h"

namespace qumbra {

void VoiceLanes::Create(uint32_t capacity) {
  // Rounded up to whole groups, so a kernel can step full vectors: with 16 lanes to a group, a
  // capacity of 20 gives 32 lanes.
  lanes = (capacity + kGroup - 1) / kGroup * kGroup;
  constexpr size_t kOperatorFields = 12;
  constexpr size_t kLaneFields = 22;
  const size_t slots = size_t{lanes} * kMaxOperators;
  const size_t groups = lanes / kGroup;
  // The arrays below share this one zeroed block. A new array needs its count raised here as well,
  // or the last take runs past the end.
  const size_t words =
      kOperatorFields * slots + kLaneFields * lanes + groups * (2 + kMaxOperators) + size_t{kBlockFrames} * lanes;
  fields_.reset(new uint32_t[words]());
  voices_.reset(new FmVoice*[lanes]());
  used_.reset(new uint64_t[(lanes + 63) / 64]());
  uint32_t* next = fields_.get();
  // Hands out the next n words. Operator arrays hold lanes entries for operator 0, then lanes for
  // operator 1 and so on, hence the index k * lanes + i used throughout.
  auto take = [&](size_t n) {
    uint32_t* p = next;
    next += n;
    return p;
  };
  kind = reinterpret_cast<int32_t*>(take(slots));
  rate = reinterpret_cast<int32_t*>(take(slots));
  target = reinterpret_cast<int32_t*>(take(slots));
  level = reinterpret_cast<int32_t*>(take(slots));
  hold = reinterpret_cast<int32_t*>(take(slots));
  holdTime = reinterpret_cast<int32_t*>(take(slots));
  phase = take(slots);
  step = take(slots);
  depth = reinterpret_cast<int32_t*>(take(slots));
  gain = take(slots);
  output = reinterpret_cast<int32_t*>(take(slots));
  mask = take(slots);
  pitch = reinterpret_cast<int32_t*>(take(lanes));
  tremolo = reinterpret_cast<int32_t*>(take(lanes));
  lfoPhase = take(lanes);
  lfoStep = take(lanes);
  lfoState = reinterpret_cast<int32_t*>(take(lanes));
  lfoCount = reinterpret_cast<int32_t*>(take(lanes));
  lfoDelay = reinterpret_cast<int32_t*>(take(lanes));
  fadeRate = reinterpret_cast<int32_t*>(take(lanes));
  fadeCeiling = reinterpret_cast<int32_t*>(take(lanes));
  fadeLevel = reinterpret_cast<int32_t*>(take(lanes));
  pitchDepth = reinterpret_cast<int32_t*>(take(lanes));
  ampDepth = reinterpret_cast<int32_t*>(take(lanes));
  channel = reinterpret_cast<int32_t*>(take(lanes));
  carriers = take(lanes);
  routings = take(lanes);
  velocity = reinterpret_cast<int32_t*>(take(lanes));
  lowPass = reinterpret_cast<int32_t*>(take(lanes));
  voiceOutput = reinterpret_cast<int32_t*>(take(lanes));
  pan = reinterpret_cast<int32_t*>(take(lanes));
  ending = reinterpret_cast<int32_t*>(take(lanes));
  endFrame = take(lanes);
  operators = take(lanes);
  blockOutput = reinterpret_cast<int32_t*>(take(size_t{kBlockFrames} * lanes));
  groupOperators = take(groups);
  groupMasks = take(groups * kMaxOperators);
  groupCarriers = take(groups);
  for (uint32_t i = 0; i < lanes; ++i) routings[i] = ~0u;  // free
  voices = voices_.get();
  endingCount_ = 0;
}

// Takes the lowest free lane, which Compact relies on.
void VoiceLanes::Start(FmVoice* voice) {
  uint32_t i = 0;
  while (i < lanes && (used_[i / 64] >> (i % 64) & 1)) ++i;
  if (i == lanes) return;  // never: there are as many lanes as voices
  used_[i / 64] |= uint64_t{1} << (i % 64);
  voice->lane = i;
  Load(voice);
}

// Refreshes only the segment fields after an operator's segment has changed on the voice; level,
// hold counter and phase run on in the lane. A voice without a lane has an index of at least lanes
// and is turned away.
void VoiceLanes::Reload(FmVoice* voice) {
  const uint32_t i = voice->lane;
  if (i >= lanes) return;
  for (uint32_t k = 0; k < voice->operatorCount; ++k) {
    const size_t f = size_t{k} * lanes + i;
    const FmOperator::Segment segment = voice->op[k].CurrentSegment();
    kind[f] = segment.kind;
    rate[f] = segment.rate;
    target[f] = segment.target;
  }
}

void VoiceLanes::Load(FmVoice* voice) {
  const uint32_t i = voice->lane;
  voices[i] = voice;
  operators[i] = voice->operatorCount;
  pitch[i] = voice->pitchFactor;
  tremolo[i] = voice->tremolo;
  lfoPhase[i] = voice->lfoPhase;
  lfoStep[i] = voice->lfoIncrement;
  lfoState[i] = static_cast<int32_t>(voice->lfoState);
  lfoCount[i] = voice->lfoDelayCounter;
  lfoDelay[i] = voice->lfoDelay;
  fadeRate[i] = voice->lfoFadeRate;
  fadeCeiling[i] = voice->lfoFadeCeiling;
  fadeLevel[i] = voice->lfoFadeLevel;
  // StepLfo makes these two shifts on every sample; here they are done once, as the depths stay
  // fixed for the note.
  pitchDepth[i] = voice->pitchDepth >> 15;
  ampDepth[i] = voice->amplitudeDepth >> 15;
  channel[i] = static_cast<int32_t>(voice->channelIndex & 15);
  velocity[i] = voice->velocityFactor;
  lowPass[i] = voice->lowPass;
  voiceOutput[i] = voice->output;
  pan[i] = voice->pan;
  // A tone whose carriers all lie past its operator count ends at once.
  SetEnding(i, voice->finishedCarriers >= voice->carrierCount);
  carriers[i] = 0;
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
    if (op.carrier) carriers[i] |= 1u << k;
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
  routings[i] = 0;
  // Bit r - 1 stands for kLaneRoutings[r]; entry 0 has no bit. Takes reads the lane's operators,
  // carriers and mask, so this must follow the loop that fills them.
  for (uint32_t r = 1; r < kLaneRoutingCount; ++r)
    if (Takes(i, kLaneRoutings[r])) routings[i] |= 1u << (r - 1);
  UpdateGroup(i);
}

// Tells whether a routing can stand in for the voice's own wiring. An inexact one need only
// contain the voice's carriers and modulators; an exact one must also have no extra terms among
// the voice's own slots. With two operators and carriers 01, exact carriers 0101 pass, because bit
// 2 lies outside the voice and that slot outputs 0, while 0011 fail.
bool VoiceLanes::Takes(uint32_t i, const LaneRouting& routing) const {
  // Exact: the same terms on the voice's own slots; otherwise none outside.
  const uint32_t own = routing.exact ? (1u << operators[i]) - 1 : 0;
  if (((carriers[i] ^ routing.carriers) & own) != 0 || (carriers[i] & ~own & ~routing.carriers) != 0) return false;
  for (uint32_t k = 0; k < operators[i]; ++k) {
    const uint32_t m = mask[size_t{k} * lanes + i];
    if (((m ^ routing.masks[k]) & own) != 0 || (m & ~own & ~routing.masks[k]) != 0) return false;
  }
  return true;
}

// Leaves the lane silent but still harmless to step, since its group may hold other voices.
// Running values are not copied back here.
void VoiceLanes::Stop(FmVoice* voice) {
  const uint32_t i = voice->lane;
  if (i >= lanes) return;
  voice->lane = kNoLane;
  used_[i / 64] &= ~(uint64_t{1} << (i % 64));
  voices[i] = nullptr;
  operators[i] = 0;
  carriers[i] = 0;
  routings[i] = ~0u;  // no slots: any routing's sums give its 0
  voiceOutput[i] = 0;
  SetEnding(i, false);
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    const size_t f = size_t{k} * lanes + i;
    kind[f] = FmOperator::kSteady;
    level[f] = 0;
    gain[f] = 0;
    mask[f] = 0;
    output[f] = 0;
  }
  UpdateGroup(i);
}

// Recomputes the group's largest operator count and the unions of its carriers and masks. It scans
// every lane because a departing voice can lower them: counts 2, 4 and 6 give 6, and 4 once the
// last has gone. Call it after the lane's own fields are written.
void VoiceLanes::UpdateGroup(uint32_t i) {
  const uint32_t first = i / kGroup * kGroup;
  const uint32_t g = i / kGroup;
  uint32_t most = 0;
  uint32_t heard = 0;
  for (uint32_t j = first; j < first + kGroup; ++j) {
    most = operators[j] > most ? operators[j] : most;
    heard |= carriers[j];
  }
  groupOperators[g] = most;
  groupCarriers[g] = heard;
  for (uint32_t k = 0; k < kMaxOperators; ++k) {
    uint32_t used = 0;
    for (uint32_t j = first; j < first + kGroup; ++j) used |= mask[size_t{k} * lanes + j];
    groupMasks[size_t{g} * kMaxOperators + k] = used;
  }
}

// Copies back only what changes while the lane runs. The smoothed output is missing here because
// SumChannels stores it in the voice.
void VoiceLanes::Sync(FmVoice* voice) const {
  const uint32_t i = voice->lane;
  if (i >= lanes) return;
  voice->pitchFactor = pitch[i];
  voice->tremolo = tremolo[i];
  voice->lfoPhase = lfoPhase[i];
  voice->lfoState = static_cast<LfoState>(lfoState[i]);
  voice->lfoDelayCounter = lfoCount[i];
  voice->lfoFadeLevel = fadeLevel[i];
  for (uint32_t k = 0; k < voice->operatorCount; ++k) {
    const size_t f = size_t{k} * lanes + i;
    FmOperator& op = voice->op[k];
    op.level = level[f];
    op.holdCounter = hold[f];
    op.phase = phase[f];
    op.output = output[f];
  }
}

// Moves voices down so that they fill the fewest quarters: five voices with four lanes to a
// quarter give keep = 8, and a voice in lane 20 moves below 8. Run it after SumChannels, since
// Load takes the voice's stored output and the block's samples stay in the old lane's column.
void VoiceLanes::Compact() {
  uint32_t count = 0;
  const uint32_t words = (lanes + 63) / 64;
  for (uint32_t w = 0; w < words; ++w) count += static_cast<uint32_t>(__builtin_popcountll(used_[w]));
  // The lanes they need, in whole quarters: each quarter of a group (4
  // lanes) with a voice in it costs the kernel its table lookups.
  const uint32_t keep = (count + kQuarter - 1) / kQuarter * kQuarter;
  for (uint32_t w = keep / 64; w < words; ++w) {
    // bits is a copy, so Stop and Start can change used_ without disturbing the walk.
    for (uint64_t bits = used_[w]; bits != 0; bits &= bits - 1) {
      const uint32_t i = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      if (i < keep) continue;
      // The lowest free lane lies below keep; the voice takes its running
      // fields there exactly as a change of path would carry them.
      FmVoice* voice = voices[i];
      Sync(voice);
      Stop(voice);
      Start(voice);
    }
  }
}

// Moves operator k to its next segment once the current one is reached. The voice's operator picks
// the segment; the lane receives just its kind, rate and target. If the voice has now finished its
// carriers, the frame is recorded as its end.
void VoiceLanes::Advance(uint32_t i, uint32_t k, uint32_t frame) {
  const size_t f = size_t{k} * lanes + i;
  FmVoice* voice = voices[i];
  FmOperator& op = voice->op[k];
  op.SegmentReached();
  const FmOperator::Segment segment = op.CurrentSegment();
  kind[f] = segment.kind;
  rate[f] = segment.rate;
  target[f] = segment.target;
  if (voice->finishedCarriers >= voice->carrierCount) SetEnding(i, true, frame);
}

void VoiceLanes::SetEnding(uint32_t i, bool ends, uint32_t frame) {
  const int32_t flag = ends ? -1 : 0;
  // A repeated call changes nothing, so the count steps once per lane and the first frame stands:
  // a voice that ended at frame 10 keeps 10 if another operator advances at 12.
  if (ending[i] == flag) return;
  endFrame[i] = frame;
  ending[i] = flag;
  if (ends)
    ++endingCount_;
  else
    --endingCount_;
}

void VoiceLanes::SumChannels(RenderPath path, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                             int32_t (*melodic)[kBlockFrames], int32_t (*left)[kBlockFrames],
                             int32_t (*right)[kBlockFrames]) const {
  // WrapAdd is exact modulo 2^32, so the lane order gives the list order's sums.
  const uint32_t words = (lanes + 63) / 64;
  for (uint32_t w = 0; w < words; ++w) {
    for (uint64_t bits = used_[w]; bits != 0; bits &= bits - 1) {
      const uint32_t i = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      voices[i]->output = voiceOutput[i];
    }
  }
  if (path == RenderPath::Avx512) {
    SumLanesAvx512(*this, frames, rhythmChannels, channelPan, melodic, left, right);
    return;
  }
  if (path == RenderPath::Avx2) {
    SumLanesAvx2(*this, frames, rhythmChannels, channelPan, melodic, left, right);
    return;
  }
  // Scalar and Sse both come here.
  for (uint32_t w = 0; w < words; ++w) {
    for (uint64_t bits = used_[w]; bits != 0; bits &= bits - 1) {
      const uint32_t i = w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      SumLane(i, frames, rhythmChannels, channelPan, melodic, left, right);
    }
  }
}

// Adds one lane to its channel, so the sums must be prepared by the caller. A melodic channel gets
// a mono sum with no pan applied here; on a rhythm channel each voice is panned by itself. Samples
// of one lane lie lanes entries apart.
void VoiceLanes::SumLane(uint32_t i, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                         int32_t (*melodic)[kBlockFrames], int32_t (*left)[kBlockFrames],
                         int32_t (*right)[kBlockFrames]) const {
  const int32_t c = channel[i];
  const int32_t* o = blockOutput + i;
  if ((rhythmChannels >> c & 1) == 0) {
    int32_t* sum = melodic[c];
    for (uint32_t f = 0; f < frames; ++f) sum[f] = WrapAdd(sum[f], o[size_t{f} * lanes]);
    return;
  }
  const int32_t voicePan = pan[i];
  const int32_t channelAt = channelPan[c];
  // The right side reads the same table with both positions mirrored. Voice 64 and channel 64 give
  // 63 on both sides; channel 127 gives 0 left and 63 right.
  const int32_t toLeft = PanTable[voicePan][channelAt];
  const int32_t toRight = PanTable[127 - voicePan][127 - channelAt];
  int32_t* l = left[c];
  int32_t* r = right[c];
  for (uint32_t f = 0; f < frames; ++f) {
    // Shifting before the multiply keeps the product, at most 63 times x, within 32 bits.
    const int32_t x = o[size_t{f} * lanes] >> 6;
    l[f] = WrapAdd(l[f], WrapMul(toLeft, x));
    r[f] = WrapAdd(r[f], WrapMul(toRight, x));
  }
}

namespace {

// RenderPath::Sse promises only SSE2, so Tick needs this separate test to choose between its two
// SSE kernels.
bool DetectSse41() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}
const bool kLanesHaveSse41 = DetectSse41();

}  // namespace

// The path is not checked against the processor here, so pass a supported one. Anything but the
// two AVX paths goes to an SSE kernel. blockOutput has kBlockFrames rows, which is the limit for
// frames.
void VoiceLanes::Tick(RenderPath path, uint32_t frames) {
  if (path == RenderPath::Avx512)
    TickLanesAvx512(*this, frames);
  else if (path == RenderPath::Avx2)
    TickLanesAvx2(*this, frames);
  else if (kLanesHaveSse41)
    TickLanesSse41(*this, frames);
  else
    TickLanesSse2(*this, frames);
}

}  // namespace qumbra
