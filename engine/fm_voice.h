// One sounding note: up to six operators wired by the tone's masks, an LFO
// with a delayed fade-in, velocity scaling and a one-pole output smoothing.
// Voices live in the engine's fixed pool and on up to three lists at once.
#pragma once

#include <cstdint>

#include "engine/fm_operator.h"
#include "engine/intrusive_list.h"
#include "tones/fm_tone.h"

namespace qumbra {

class FmChannel;

struct ActiveVoicesTag {};
struct ReleasedVoicesTag {};
struct ChannelVoicesTag {};

enum class LfoState : uint8_t { Delay, Fade, Steady };

class FmVoice : public ListLink<ActiveVoicesTag>,
                public ListLink<ReleasedVoicesTag>,
                public ListLink<ChannelVoicesTag> {
 public:
  // Set-up at note-on; false (and nothing changed) when the tone has no
  // operator or no carrier.
  bool Start(FmChannel* channel, uint8_t key, uint8_t pitchKey, uint8_t velocity, uint8_t pan,
             const FmTone* tone);
  void NoteOff();  // a note-off for this voice's key
  void KeyOff();   // release now, whatever the pedal and perc say
  void Remove();   // stop at once and give the slot back

  // One sample. Returns the output the mixer takes for this sample: the new
  // one, or the previous one when the voice ended (and removed itself) now.
  int32_t Tick();
  // Tick in two halves around the operators' samples, for the lane renderer:
  // the pedal, the LFO and the pitch factor; then the end check, the carrier
  // sum and the smoothing, returning what Tick returns.
  void BeginTick();
  int32_t EndTick();
  // One sample on its own, with the channel inputs given and no pedal or
  // end check: how a replayed voice is stepped from a snapshot to its age.
  void StepAlone(int32_t modulation, int32_t bendOffset);
  // BeginTick's first step: a note the pedal held is released once it rises.
  void CheckPedal();

  uint32_t operatorCount = 0;
  FmOperator op[6];
  uint32_t key = 0;
  uint32_t channelIndex = 0;
  int32_t output = 0;          // smoothed output, read by the mixer
  int32_t velocityFactor = 0;  // velocity^2 >> 6, 0..252
  int32_t pitchFactor = 1024;  // 1024 = unity, recomputed every sample
  int32_t tremolo = 32768;     // 32768 = unity, recomputed every sample
  uint32_t lane = 0xFFFFFFFF;  // the voice's place in the engine's lanes, if any
  bool released = false;
  bool heldByPedal = false;
  bool percussive = false;
  bool skipNextNoteOff = false;
  bool noteOffReceived = false;
  uint32_t carrierCount = 0;
  uint32_t finishedCarriers = 0;
  int32_t pan = 64;          // 0..127, the drum note's pan or 64
  int32_t lowPass = 16;      // smoothing coefficient 0..16, 16 = none
  const int32_t* carrierOutputs[6] = {};
  FmChannel* channel = nullptr;
  int32_t lfoDelayCounter = 0;  // samples counted in the delay
  int32_t lfoDelay = 0;         // samples
  int32_t lfoFadeRate = 0;      // per sample, 2^24 = full depth
  int32_t lfoFadeCeiling = 0;   // dpt >> 6, 2^24 = full depth
  int32_t lfoFadeLevel = 0;     // 0 .. ceiling, 2^24 = full depth
  int32_t amplitudeDepth = 0;   // 2^30 = 1.0
  int32_t pitchDepth = 0;       // 2^30 = 1.0
  uint32_t lfoPhase = 0;        // 2^32 = one cycle
  uint32_t lfoIncrement = 0;    // per sample
  LfoState lfoState = LfoState::Delay;
  // The voice's place in the engine's recordings (voice_replay.h): its node,
  // kNone when untracked, its age there in samples and the chunk it plays.
  uint32_t replayNode = 0xFFFFFFFF;
  uint32_t replayAge = 0;
  uint32_t replayChunk = 0xFFFFFFFF;
  bool replaying = false;  // its samples come from the recording, not the lanes

 private:
  void StepLfo(int32_t modulation, int32_t bendOffset);
  int32_t Smooth();
};

}  // namespace qumbra
