// The player's settings: eleven bytes, each an index into a fixed table of
// choices, stored unchanged as "setting.dat" in the program's folder (the
// current directory).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qumbra {

struct Settings {
  static constexpr const char* kFileName = "setting.dat";
  static constexpr int kSize = 11;

  // Byte indices, also the order in the file.
  enum Byte : int {
    kOutput = 0,         // 0 MIDI-OUT, 1 software synthesizer, 2 internal FM synthesizer, 3 none
    kSamplingRate = 1,   // 11025, 22050, 44100 Hz (software synthesizer)
    kEffect = 2,         // 0 no, 1 yes (software synthesizer)
    kBufferLength = 3,   // 50, 75, 100, 150, 200 ms (internal synthesizer)
    kVoice = 4,          // 8, 16, 24, 32, 64 (internal synthesizer)
    kLevelShift = 5,     // 4 ... 8 (internal synthesizer)
    kMuteLevel = 6,      // 0, 2, ... 12
    kMouseCursor = 7,    // 0 hidden over the window, 1 shown
    kSleepActive = 8,    // 0, 1, 2, 5, 10 ms per frame
    kSleepInactive = 9,  // 10, 20, 30, 40, 50 ms per frame
    kFpsLimit = 10,      // 60, 80, 100, 120, no limit
  };

  static constexpr int32_t kOutputNull = 3;
  static constexpr std::array<uint8_t, kSize> kDefaultBytes = {0, 1, 0, 2, 2, 2, 3, 0, 1, 2, 0};

  // The default record: 00 01 00 02 02 02 03 00 01 02 00.
  void Defaults();
  // Reads the file: missing, unreadable or shorter than 11 bytes gives the
  // defaults; a longer one gives its first 11 bytes. A byte outside its range
  // is replaced by that byte's default.
  void Load(const char* path = kFileName);
  // Writes the 11 bytes through a temporary file, flushed to disk and
  // renamed over the old one, so a failed save leaves the old file whole and
  // no temporary behind. False on failure, with the system's words for what
  // failed in *reason when given ("No space left on device").
  bool Save(const char* path = kFileName, std::string* reason = nullptr) const;

  // Number of choices of each byte, and each byte's default.
  static int32_t Choices(int byte);
  static uint8_t DefaultOf(int byte);

  // The values the indices stand for; an index out of range counts as the
  // byte's default.
  int32_t PortKind() const;  // (output + 1) mod 4: 0 none, 1 MIDI-OUT, 2 software, 3 internal
  uint32_t SampleRateHz() const;
  bool Effects() const;
  uint32_t BufferMs() const;
  int32_t Voices() const;
  int32_t LevelShiftValue() const;
  uint8_t MuteLevelValue() const;
  bool MouseCursorShown() const;
  uint32_t SleepActiveMs() const;
  uint32_t SleepInactiveMs() const;
  uint32_t FpsLimitValue() const;  // 0: no limit

  // The index of a byte, clamped to its range as above.
  uint8_t Index(int byte) const;

  std::array<uint8_t, kSize> bytes = kDefaultBytes;
};

// The process-wide record the player runs with.
Settings& CurrentSettings();

}  // namespace qumbra
