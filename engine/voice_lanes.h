// The sounding voices' operators laid out side by side (one array per field
// and operator slot, one lane per voice) so that 4, 8 or 16 voices take each
// per-sample step at once. Voices take the lowest free lane, so the sounding
// ones stay packed in the first groups.
//
// While a voice has a lane, its running fields (the operators' levels,
// phases, hold counters and outputs; the LFO, pitch factor and tremolo) live
// there and the voice's copies go stale; Sync copies them back. The envelope
// states stay in the voice: the lanes only hold the segment each state runs.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render_path.h"
#include "tones/fm_tone.h"

namespace qumbra {

class FmVoice;

// The routings most of the bank's six-operator voices take: three pairs of
// a modulator and a carrier (over the corpus, 53 % of the lane kernel's
// six-operator group frames are of voices that all take one of the exact
// ones, 22 % more within the last). A run of lanes whose voices all take
// one gets a kernel with its sums known at compile time: no jump to the sum
// per slot and sample, and only the masks it uses held for the block.
// 8-17 % less kernel time on clair_de_lune, 2-11 % on e1m1 (AVX-512, AVX2).
struct LaneRouting {
  uint32_t masks[kMaxOperators];  // per slot its modulators, bit j = slot j
  uint32_t carriers;              // bit k = slot k is a carrier
  // Exact: a voice takes each term on its own slots, so no mask applies (its
  // slots past its operators output 0, whatever the routing adds). Otherwise
  // its terms lie within the routing's, each taken through its own masks.
  bool exact;
};
inline constexpr LaneRouting kLaneRoutings[] = {
    {{}, 0, false},                       // none: the lanes' own, read at run time
    {{1, 1, 4, 4, 16, 16}, 0x2A, true},   // each modulator fed back
    {{0, 1, 0, 4, 16, 16}, 0x2A, true},   // the third modulator fed back
    {{1, 1, 0, 4, 16, 16}, 0x2A, true},   // the first and third fed back
    {{1, 1, 4, 4, 16, 16}, 0x2A, false},  // any part of the first
};
inline constexpr uint32_t kLaneRoutingCount = sizeof kLaneRoutings / sizeof kLaneRoutings[0];

class VoiceLanes {
 public:
  static constexpr uint32_t kNoLane = 0xFFFFFFFF;
  // Lanes per group: the widest path's, so that every path fits.
  static constexpr uint32_t kGroup = 16;
  static constexpr uint32_t kQuarter = 4;

  // Room for capacity voices, every lane free.
  void Create(uint32_t capacity);

  // Gives a started voice a lane and copies it in.
  void Start(FmVoice* voice);
  // Takes a released voice's new envelope segments.
  void Reload(FmVoice* voice);
  // Frees the voice's lane.
  void Stop(FmVoice* voice);
  // Copies the lane's running fields into the voice's operators.
  void Sync(FmVoice* voice) const;
  // Moves voices down into free lanes until the sounding ones fill the
  // fewest quarters of 4 lanes, and so the fewest groups: a group costs the
  // kernel its vector steps once any lane is taken, and each quarter with a
  // voice its table lookups (a quarter is the narrowest path's group).
  void Compact();

  // This sample's channel inputs of a channel's voices.
  void SetChannel(int32_t index, int32_t modulation, int32_t bendOffset) {
    channelDepth[index] = static_cast<int32_t>(static_cast<uint32_t>(modulation) << 8);
    channelBend[index] = bendOffset;
  }

  // The most frames one Tick renders: above the 220.5 frames between the
  // offline render's clock steps (5 ms), so that those take one block; each
  // block costs its set-up, whatever its length.
  static constexpr uint32_t kBlockFrames = 256;

  // frames (1..kBlockFrames) samples of every voice, with the channel inputs
  // fixed: per frame its LFO step as FmVoice::BeginTick (after the pedal),
  // its operators as FmOperator::Tick, and the output the mixer takes as
  // FmVoice::EndTick returns it (voiceOutput: the smoothed output, or the
  // previous one for a voice that ends now). blockOutput[frame * lanes + i]
  // keeps each frame's, 0 in the frames after the voice ended. path is Sse
  // Avx2 or Avx512.
  void Tick(RenderPath path, uint32_t frames);

  // True when some voice ended in the last Tick: its last carrier finished.
  bool AnyEnding() const { return endingCount_ != 0; }

  // After Tick, the mixer's inputs: each sounding voice's blockOutput added
  // (WrapAdd) frame by frame into its channel's row of melodic and, when
  // rhythmChannels has the channel's bit, its panned (>> 6) outputs into
  // left and right as FmChannel::Mix pans drum voices at channelPan. The
  // rows of the voices' channels must start at 0, for RowFrames(frames): the
  // wide paths add whole tiles of frames, 0 past the block. Also copies voiceOutput
  // into the voice's output, which stays readable while the voice sounds.
  // path Avx512 and Avx2 sum a lane's frames a vector at a time.
  void SumChannels(RenderPath path, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                   int32_t (*melodic)[kBlockFrames], int32_t (*left)[kBlockFrames],
                   int32_t (*right)[kBlockFrames]) const;

