// A RIFF/WAVE file of 16-bit stereo PCM at 44100 Hz, written as it is
// rendered: the sizes in the header are filled in by Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/streamed_file.h"

namespace qumbra {

class WavWriter {
 public:
  // The largest data chunk a RIFF size field can describe.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or truncates) the file and writes a header with empty sizes.
  bool Open(const std::string& path);
  // Appends interleaved left/right frames; false on a write error or when
  // the file would outgrow the format.
  bool Write(const int16_t* samples, uint32_t frames);
  // Fills in the sizes and closes the file; false on any error so far.
  bool Finish();
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  StreamedFile file_;
  bool open_ = false;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

}  // namespace qumbra
