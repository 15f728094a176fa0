// The engine driven a block at a time, as a plugin host or an audio callback
// drives it: messages land at their frame offsets inside the block, exactly
// the block's frames are rendered, and the sums reach the host's float
// buffers through the same level shift and saturation as ToPcm16, so that
// float * 32768 gives back the 16-bit samples of the offline render.
//
// A newly loaded engine takes over between blocks: it gets the channel state
// the messages so far have set up, and the old one keeps sounding its
// released notes, mixed in, until they have died away.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/fm_synth.h"
#include "plugin/channel_memo.h"

namespace qumbra {

class BlockRenderer {
 public:
  static constexpr uint32_t kChunkFrames = 256;  // frames mixed per conversion
  // An old engine whose notes have not died away by then is cut: 2 s.
  static constexpr uint32_t kMostRetireFrames = 2 * 44100;

  // engine: created, with its tone bank loaded.
  explicit BlockRenderer(std::unique_ptr<FmSynth> engine, int32_t levelShift = 6);
  BlockRenderer(const BlockRenderer&) = delete;
  BlockRenderer& operator=(const BlockRenderer&) = delete;

  // Taken at the next block.
  void SetLevelShift(int32_t levelShift) { levelShift_ = levelShift; }

  // One block: Begin, the messages in frame order, End. A message before
  // the last one's frame applies at that frame; one past the block at its
  // end. Allocates nothing.
  void Begin(float* left, float* right, uint32_t frames);
  void ShortMessage(uint32_t frame, uint32_t packed);
  void SystemCommand(uint32_t frame, const SystemCommandBytes& command);
  void End();

  // Between blocks only. The new engine plays from the next block; returns
  // the engine that has to be destroyed off the audio thread now (an older
  // one still dying away), or none.
  [[nodiscard]] std::unique_ptr<FmSynth> Replace(std::unique_ptr<FmSynth> next);
  // Between blocks: the old engine once its notes have died away, for
  // destruction off the audio thread; none before that.
  [[nodiscard]] std::unique_ptr<FmSynth> TakeSilentRetired();

 private:
  void RenderTo(uint32_t frame);

  std::unique_ptr<FmSynth> engine_;
  std::unique_ptr<FmSynth> retired_;  // dying away after a Replace
  uint32_t retiredFrames_ = 0;
  ChannelMemo memo_;
  int32_t levelShift_;
  int32_t blockShift_ = 6;  // the level shift of the current block
  float* left_ = nullptr;
  float* right_ = nullptr;
  uint32_t frames_ = 0;
  uint32_t done_ = 0;  // frames of the block rendered so far
  int32_t sums_[2 * kChunkFrames];
  int32_t retiredSums_[2 * kChunkFrames];  // the retired engine's, added into sums_
  int16_t pcm_[2 * kChunkFrames];
};

}  // namespace qumbra
