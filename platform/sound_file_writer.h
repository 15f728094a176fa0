// The compressed sound files --render writes besides WAV, through
// libsndfile, chosen by the output name's extension (any case):
//   .flac  FLAC, 16 bits: lossless, the very samples
//   .ogg   Ogg Vorbis
//   .opus  Ogg Opus; resampled to 48 kHz, the only rate near 44.1 kHz it takes
//   .mp3   MPEG layer III
// The lossy ones at libsndfile's default quality. Input: 16-bit stereo at
// 44100 Hz, interleaved left, right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qumbra {

class SoundFileWriter {
 public:
  SoundFileWriter();
  ~SoundFileWriter();  // closes an unfinished file; the caller removes it
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Whether the name ends in one of the extensions above.
  static bool Handles(const std::string& name);

  // Writes to path in the format `named` names (path may be a temporary
  // with any name). False (see Error) when the file cannot be made.
  bool Open(const std::string& path, const std::string& named);
  bool Write(const int16_t* samples, uint32_t frames);
  // Completes the file.
  bool Finish();

  const std::string& Error() const { return error_; }

 private:
  struct File;
  bool Fail(const std::string& what);

  std::unique_ptr<File> file_;
  std::string error_;
};

}  // namespace qumbra
