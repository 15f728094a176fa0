// A video file written with FFmpeg's libraries: RGB555 frames, each scaled
// by a whole factor (nearest neighbour), and 16-bit stereo at 44100 Hz. The
// container and codecs follow the output name's extension:
//   .mp4   H.264 (libx264, CRF 18, yuv420p, moov atom first) + AAC 192 kb/s
//   .mkv   FFV1 (bgr0, lossless) + FLAC (lossless)
//   .webm  VP9 (libvpx, constant quality) + Opus 128 kb/s (resampled to 48 kHz)
// A frame pixel's five bits per colour c become the eight bits
// (c << 3) | (c >> 2), so 0 stays 0 and 31 becomes 255; the .mkv file holds
// exactly these bytes, the lossy ones their BT.601 limited-range YUV.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qumbra {

class VideoEncoder {
 public:
  static constexpr int32_t kSampleRate = 44100;

  VideoEncoder();
  ~VideoEncoder();  // an unfinished file is left incomplete: the caller removes it
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Whether the name ends in one of the extensions above, in any case.
  static bool KnownExtension(const std::string& name);
  // The eight bits a five-bit colour channel becomes.
  static constexpr uint8_t Expand5(uint32_t c) { return static_cast<uint8_t>(((c & 31) << 3) | ((c & 31) >> 2)); }

  // Writes to path in the format `named` names (path may be a temporary
  // with any name). Frames of width x height pixels, scale 1-4, fps frames
  // a second. False (see Error) when a codec is missing or the file cannot
  // be made.
  bool Open(const std::string& path, const std::string& named, int32_t width, int32_t height, int32_t scale,
            int32_t fps);
  // The next frame: height rows of width pixels, pitch pixels apart, RGB555
  // (bit 15 ignored).
  bool AddFrame(const uint16_t* pixels, int32_t pitch);
  // Interleaved left, right; any number of frames per call.
  bool AddSamples(const int16_t* samples, uint32_t frames);
  // Flushes the encoders and completes the file.
  bool Finish();

  uint64_t FramesAdded() const { return framesAdded_; }
  // Why the last step failed, in a few words.
  const std::string& Error() const { return error_; }

 private:
  struct Codecs;
  bool Fail(const std::string& what, int code = 0);

  std::unique_ptr<Codecs> codecs_;
  uint64_t framesAdded_ = 0;
  std::string error_;
};

}  // namespace qumbra