  // The frames of a row SumChannels may write: frames rounded up to the
  // widest path's tile (its lanes by as many frames).
  static constexpr uint32_t RowFrames(uint32_t frames) { return (frames + kGroup - 1) / kGroup * kGroup; }
  static_assert(kBlockFrames % kGroup == 0, "a block's rows hold whole tiles");
  // SumChannels' sums of lane i's voice alone.
  void SumLane(uint32_t i, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
               int32_t (*melodic)[kBlockFrames], int32_t (*left)[kBlockFrames],
               int32_t (*right)[kBlockFrames]) const;

  // The operator in the slot reached its segment's end: next state and segment.
  void Advance(uint32_t lane, uint32_t slot, uint32_t frame);

  // Per operator slot k, lane i: field[k * lanes + i].
  uint32_t lanes = 0;
  int32_t* kind = nullptr;    // FmOperator::SegmentKind
  int32_t* rate = nullptr;    // the segment's rate, 2^30 = full level
  int32_t* target = nullptr;  // the segment's target level, 2^30 = full
  int32_t* level = nullptr;   // 2^30 = full
  int32_t* hold = nullptr;    // samples spent in Hold
  int32_t* holdTime = nullptr;
  uint32_t* phase = nullptr;  // 2^32 = one cycle
  uint32_t* step = nullptr;   // increment >> 10: phase step per unit of pitch factor
  int32_t* depth = nullptr;   // ml >> 8, 2^16 = 1.0
  uint32_t* gain = nullptr;   // 1024 = unity
  int32_t* output = nullptr;  // full scale +-2^24
  uint32_t* mask = nullptr;   // the modulators, bit j = slot j
  // Per lane.
  int32_t* pitch = nullptr;       // 1024 = unity
  int32_t* tremolo = nullptr;     // 32768 = unity
  uint32_t* lfoPhase = nullptr;   // 2^32 = one cycle
  uint32_t* lfoStep = nullptr;
  int32_t* lfoState = nullptr;    // LfoState
  int32_t* lfoCount = nullptr;    // samples counted in the delay
  int32_t* lfoDelay = nullptr;
  int32_t* fadeRate = nullptr;    // 2^24 = full depth
  int32_t* fadeCeiling = nullptr;
  int32_t* fadeLevel = nullptr;
  int32_t* pitchDepth = nullptr;  // pmd >> 15
  int32_t* ampDepth = nullptr;    // amd >> 15
  int32_t* channel = nullptr;     // 0..15
  uint32_t* carriers = nullptr;   // bit k = slot k is a carrier
  uint32_t* routings = nullptr;   // bit r - 1 = the voice takes kLaneRoutings[r]; a free lane, all
  int32_t* velocity = nullptr;    // velocity^2 >> 6
  int32_t* lowPass = nullptr;     // 0..16, 16 = none
  int32_t* voiceOutput = nullptr;
  int32_t* pan = nullptr;         // 0..127, the voice's own position
  int32_t* ending = nullptr;      // -1 when every carrier has finished, else 0
  uint32_t* endFrame = nullptr;   // the frame of the last Tick in which it finished
  int32_t* blockOutput = nullptr;  // per frame of the block, then per lane
  uint32_t* operators = nullptr;  // 0 for a free lane
  // Per group: the most operators of its lanes, 0 when all are free; the
  // union of its lanes' modulator masks per slot (groupMasks[g * 6 + k]) and
  // of their carrier masks, so that the kernel sums only what some lane uses.
  uint32_t* groupOperators = nullptr;
  uint32_t* groupMasks = nullptr;
  uint32_t* groupCarriers = nullptr;
  FmVoice** voices = nullptr;
  // Per channel, this sample: modulation << 8 and the bend offset.
  int32_t channelDepth[16] = {};
  int32_t channelBend[16] = {};

 private:
  void Load(FmVoice* voice);
  // Whether lane i's voice takes the routing.
  bool Takes(uint32_t i, const LaneRouting& routing) const;
  void UpdateGroup(uint32_t lane);
  void SetEnding(uint32_t lane, bool ends, uint32_t frame = 0);

  std::unique_ptr<uint32_t[]> fields_;
  std::unique_ptr<FmVoice*[]> voices_;
  std::unique_ptr<uint64_t[]> used_;  // bit i of word i / 64: lane i is taken
  uint32_t endingCount_ = 0;          // lanes whose ending is -1
};

// The kernels, one per instruction set (voice_lanes_kernels.cpp).
void TickLanesAvx512(VoiceLanes& lanes, uint32_t frames);
void TickLanesAvx2(VoiceLanes& lanes, uint32_t frames);
void TickLanesSse41(VoiceLanes& lanes, uint32_t frames);
void TickLanesSse2(VoiceLanes& lanes, uint32_t frames);
// VoiceLanes::SumChannels' sums, W lanes at a time.
void SumLanesAvx512(const VoiceLanes& lanes, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                    int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                    int32_t (*right)[VoiceLanes::kBlockFrames]);
void SumLanesAvx2(const VoiceLanes& lanes, uint32_t frames, uint32_t rhythmChannels, const int32_t* channelPan,
                  int32_t (*melodic)[VoiceLanes::kBlockFrames], int32_t (*left)[VoiceLanes::kBlockFrames],
                  int32_t (*right)[VoiceLanes::kBlockFrames]);

}  // namespace qumbra
