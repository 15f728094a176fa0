/*
 * Renders a block in pieces between its messages, so that each message takes effect at its own
 * frame. Begin sets the buffers, every message first renders up to its offset, and End renders the
 * rest; done_ carries the position between them. Messages also go into memo_, from which Replace
 * sets up the next engine.
 */
#include "plugin/block_renderer.h"

#include <utility>

#include "engine/pcm16.h"

namespace qumbra {

namespace {

constexpr float kPcmToFloat = 1.0f / 32768.0f;  // exact: a power of two

int32_t WrapAdd(int32_t a, int32_t b) {
  // Unsigned addition wraps, where signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

BlockRenderer::BlockRenderer(std::unique_ptr<FmSynth> engine, int32_t levelShift)
    : engine_(std::move(engine)), levelShift_(levelShift) {}

void BlockRenderer::Begin(float* left, float* right, uint32_t frames) {
  left_ = left;
  right_ = right;
  frames_ = frames;
  done_ = 0;
  // Copied once per block, so a SetLevelShift in mid-block cannot change the level inside it.
  blockShift_ = levelShift_;
}

void BlockRenderer::ShortMessage(uint32_t frame, uint32_t packed) {
  RenderTo(frame);
  engine_->ShortMessage(packed);
  memo_.ShortMessage(packed);
}

void BlockRenderer::SystemCommand(uint32_t frame, const SystemCommandBytes& command) {
  RenderTo(frame);
  engine_->SystemCommand(command);
  memo_.SystemCommand(command);
}

void BlockRenderer::End() {
  RenderTo(frames_);
  left_ = right_ = nullptr;
}

void BlockRenderer::RenderTo(uint32_t frame) {
  if (frame > frames_) frame = frames_;
  while (done_ < frame) {
    // The sum buffers hold 256 stereo frames, so 600 frames go as 256, 256 and 88.
    const uint32_t n = frame - done_ < kChunkFrames ? frame - done_ : kChunkFrames;
    engine_->RenderFrames(n, sums_);
    if (retired_) {
      retired_->RenderFrames(n, retiredSums_);
      for (uint32_t i = 0; i < 2 * n; ++i) sums_[i] = WrapAdd(sums_[i], retiredSums_[i]);
      retiredFrames_ += n;
    }
    ToPcm16(sums_, n, blockShift_, pcm_);
    for (uint32_t i = 0; i < n; ++i) {
      left_[done_ + i] = static_cast<float>(pcm_[2 * i]) * kPcmToFloat;
      right_[done_ + i] = static_cast<float>(pcm_[2 * i + 1]) * kPcmToFloat;
    }
    done_ += n;
  }
}

std::unique_ptr<FmSynth> BlockRenderer::Replace(std::unique_ptr<FmSynth> next) {
  // The memo knows only messages that came through this class; the note-offs below go straight to
  // the old engine and leave it unchanged.
  memo_.Replay(*next);
  // Released notes end by their own envelopes; held ones get their release.
  for (uint32_t ch = 0; ch < 16; ++ch) engine_->ShortMessage(0xB0 | ch | 123u << 8);
  std::unique_ptr<FmSynth> cut = std::move(retired_);
  retired_ = std::move(engine_);
  retiredFrames_ = 0;
  engine_ = std::move(next);
  return cut;
}

std::unique_ptr<FmSynth> BlockRenderer::TakeSilentRetired() {
  if (!retired_) return nullptr;
  if (!retired_->activeVoices.Empty() && retiredFrames_ < kMostRetireFrames) return nullptr;
  // The move leaves retired_ null, which ends the mixing in RenderTo.
  return std::move(retired_);
}

}  // namespace qumbra
