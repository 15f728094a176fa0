// The system-exclusive messages the engine understands.
#include <cstring>

#include "audio/synth_device.h"

namespace qumbra {

namespace {

template <size_t N>
bool Is(const uint8_t* bytes, uint32_t length, const uint8_t (&pattern)[N]) {
  return length == N && std::memcmp(bytes, pattern, N) == 0;
}

constexpr uint8_t kGmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr uint8_t kXgSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
constexpr uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr uint8_t kSystemMode1[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7};
constexpr uint8_t kSystemMode2[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00, 0xF7};
// F0 41 10 42 12 40 1p 15 mm cc F7: use-for-rhythm-part of part p; the
// checksum cc is not compared.
constexpr uint8_t kRhythmPartHead[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40};

}  // namespace

SystemCommandBytes SystemCommandFromSysEx(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr) return {0, 0, 0, 0};
  if (Is(bytes, length, kGmSystemOn) || Is(bytes, length, kXgSystemOn) || Is(bytes, length, kGsReset) ||
      Is(bytes, length, kSystemMode1) || Is(bytes, length, kSystemMode2))
    return {kResetAll, 0, 0, 0};
  if (length == 11 && std::memcmp(bytes, kRhythmPartHead, sizeof kRhythmPartHead) == 0 && (bytes[6] & 0xF0) == 0x10 &&
      bytes[7] == 0x15 && bytes[10] == 0xF7) {
    // Parts count from 1 with the rhythm part 10 first: part 0 is channel 9,
    // parts 1-9 are channels 0-8, parts 10-15 keep their number.
    uint8_t part = bytes[6] & 0x0F;
    uint8_t channel = part == 0 ? 9 : part <= 9 ? static_cast<uint8_t>(part - 1) : part;
    return {kSetDrumChannel, channel, static_cast<uint8_t>(bytes[8] != 0 ? 1 : 0), 0};
  }
  return {0, 0, 0, 0};
}

}  // namespace qumbra
