// One of the sixteen MIDI channels: controller state, the tone and drum set
// of the current program, the channel's voices and its output filter.
#pragma once

#include <cstdint>

#include "engine/fm_voice.h"
#include "engine/intrusive_list.h"
#include "tones/fm_tone.h"
#include "tones/tone_bank.h"

namespace qumbra {

class FmSynth;

enum class FilterStage : uint8_t { Bypass, OnePole, Resonant };
enum class ParameterSelector : uint8_t { Nrpn, Rpn };

class FmChannel {
 public:
  FmChannel() = default;
  FmChannel(const FmChannel&) = delete;
  FmChannel& operator=(const FmChannel&) = delete;

  void Init(FmSynth* synth, int32_t index);
  void ResetControllers();
  void ProgramChange(uint8_t program);
  void NoteOn(uint8_t key, uint8_t velocity);
  void NoteOff(uint8_t key);
  void Controller(uint8_t number, uint8_t value);
  void SetCutoff(uint8_t value);
  void SetResonance(uint8_t value);

  // One sample: ticks the voices, mixes them and runs the filter into
  // outputLeft and outputRight.
  void Mix();
  // Mix in two halves, for the lane renderer: the bend offset and the
  // pedal's releases; then, once the lanes have run the voices for a block
  // of frames and summed them per channel, the mix and the filter of each
  // frame, added (WrapAdd) into out's interleaved left and right. sum holds
  // the WrapAdd of the voices' outputs (a melodic channel's); left and right
  // the sums of their panned outputs >> 6 (a rhythm channel's).
  void BeginMix();
  void MixBlock(uint32_t frames, const int32_t* sum, const int32_t* left, const int32_t* right, int32_t* out);
  // No voice and the filter at rest: the mix and every filter stage give 0
  // and leave the state at 0, so the channel adds nothing.
  bool Silent() const {
    return voices.Empty() && outputLeft == 0 && outputRight == 0 && filterVelocityLeft == 0 &&
           filterVelocityRight == 0;
  }
  // The voices whose every carrier has finished leave, in list order.
  void RemoveEnded();

  IntrusiveList<FmVoice, ChannelVoicesTag> voices;
  FmSynth* synth = nullptr;
  int32_t outputLeft = 0;  // filtered output of the current sample
  int32_t outputRight = 0;
  int32_t bendOffset = 0;  // (bend * bend range) >> 5, 1/256 semitone
  int32_t index = 0;
  int32_t modulation = 0;  // controller 1
  int32_t expression = 0;  // controller 11
  int32_t volume = 0;      // controller 7
  int32_t pan = 0;         // controller 10: 0 left, 64 centre, 127 right
  int32_t program = 0;
  int32_t coarseTune = 0;  // RPN 2, semitones, 64 = none
  int32_t fineTune = 0;    // RPN 1, 64 = none, 1/64 semitone steps
  bool damper = false;
  bool pedalHolds = false;  // some unreleased voice may wait for the damper to rise
  int32_t bend = 0;       // -8192 .. 8191
  int32_t bendRange = 0;  // RPN 0, semitones
  bool rhythm = false;
  ParameterSelector selector = ParameterSelector::Nrpn;
  uint8_t nrpnMsb = 0;
  uint8_t nrpnLsb = 0;
  uint8_t rpnMsb = 0;
  uint8_t rpnLsb = 0;
  const FmTone* tone = nullptr;
  const DrumSet* drumSet = nullptr;
  int32_t cutoff = 0;         // last cutoff value + 1, 1..128
  int32_t resonanceMode = 0;  // 0 none, 1..3
  int32_t filterVelocityLeft = 0;
  int32_t filterVelocityRight = 0;
  FilterStage filterStage = FilterStage::Bypass;

 private:
  struct MixGains {
    int32_t level;  // 0..124: expression and volume
    int32_t left;   // PanTable at the channel's pan, 0..63
    int32_t right;
  };
  MixGains Gains() const;
  void MixSums(int32_t sum, int32_t left, int32_t right, const MixGains& gains);
  void DataEntry(uint8_t value);
  void Filter(int32_t inputLeft, int32_t inputRight);
};

}  // namespace qumbra
