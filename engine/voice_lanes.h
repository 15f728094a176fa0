// The sounding voices' operators laid out side by side (one array per field
// and operator slot, one lane per voice-pool slot) so that 4 or 8 voices take
// each per-sample step at once. The voices stay the record: a voice is copied
// in when it starts or releases, and the operators' running fields are copied
// back after every sample, so both layouts agree between frames.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render_path.h"

namespace qumbra {

class FmVoice;

class VoiceLanes {
 public:
  // Room for capacity voices, every lane empty.
  void Create(uint32_t capacity);
  void Clear();

  // Copies a started or released voice into its lane.
  void Load(FmVoice* voice);
  // Empties a lane whose voice ended or was stolen.
  void Unload(uint32_t lane);
  // This sample's LFO results of the voice in the lane.
  void SetLfo(uint32_t lane, int32_t pitchFactor, int32_t tremoloFactor) {
    pitch[lane] = pitchFactor;
    tremolo[lane] = tremoloFactor;
  }

  // One sample of every loaded voice's operators, as FmOperator::Tick at the
  // pitch factors set, and the voice's smoothed output as FmVoice::EndTick
  // makes it (voiceOutput); path is Sse or Avx2.
  void Tick(RenderPath path);

  // Lanes per group: the widest path's, so that every path fits.
  static constexpr uint32_t kGroup = 8;

  // Per operator slot k, lane i: field[k * lanes + i].
  uint32_t lanes = 0;
  std::vector<int32_t> kind;    // FmOperator::SegmentKind
  std::vector<int32_t> rate;    // the segment's rate, 2^30 = full level
  std::vector<int32_t> target;  // the segment's target level, 2^30 = full
  std::vector<int32_t> level;   // 2^30 = full
  std::vector<int32_t> hold;    // samples spent in Hold
  std::vector<int32_t> holdTime;
  std::vector<uint32_t> phase;  // 2^32 = one cycle
  std::vector<uint32_t> step;   // increment >> 10: phase step per unit of pitch factor
  std::vector<int32_t> depth;   // ml >> 8, 2^16 = 1.0
  std::vector<uint32_t> gain;   // 1024 = unity
  std::vector<int32_t> output;  // full scale +-2^24
  std::vector<uint32_t> mask;   // the modulators, bit j = slot j
  // Per lane.
  std::vector<int32_t> pitch;      // 1024 = unity
  std::vector<int32_t> tremolo;    // 32768 = unity
  std::vector<uint32_t> carriers;  // bit k = slot k is a carrier
  std::vector<int32_t> velocity;   // velocity^2 >> 6
  std::vector<int32_t> lowPass;    // 0..16, 16 = none
  std::vector<int32_t> voiceOutput;
  std::vector<uint32_t> operators;  // 0 for an empty lane
  std::vector<FmVoice*> voices;

  // Copies a lane's running fields back into its voice's operators.
  void WriteBack(uint32_t lane);
  // The operator in the slot reached its segment's end: next state and segment.
  void Advance(uint32_t lane, uint32_t slot);
};

}  // namespace qumbra
