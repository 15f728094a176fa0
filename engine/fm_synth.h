// The FM engine: sixteen channels, a fixed voice pool and the tone bank,
// turning MIDI channel messages and two system commands into 32-bit stereo
// sums, one frame at a time, at 44100 frames per second.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/fixed_pool.h"
#include "engine/fm_channel.h"
#include "engine/fm_voice.h"
#include "engine/intrusive_list.h"
#include "engine/pcm16.h"
#include "engine/render_path.h"
#include "engine/voice_lanes.h"
#include "engine/voice_replay.h"
#include "tones/tone_bank.h"

namespace qumbra {

// Byte 0 the command, byte 1 a channel, byte 2 a flag; byte 3 unused.
using SystemCommandBytes = std::array<uint8_t, 4>;
inline constexpr uint8_t kResetAll = 1;
inline constexpr uint8_t kSetDrumChannel = 2;

struct StereoSum {
  int32_t left;
  int32_t right;
};

class FmSynth {
 public:
  FmSynth();
  ~FmSynth();
  FmSynth(const FmSynth&) = delete;
  FmSynth& operator=(const FmSynth&) = delete;

  // voices is taken as an 8-bit count; 0 refuses. False when the tone file
  // does not load (ToneErrorLine() then tells the line). The render path is
  // the one $QUMBRA_SIMD names ("scalar", "sse", "avx2"), else the fastest.
  bool Create(int32_t voices, const char* toneFileName);
  void Shutdown();

  // Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
  void ShortMessage(uint32_t packed);
  void SystemCommand(const SystemCommandBytes& command);
  StereoSum RenderFrame();
  // frames frames into out, left and right interleaved: the samples
  // RenderFrame would give one by one with no message in between.
  void RenderFrames(uint32_t frames, int32_t* out);
  // RenderFrames that stops after the first frame at whose end no voice
  // sounds, as RenderFrame one by one with that test after each would: the
  // frames rendered (at least 1 when frames is). The lanes render whole
  // blocks and the frames after that one are dropped, so the engine is only
  // good for more frames when it returns frames.
  uint32_t RenderFramesUntilSilent(uint32_t frames, int32_t* out);
  int32_t ToneErrorLine() const { return toneErrorLine_; }
  // Why the tone file could not be read at all; empty when it was read.
  const std::string& ToneOpenError() const { return bank_.OpenError(); }

  // The stealing rule: a free slot, else the oldest released voice, else the
  // oldest voice.
  FmVoice* AllocateVoice();
  // Destroys a voice that was allocated and gives its slot back.
  void FreeVoice(FmVoice* voice);

  // Every path renders the same samples; false (and no change) when this
  // processor cannot run it.
  bool SetRenderPath(RenderPath path);
  RenderPath Path() const { return path_; }
  // Notes heard before play back from recordings of what they gave, for
  // renders that meet the same notes again and again: about bytes of room
  // (0 switches it off), from source (which must outlive the engine; a
  // source with no block leaves replay off). Only on the lane paths; false
  // on the scalar one. The samples stay those of the live render, bit for bit.
  bool EnableReplay(size_t bytes, BlockSource& source = HeapBlocks());
  const VoiceReplay& Replay() const { return replay_; }

  // A voice started or released: its operators' states changed.
  void VoiceChanged(FmVoice* voice) {
    if (path_ == RenderPath::Scalar) return;
    if (replay_.On()) {
      if (voice->released)
        replay_.Released(voice);
      else if (replay_.Started(voice))
        return;  // it replays, without a lane
    }
    if (voice->lane == VoiceLanes::kNoLane)
      lanes_.Start(voice);
    else
      lanes_.Reload(voice);
  }
  // The lane paths keep the operators' levels, phases, hold counters and
  // outputs, and the voices' LFO, pitch factor and tremolo, in the lanes
  // while rendering: these copy them into the voices, for whoever reads them.
  void SyncVoice(FmVoice* voice) const {
    if (voice->replaying)
      replay_.Rebuild(voice);
    else if (path_ != RenderPath::Scalar)
      lanes_.Sync(voice);
  }
  // Before a voice releases: true when it replays on into a recorded release.
  bool ReleaseReplayed(FmVoice* voice) { return replay_.On() && replay_.ReleaseReplayed(voice, lanes_); }
  void SyncVoices() const;

  FmChannel& Channel(int index) { return channels_[index]; }
  const FmChannel& Channel(int index) const { return channels_[index]; }
  const ToneBank& Bank() const { return bank_; }
  const FixedPool& VoicePool() const { return voicePool_; }

  IntrusiveList<FmVoice, ActiveVoicesTag> activeVoices;
  IntrusiveList<FmVoice, ReleasedVoicesTag> releasedVoices;

 private:
  void RemoveAllVoices();
  void StopReplay();
  void RenderLaneBlock(uint32_t frames, int32_t* out);

  FmChannel channels_[16];
  FixedPool voicePool_;
  VoiceLanes lanes_;
  VoiceReplay replay_;
  uint32_t lastEndFrame_ = 0;  // of the last lane block: the last frame in which a voice ended
  RenderPath path_ = RenderPath::Scalar;
  ToneBank bank_;
  int32_t toneErrorLine_ = 0;
};

}  // namespace qumbra
