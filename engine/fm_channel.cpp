/*
 * Turns one MIDI channel's messages into notes, and its voices' output into one filtered stereo
 * signal. Controllers set fields and pick a filter stage; NoteOn takes a voice from the synth and
 * starts it with the tone or drum note of the last ProgramChange. Rendering goes one of two ways:
 * Mix does a whole sample, while BeginMix, the synth's lanes and MixBlock share the work for a
 * block. Both ways must give the same bits, so their shifts and their order have to match.
 * outputLeft and outputRight are at once the result and the filter's memory from frame to frame.
 */
#include "engine/fm_channel.h"

#include "engine/fixed_arith.h"
#include "engine/fm_synth.h"
#include "engine/fm_tables.h"

namespace qumbra {

void FmChannel::Init(FmSynth* owner, int32_t channelIndex) {
  // The owner goes in first: ProgramChange below looks up its bank.
  synth = owner;
  index = channelIndex;
  // Index 9 is MIDI channel 10, the General MIDI drum channel; kSetDrumChannel can change the flag
  // later.
  rhythm = channelIndex == 9;
  ResetControllers();
  ProgramChange(0);
}

void FmChannel::ResetControllers() {
  pan = 64;
  expression = 127;
  modulation = 0;
  volume = 100;
  damper = false;
  bend = 0;
  bendRange = 2;
  fineTune = 64;
  coarseTune = 64;
  // Resonance 64 gives mode 0, which lets SetCutoff choose the stage: 127 makes it Bypass. The
  // program and the selected RPN or NRPN stay as they are.
  SetResonance(64);
  SetCutoff(127);
  outputLeft = 0;
  outputRight = 0;
  filterVelocityLeft = 0;
  filterVelocityRight = 0;
}

void FmChannel::ProgramChange(uint8_t newProgram) {
  program = newProgram;
  tone = synth->Bank().ToneForProgram(newProgram, 0, 0);
  drumSet = synth->Bank().DrumSetForProgram(newProgram);
}

void FmChannel::NoteOn(uint8_t key, uint8_t velocity) {
  const DrumNote* note = nullptr;
  if (rhythm) {
    // These tests come before AllocateVoice, which may stop a sounding voice to free a slot: a
    // note without a tone must not cost another its voice.
    if (!drumSet || !drumSet->note[key].tn) return;
    note = &drumSet->note[key];
  } else if (!tone) {
    return;
  }

  FmVoice* voice = synth->AllocateVoice();
  if (!voice) return;

  uint8_t pitchKey = key;
  uint8_t notePan = 64;
  const FmTone* noteTone = tone;
  if (note) {
    // The cut-off key (closed hi-hat stops the open one); the new voice is
    // not on the list yet, so it never cuts itself.
    if (note->alt < 128) {
      voices.ForEach([&](FmVoice* v) {
        if (v->key != note->alt) return true;
        v->KeyOff();
        return false;
      });
    }
    pitchKey = note->sc;
    notePan = note->pan;
    noteTone = note->tn;
  }
  // key is the MIDI key and pitchKey the pitch to sound, which a drum note takes from its own
  // entry. A voice that does not start must go back, or its pool slot would be lost.
  if (!voice->Start(this, key, pitchKey, velocity, notePan, noteTone)) synth->FreeVoice(voice);
}

void FmChannel::NoteOff(uint8_t key) {
  voices.ForEach([&](FmVoice* v) {
    if (v->key == key) v->NoteOff();
    return true;
  });
}

void FmChannel::Controller(uint8_t number, uint8_t value) {
  switch (number) {
    case 1: modulation = value; break;
    case 6: DataEntry(value); break;
    case 7: volume = value; break;
    case 10: pan = value; break;
    case 11: expression = value; break;
    case 64: damper = value >= 64; break;
    case 71: SetResonance(value); break;
    case 74: SetCutoff(value); break;
    // The latest of 98 to 101 decides where data entry goes, and the numbers persist, so one
    // selection serves many values of controller 6.
    case 98: selector = ParameterSelector::Nrpn; nrpnLsb = value; break;
    case 99: selector = ParameterSelector::Nrpn; nrpnMsb = value; break;
    case 100: selector = ParameterSelector::Rpn; rpnLsb = value; break;
    case 101: selector = ParameterSelector::Rpn; rpnMsb = value; break;
    case 120:  // all sound off
      voices.ForEach([](FmVoice* v) { v->Remove(); return true; });
      break;
    case 121: ResetControllers(); break;
    case 123:  // all notes off: pedal and perc do not hold them
      voices.ForEach([](FmVoice* v) { v->KeyOff(); return true; });
      break;
    default: break;
  }
}

void FmChannel::DataEntry(uint8_t value) {
  if (selector == ParameterSelector::Rpn) {
    // Selecting RPN 127/127, the MIDI null parameter, ends here, so later data entry changes
    // nothing.
    if (rpnMsb != 0) return;
    switch (rpnLsb) {
      case 0: bendRange = value; break;
      case 1: fineTune = value; break;
      case 2: coarseTune = value; break;
      default: break;
    }
  } else {
    // The initial selection is NRPN 0/0, so data entry before any selection is ignored too.
    if (nrpnMsb != 1) return;
    if (nrpnLsb == 32) SetCutoff(value);
    else if (nrpnLsb == 33) SetResonance(value);
  }
}

void FmChannel::SetCutoff(uint8_t value) {
  cutoff = value + 1;
  // With resonance on, the stage stays Resonant and just the coefficient changes.
  if (resonanceMode == 0) filterStage = value == 127 ? FilterStage::Bypass : FilterStage::OnePole;
}

void FmChannel::SetResonance(uint8_t value) {
  // 7-bit values give r from 0 to 7: up to 79 there is no resonance, 80 to 95 give mode 1, 96 to
  // 111 mode 2 and 112 to 127 mode 3.
  int32_t r = value >> 4;
  if (r > 4) {
    filterStage = FilterStage::Resonant;
    resonanceMode = r - 4;
  } else {
    resonanceMode = 0;
    filterStage = cutoff == 128 ? FilterStage::Bypass : FilterStage::OnePole;
  }
}

void FmChannel::Mix() {
  // With a range of 2, bend 8191 gives 16382 >> 5 = 511 and bend -8192 gives -512, two semitones
  // down. It is set before the voices tick, which is when it is wanted.
  bendOffset = (bendRange * bend) >> 5;
  int32_t sum = 0;
  int32_t left = 0;
  int32_t right = 0;
  if (!rhythm) {
    voices.ForEach([&](FmVoice* v) {
      sum = WrapAdd(sum, v->Tick());
      return true;
    });
  } else {
    voices.ForEach([&](FmVoice* v) {
      int32_t voicePan = v->pan;
      int32_t o = v->Tick() >> 6;
      left = WrapAdd(left, WrapMul(PanTable[voicePan][pan], o));
      // The right side reads the same table with both positions mirrored.
      right = WrapAdd(right, WrapMul(PanTable[127 - voicePan][127 - pan], o));
      return true;
    });
  }
  MixSums(sum, left, right, Gains());
}

void FmChannel::BeginMix() {
  // RenderLaneBlock hands this to the lanes right after, so it must be current on return, even
  // when the pedal walk is skipped.
  bendOffset = (bendRange * bend) >> 5;
  // Only a held voice that is not yet released has anything to do here.
  if (!pedalHolds) return;
  bool holds = false;
  voices.ForEach([&](FmVoice* v) {
    // The pedal check comes first, as it may release the voice that the next line tests.
    v->CheckPedal();
    holds = holds || (v->heldByPedal && !v->released);
    return true;
  });
  pedalHolds = holds;
}

namespace {

// The unfiltered mix, each frame's output its input alone: the frames are
// independent, and the loops vectorize (a size_t index: a 32-bit 2 * f could
// wrap, which keeps them scalar). Baseline x86-64 has no 32-bit
// vector multiply, so an AVX2 copy is chosen at load time where it runs.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUMBRA_MIX_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUMBRA_MIX_CLONES
#endif

// out must not overlap sum, as __restrict promises the compiler.
QUMBRA_MIX_CLONES void MixMelodic(uint32_t frames, const int32_t* __restrict sum, int32_t level, int32_t toLeft,
                                  int32_t toRight, int32_t* __restrict out) {
  for (size_t f = 0; f < frames; ++f) {
    // Same steps as MixSums: right shifts drop low bits, so another order of shift and multiply
    // would give other samples.
    const int32_t m = WrapMul(sum[f] >> 6, level) >> 7;
    out[2 * f] = WrapAdd(out[2 * f], WrapMul(toLeft, m));
    out[2 * f + 1] = WrapAdd(out[2 * f + 1], WrapMul(toRight, m));
  }
}

QUMBRA_MIX_CLONES void MixRhythm(uint32_t frames, const int32_t* __restrict left, const int32_t* __restrict right,
                                 int32_t level, int32_t* __restrict out) {
  for (size_t f = 0; f < frames; ++f) {
    out[2 * f] = WrapAdd(out[2 * f], WrapMul(left[f] >> 4, level) >> 3);
    out[2 * f + 1] = WrapAdd(out[2 * f + 1], WrapMul(right[f] >> 4, level) >> 3);
  }
}

}  // namespace

void FmChannel::MixBlock(uint32_t frames, const int32_t* sum, const int32_t* left, const int32_t* right,
                         int32_t* out) {
  // No message comes within the block, so the gains stay as they are.
  const MixGains gains = Gains();
  // The test for zero frames guards the frames - 1 below, which would wrap to 4294967295.
  if (filterStage == FilterStage::Bypass && frames != 0) {
    if (!rhythm)
      MixMelodic(frames, sum, gains.level, gains.left, gains.right, out);
    else
      MixRhythm(frames, left, right, gains.level, out);
    // This adds nothing to out; it leaves the last frame in outputLeft and outputRight, where
    // Silent and a filter switched on later look for it.
    MixSums(sum[frames - 1], left[frames - 1], right[frames - 1], gains);  // the last frame's outputs
    return;
  }
  // The filters feed on their previous output, so these frames must run one by one, in order.
  for (uint32_t f = 0; f < frames; ++f) {
    MixSums(sum[f], left[f], right[f], gains);
    out[2 * f] = WrapAdd(out[2 * f], outputLeft);
    out[2 * f + 1] = WrapAdd(out[2 * f + 1], outputRight);
  }
}

void FmChannel::RemoveEnded() {
  voices.ForEach([](FmVoice* v) {
    // Operators count themselves in finishedCarriers once, on reaching Done; a modulator still
    // running does not keep the voice.
    if (v->finishedCarriers >= v->carrierCount) v->Remove();
    return true;
  });
}

// Squares lose their low bits, so quiet settings reach 0: volume 15 at expression 127 gives (126 *
// (225 >> 7)) >> 7 = 0, and volume 16 gives 1.
FmChannel::MixGains FmChannel::Gains() const {
  // (e^2 >> 7) * (v^2 >> 7) >> 7: 0..124, 76 at volume 100, expression 127.
  return MixGains{(((expression * expression) >> 7) * ((volume * volume) >> 7)) >> 7, PanTable[64][pan],
                  PanTable[64][127 - pan]};
}

inline void FmChannel::MixSums(int32_t sum, int32_t left, int32_t right, const MixGains& gains) {
  int32_t inputLeft;
  int32_t inputRight;
  if (!rhythm) {
    int32_t m = WrapMul(sum >> 6, gains.level) >> 7;
    inputLeft = WrapMul(gains.left, m);
    inputRight = WrapMul(gains.right, m);
  } else {
    // Each drum voice's own position picked the row, the channel pan the column.
    inputLeft = WrapMul(left >> 4, gains.level) >> 3;
    // The voices' >> 6 with >> 4 and >> 3 here makes 13 bits, the same total as the melodic
    // branch's 6 and 7.
    inputRight = WrapMul(right >> 4, gains.level) >> 3;
  }
  Filter(inputLeft, inputRight);
}

namespace {

// Moves the output c/128 of the way to the input: a gap of 12800 at c = 65 adds 100 * 65 = 6500. A
// gap of 0 to 127 shifts to 0, so the output can rest that far below its input.
inline void OnePole(int32_t input, int32_t& output, int32_t c) {
  output = WrapAdd(output, WrapMul(WrapSub(input, output) >> 7, c));
}

// A two-pole resonator at 44100 Hz: k damps (10, 5 or 2 for modes 1-3).
inline void Resonant(int32_t input, int32_t& output, int32_t& velocity, int32_t c, int32_t k) {
  int32_t damping = WrapMul(WrapMul(WrapMul(c, velocity), k), 2) >> 13;
  // Damping comes from the old velocity, the output step below from the new one. The division
  // truncates, so a gap under 44100 gives no push.
  velocity = WrapSub(WrapAdd(velocity, WrapSub(input, output) / kSampleRate), damping);
  // c counts twice: at 128 the output moves by velocity * 44100, at 64 by about a quarter of that.
  output = WrapAdd(output, WrapMul(WrapMul(velocity, c) >> 7, WrapMul(kSampleRate, c) >> 7));
}

}  // namespace

void FmChannel::Filter(int32_t inputLeft, int32_t inputRight) {
  switch (filterStage) {
    case FilterStage::Bypass:
      outputLeft = inputLeft;
      outputRight = inputRight;
      break;
    case FilterStage::OnePole:
      OnePole(inputLeft, outputLeft, cutoff);
      OnePole(inputRight, outputRight, cutoff);
      break;
    case FilterStage::Resonant: {
      // Entry 0 is a filler, since SetResonance pairs the Resonant stage with modes 1 to 3.
      static constexpr int32_t kDamping[4] = {10, 10, 5, 2};
      int32_t k = kDamping[resonanceMode & 3];
      Resonant(inputLeft, outputLeft, filterVelocityLeft, cutoff, k);
      Resonant(inputRight, outputRight, filterVelocityRight, cutoff, k);
      break;
    }
  }
}

}  // namespace qumbra
