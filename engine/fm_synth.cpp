#include "engine/fm_synth.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/fixed_arith.h"
#include "engine/fm_tables.h"

namespace qumbra {

FmSynth::FmSynth() {
  // Channels reach the bank from the start, so messages before Create find
  // no tone instead of no engine.
  for (FmChannel& ch : channels_) ch.synth = this;
}

FmSynth::~FmSynth() { RemoveAllVoices(); }

bool FmSynth::Create(int32_t voices, const char* toneFileName) {
  toneErrorLine_ = 0;
  // Voices of an earlier creation live in the pool about to be freed.
  RemoveAllVoices();
  uint32_t count = static_cast<uint32_t>(voices) & 255;
  if (count == 0) return false;
  replay_.Create(0);
  voicePool_.Create(sizeof(FmVoice), count);
  lanes_.Create(count);
  path_ = RenderPathFromName(std::getenv("QUMBRA_SIMD"));
  bank_.Clear();
  for (FmChannel& ch : channels_) {
    ch.tone = nullptr;
    ch.drumSet = nullptr;
  }
  EnsureTables();  // a rebuild would write what running engines read
  activeVoices.Clear();
  releasedVoices.Clear();
  bool loaded = bank_.Load(toneFileName);
  toneErrorLine_ = bank_.ErrorLine();
  if (!loaded) return false;
  for (int i = 0; i < 16; ++i) channels_[i].Init(this, i);
  return true;
}

void FmSynth::Shutdown() {
  RemoveAllVoices();
  replay_.Create(0);
  voicePool_.Release();
  lanes_.Create(0);
  bank_.Clear();
  for (FmChannel& ch : channels_) {
    ch.tone = nullptr;
    ch.drumSet = nullptr;
  }
  toneErrorLine_ = 0;
}

void FmSynth::RemoveAllVoices() {
  // Every voice that is on a channel list is on the active list too.
  activeVoices.ForEach([](FmVoice* v) {
    v->Remove();
    return true;
  });
  activeVoices.Clear();
  releasedVoices.Clear();
  for (FmChannel& ch : channels_) ch.voices.Clear();
}

FmVoice* FmSynth::AllocateVoice() {
  void* slot = voicePool_.Take();
  if (!slot) {
    FmVoice* victim = releasedVoices.Front();
    if (!victim) victim = activeVoices.Front();
    if (!victim) return nullptr;
    victim->Remove();  // stops at once, no release
    slot = voicePool_.Take();
  }
  return new (slot) FmVoice();
}

void FmSynth::FreeVoice(FmVoice* voice) {
  if (replay_.On()) replay_.Removed(voice, lanes_);
  lanes_.Stop(voice);
  voice->~FmVoice();
  voicePool_.Give(voice);
}

void FmSynth::ShortMessage(uint32_t packed) {
  uint8_t status = packed & 0xFF;
  // Bytes from damaged songs may carry bit 7; they index 128-entry tables.
  uint8_t data1 = (packed >> 8) & 0x7F;
  uint8_t data2 = (packed >> 16) & 0x7F;
  FmChannel& ch = channels_[status & 15];
  switch (status & 0xF0) {
    case 0x80: ch.NoteOff(data1); break;
    case 0x90:
      if (data2 != 0)
        ch.NoteOn(data1, data2);
      else
        ch.NoteOff(data1);
      break;
    case 0xB0: ch.Controller(data1, data2); break;
    case 0xC0: ch.ProgramChange(data1); break;
    case 0xE0: ch.bend = (data2 - 64) * 128 + data1; break;
    default: break;  // no pressure, no system messages
  }
}

void FmSynth::SystemCommand(const SystemCommandBytes& command) {
  switch (command[0]) {
    case kResetAll:
      for (int i = 0; i < 16; ++i) channels_[i].Init(this, i);
      activeVoices.ForEach([](FmVoice* v) {
        v->Remove();
        return true;
      });
      break;
    case kSetDrumChannel:
      if (command[1] < 16) channels_[command[1]].rhythm = command[2] != 0;
      break;
    default: break;
  }
}

bool FmSynth::EnableReplay(size_t bytes, BlockSource& source) {
  if (path_ == RenderPath::Scalar && bytes != 0) return false;
  StopReplay();
  replay_.Create(bytes, source);
  return true;
}

void FmSynth::StopReplay() {
  // Replaying voices take their state back and a lane; nobody is tracked.
  activeVoices.ForEach([&](FmVoice* v) {
    if (v->replaying) {
      replay_.Rebuild(v);
      v->replaying = false;
      if (path_ != RenderPath::Scalar) lanes_.Start(v);
    }
    v->replayNode = VoiceReplay::kNone;
    return true;
  });
  replay_.Create(0);
}

bool FmSynth::SetRenderPath(RenderPath path) {
  if (!RenderPathSupported(path)) return false;
  if (path == RenderPath::Scalar) {
    StopReplay();
    // The voices take their running fields back and give up their lanes.
    activeVoices.ForEach([&](FmVoice* v) {
      SyncVoice(v);
      lanes_.Stop(v);
      return true;
    });
    path_ = path;
    return true;
  }
  path_ = path;
  activeVoices.ForEach([&](FmVoice* v) {
    if (v->lane == VoiceLanes::kNoLane) lanes_.Start(v);
    return true;
  });
  return true;
}

void FmSynth::SyncVoices() const {
  activeVoices.ForEach([&](FmVoice* v) {
    SyncVoice(v);
    return true;
  });
}

StereoSum FmSynth::RenderFrame() {
  StereoSum sum{0, 0};
  if (path_ == RenderPath::Scalar) {
    for (FmChannel& ch : channels_) {
      ch.Mix();
      sum.left = WrapAdd(sum.left, ch.outputLeft);
      sum.right = WrapAdd(sum.right, ch.outputRight);
    }
    return sum;
  }
  int32_t out[2];
  RenderLaneBlock(1, out);
  return StereoSum{out[0], out[1]};
}

void FmSynth::RenderFrames(uint32_t frames, int32_t* out) {
  if (path_ == RenderPath::Scalar) {
    for (uint32_t f = 0; f < frames; ++f) {
      const StereoSum sum = RenderFrame();
      out[2 * f] = sum.left;
      out[2 * f + 1] = sum.right;
    }
    return;
  }
  while (frames != 0) {
    const uint32_t n = frames < VoiceLanes::kBlockFrames ? frames : VoiceLanes::kBlockFrames;
    RenderLaneBlock(n, out);
    out += 2 * n;
    frames -= n;
  }
}

uint32_t FmSynth::RenderFramesUntilSilent(uint32_t frames, int32_t* out) {
  if (frames == 0) return 0;
  if (path_ == RenderPath::Scalar || activeVoices.Empty()) {
    for (uint32_t f = 0; f < frames;) {
      const StereoSum sum = RenderFrame();
      out[2 * f] = sum.left;
      out[2 * f + 1] = sum.right;
      if (activeVoices.Empty()) return f + 1;
      ++f;
    }
    return frames;
  }
  // A block that leaves no voice ended its last one at lastEndFrame_; what
  // the frames after it hold is dropped.
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = frames - done < VoiceLanes::kBlockFrames ? frames - done : VoiceLanes::kBlockFrames;
    RenderLaneBlock(n, out + 2 * done);
    if (activeVoices.Empty()) return done + lastEndFrame_ + 1;
    done += n;
  }
  return frames;
}

