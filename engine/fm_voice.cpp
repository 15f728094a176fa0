/*
 * Carries one note from note-on to the end of its last carrier, in 32-bit integer arithmetic.
 * Start links the voice into its lists and sets up the LFO and operators. Each sample then steps
 * the LFO, which yields pitch factor and tremolo, then the operators, then Smooth, which mixes the
 * carriers. NoteOff decides whether the release comes now or waits for the pedal, and KeyOff
 * carries it out. Once the carriers are finished, the voice leaves its lists and gives up its slot
 * from inside EndTick.
 */
#include "engine/fm_voice.h"

#include <algorithm>

#include "engine/fixed_arith.h"
#include "engine/fm_channel.h"
#include "engine/fm_synth.h"
#include "engine/fm_tables.h"

namespace qumbra {

bool FmVoice::Start(FmChannel* ch, uint8_t noteKey, uint8_t pitchKey, uint8_t velocity,
                    uint8_t notePan, const FmTone* tone) {
  channel = ch;
  channelIndex = static_cast<uint32_t>(ch->index);
  if (tone->on == 0 || tone->con == 0) return false;

  // Re-strike: a key still held is released and its coming note-off belongs
  // to it; percussive voices of the key that already had their note-off stop too.
  skipNextNoteOff = false;
  // This voice joins the channel's list only further down, so the walk cannot meet it. It ends at
  // the first voice of the key still awaiting its note-off.
  ch->voices.ForEach([&](FmVoice* v) {
    if (v->key != noteKey) return true;
    if (!v->noteOffReceived) {
      v->KeyOff();
      skipNextNoteOff = true;
      return false;
    }
    if (v->percussive) v->KeyOff();
    return true;
  });

  ch->synth->activeVoices.PushBack(this);
  ch->voices.PushBack(this);

  finishedCarriers = 0;
  noteOffReceived = false;
  released = false;
  heldByPedal = false;
  percussive = tone->perc != 0;
  pan = std::min<int32_t>(notePan, 127);
  key = noteKey;
  velocityFactor = (velocity * velocity) >> 6;

  const ToneLfo& lfo = tone->lfo;
  lfoFadeLevel = 0;
  lfoPhase = 0;
  lfoDelayCounter = 0;
  lfoIncrement = static_cast<uint32_t>(lfo.spd);
  lfoDelay = lfo.dly;
  lfoFadeRate = lfo.fade;
  lfoFadeCeiling = lfo.dpt >> 6;  // 2^30 -> 2^24 units
  amplitudeDepth = lfo.amd;
  pitchDepth = lfo.pmd;
  lfoState = LfoState::Delay;
  operatorCount = std::min<uint32_t>(tone->on, kMaxOperators);
  output = 0;
  lowPass = static_cast<int32_t>(tone->lpf);

  carrierCount = 0;
  // Carrier bits at or above operatorCount are dropped, so carrierCount can be 0 although con is
  // not; EndTick then removes the voice at its first check.
  for (uint32_t k = 0; k < operatorCount; ++k) {
    if (tone->con & (1u << k)) carrierOutputs[carrierCount++] = &op[k].output;
  }
  for (uint32_t k = 0; k < operatorCount; ++k) {
    op[k].Init(static_cast<uint8_t>(k), (tone->con >> k) & 1, this);
    op[k].BindModulators(tone->op[k].con, this);
  }

  OperatorParams params[kMaxOperators];
  tone->ParamsForKey(pitchKey, params);
  for (uint32_t k = 0; k < operatorCount; ++k) {
    op[k].SetPitch(pitchKey, params[k].mul, params[k].det);
    op[k].SetParams(params[k]);
  }
  ch->synth->VoiceChanged(this);
  return true;
}

void FmVoice::NoteOff() {
  noteOffReceived = true;
  if (skipNextNoteOff) {
    skipNextNoteOff = false;
    return;
  }
  if (channel->damper) {
    heldByPedal = true;
    channel->pedalHolds = true;
    return;
  }
  // On a melodic channel a percussive voice rings on but is stolen first.
  if (!channel->rhythm && !IntrusiveList<FmVoice, ReleasedVoicesTag>::Contains(this))
    channel->synth->releasedVoices.PushBack(this);
  if (!percussive) KeyOff();
}

void FmVoice::KeyOff() {
  if (released) return;
  released = true;
  FmSynth* synth = channel->synth;
  // A replayed note whose release was heard at this age replays that too.
  const bool replayed = synth->ReleaseReplayed(this);
  if (!replayed) {
    synth->SyncVoice(this);  // the release starts from the current levels
    for (uint32_t k = 0; k < operatorCount; ++k) op[k].KeyOff();
  }
  // NoteOff may have listed the voice already, and a second PushBack would corrupt the links of
  // its neighbours.
  if (!IntrusiveList<FmVoice, ReleasedVoicesTag>::Contains(this)) synth->releasedVoices.PushBack(this);
  if (!replayed) synth->VoiceChanged(this);
}

void FmVoice::Remove() {
  IntrusiveList<FmVoice, ActiveVoicesTag>::Unlink(this);
  IntrusiveList<FmVoice, ReleasedVoicesTag>::Unlink(this);
  IntrusiveList<FmVoice, ChannelVoicesTag>::Unlink(this);
  channel->synth->FreeVoice(this);
}

int32_t FmVoice::Tick() {
  BeginTick();
  for (uint32_t k = 0; k < operatorCount; ++k) op[k].Tick(pitchFactor);
  return EndTick();
}

// heldByPedal stays set after the release, but KeyOff returns at once on a released voice, so
// later calls do nothing.
void FmVoice::CheckPedal() {
  if (heldByPedal && !channel->damper) KeyOff();
}

void FmVoice::BeginTick() {
  CheckPedal();
  StepLfo(channel->modulation, channel->bendOffset);
}

void FmVoice::StepAlone(int32_t modulation, int32_t bendOffset) {
  StepLfo(modulation, bendOffset);
  for (uint32_t k = 0; k < operatorCount; ++k) op[k].Tick(pitchFactor);
  Smooth();
}

// The phase runs during the delay too. With lfoDelay 0 the first sample counts to 1 and switches
// to Fade; the level starts to rise on the second.
void FmVoice::StepLfo(int32_t modulation, int32_t bendOffset) {
  lfoPhase += lfoIncrement;
  switch (lfoState) {
    case LfoState::Delay:
      lfoDelayCounter = WrapAdd(lfoDelayCounter, 1);
      if (lfoDelayCounter > lfoDelay) lfoState = LfoState::Fade;
      break;
    case LfoState::Fade:
      lfoFadeLevel = WrapAdd(lfoFadeLevel, lfoFadeRate);
      if (lfoFadeLevel > lfoFadeCeiling) {
        lfoFadeLevel = lfoFadeCeiling;
        lfoState = LfoState::Steady;
      }
      break;
    case LfoState::Steady:
      break;
  }

  // Depth 32768 = the full tone depth; the wheel at 127 adds 32512.
  int32_t depth = WrapAdd(lfoFadeLevel >> 9, modulation << 8);
  int32_t s = SineTable[lfoPhase >> 20] >> 15;  // about +-32768

  // A pitchDepth of 2^30 at depth 32768 and the sine's peak gives 32768 * 32768 >> 22 = 256, one
  // semitone. The full wheel raises depth to 65280 and the product to 2139095040, just inside 32
  // bits.
  int32_t vibrato = WrapMul(WrapMul(pitchDepth >> 15, depth) >> 15, s) >> 22;  // 1/256 semitone
  pitchFactor = PitchFactor(WrapAdd(vibrato, bendOffset));
  tremolo = WrapAdd(WrapMul(WrapMul(amplitudeDepth >> 15, depth) >> 15, s) >> 15, 32768);
}

int32_t FmVoice::EndTick() {
  if (finishedCarriers >= carrierCount) {
    int32_t last = output;
    Remove();
    return last;
  }
  return Smooth();
}

int32_t FmVoice::Smooth() {
  int32_t c = 0;
  for (uint32_t k = 0; k < carrierCount; ++k) c = WrapAdd(c, *carrierOutputs[k]);

  // velocityFactor / 256 scales the carriers (252/256 at velocity 127); the
  // tremolo is 32768 = unity.
  int32_t target = WrapMul(WrapMul(velocityFactor, c >> 8) >> 9, tremolo) >> 6;
  // lowPass counts sixteenths of the remaining distance: at 4, with a target of 1600, output goes
  // 0, 400, 700; at 16 it lands there at once.
  output = WrapAdd(output, WrapMul(WrapSub(target, output), lowPass) >> 4);
  return output;
}

}  // namespace qumbra
