/*
 * Streams 16-bit stereo samples at 44100 Hz into a WAV file whose length is unknown until the end.
 * Open writes a header with zero sizes, Write appends samples and counts their bytes, and Finish
 * overwrites the header with the real sizes. The first failure sticks until the next Open, so
 * later writes are refused and Finish returns false.
 */
#include "audio/wav_writer.h"

#include <bit>
#include <cstring>

namespace qumbra {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;
constexpr uint16_t kBlockAlign = kChannels * kBits / 8;  // 4 bytes per frame

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 44-byte canonical header for dataBytes bytes of samples.
void MakeHeader(uint8_t h[44], uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36: one second of sound has
  // 176400 data bytes and stores 176436.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);  // fmt chunk size
  Put16(h + 20, 1);   // PCM
  Put16(h + 22, kChannels);
  Put32(h + 24, kRate);
  Put32(h + 28, kRate * kBlockAlign);
  Put16(h + 32, kBlockAlign);
  Put16(h + 34, kBits);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

// Closes without updating the header, so the sizes stay 0 unless Finish ran before.
WavWriter::~WavWriter() { file_.Close(); }

bool WavWriter::Open(const std::string& path) {
  file_.Close();
  dataBytes_ = 0;
  failed_ = false;
  open_ = file_.Open(path);
  if (!open_) return false;
  uint8_t header[44];
  MakeHeader(header, 0);
  if (!file_.Append(header, sizeof header)) failed_ = true;
  return !failed_;
}

bool WavWriter::Write(const int16_t* samples, uint32_t frames) {
  if (!open_ || failed_) return false;
  uint64_t bytes = uint64_t{frames} * kBlockAlign;
  // Summed in 64 bits so a huge frame count cannot wrap past the limit; a block that would cross
  // it is refused whole.
  if (dataBytes_ + bytes > kMaxDataBytes) {
    failed_ = true;
    return false;
  }
  // Little-endian on disk: a little-endian host writes the samples as they
  // are, in one call; any other converts them through a buffer.
  const uint32_t values = frames * kChannels;
  if constexpr (std::endian::native == std::endian::little) {
    if (!file_.Append(samples, size_t{values} * 2)) {
      failed_ = true;
      return false;
    }
  } else {
    uint8_t buffer[1 << 16];
    for (uint32_t i = 0; i < values;) {
      uint32_t n = 0;
      // One pass converts up to 32768 values; i carries on across passes.
      for (; n < sizeof buffer / 2 && i < values; ++n, ++i) Put16(buffer + 2 * n, static_cast<uint16_t>(samples[i]));
      if (!file_.Append(buffer, size_t{n} * 2)) {
        failed_ = true;
        return false;
      }
    }
  }
  dataBytes_ += bytes;
  return true;
}

bool WavWriter::Finish() {
  if (!open_) return false;
  uint8_t header[44];
  MakeHeader(header, static_cast<uint32_t>(dataBytes_));
  // After a failure the header keeps its zero sizes, but the file is still closed.
  if (!failed_ && !file_.WriteAt(0, header, sizeof header)) failed_ = true;
  if (!file_.Close()) failed_ = true;
  open_ = false;
  return !failed_;
}

}  // namespace qumbra