void FmSynth::RenderLaneBlock(uint32_t frames, int32_t* out) {
  // Without a message the channels' inputs stay as they are for the block,
  // and after its first frame the pedal releases nothing more. Voices are
  // independent between their pedal step and their end check, so every
  // voice's LFO and operators run side by side there; the channels still
  // mix and filter each frame in their order.
  for (FmChannel& ch : channels_) {
    ch.BeginMix();
    lanes_.SetChannel(ch.index, ch.modulation, ch.bendOffset);
  }
  if (replay_.On()) replay_.BeginBlock(activeVoices, frames, channels_, lanes_);
  lanes_.Compact();
  lanes_.Tick(path_, frames);

  // Each channel's voice sums come straight from the lanes, not its list.
  constexpr uint32_t kFrames = VoiceLanes::kBlockFrames;
  int32_t melodic[16][kFrames];
  int32_t left[16][kFrames];
  int32_t right[16][kFrames];
  int32_t channelPan[16] = {};
  uint32_t rhythmChannels = 0;  // bit c: channel c pans each voice
  uint32_t mixed = 0;           // bit c: channel c adds something
  const size_t rowBytes = VoiceLanes::RowFrames(frames) * sizeof(int32_t);
  for (const FmChannel& ch : channels_) {
    const int32_t c = ch.index;
    channelPan[c] = ch.pan;
    rhythmChannels |= uint32_t{ch.rhythm} << c;
    if (ch.Silent()) continue;
    mixed |= 1u << c;
    std::memset(melodic[c], 0, rowBytes);
    std::memset(left[c], 0, rowBytes);
    std::memset(right[c], 0, rowBytes);
  }
  lanes_.SumChannels(path_, frames, rhythmChannels, channelPan, melodic, left, right);
  if (replay_.On()) replay_.EndBlock(activeVoices, frames, rhythmChannels, channelPan, lanes_, melodic, left, right);
  std::memset(out, 0, 2 * frames * sizeof(int32_t));
  for (FmChannel& ch : channels_) {
    const int32_t c = ch.index;
    if (mixed >> c & 1) ch.MixBlock(frames, melodic[c], left[c], right[c], out);
  }
  // Voices that ended gave their last output above; they leave in channel
  // and list order, as the per-voice mix removed them.
  if (lanes_.AnyEnding() || replay_.AnyEnding()) {
    lastEndFrame_ = replay_.AnyEnding() ? replay_.LastEndFrame() : 0;
    for (uint32_t i = 0; i < lanes_.lanes; ++i)
      if (lanes_.ending[i] != 0 && lanes_.endFrame[i] > lastEndFrame_) lastEndFrame_ = lanes_.endFrame[i];
    for (FmChannel& ch : channels_) ch.RemoveEnded();
  }
}

}  // namespace qumbra
